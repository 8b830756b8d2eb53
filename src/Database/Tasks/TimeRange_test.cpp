#include "Database/Tasks/TimeRange.h"

#include <gtest/gtest.h>

#include <string>

using namespace NmDatabase;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
constexpr uint64_t Second = 10'000'000;

CmTimeSlice Slice(uint64_t begin, uint64_t end)
{
    return CmTimeSlice(CmTimeStamp::FromTicks(begin * Second), CmTimeStamp::FromTicks(end * Second));
}

std::string Text(const SmTimeRange& range)
{
    if (range.IsEmpty())
        return "empty";
    return std::to_string(range.m_begin.GetTicks() / Second) + "-" + std::to_string(range.m_end.GetTicks() / Second);
}
} // namespace

TEST(TimeRange, NewAndResetRangesAreEmpty)
{
    SmTimeRange range;
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_EQ(0, range.GetTimeSpan().GetTicks());
    EXPECT_EQ(CmTimeSlice(CmTimeStamp(), CmTimeStamp()), range.GetTimeSlice());
    range.Extend(Slice(10, 20));
    range.AddSize(7);
    range.Reset();
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_EQ(0, range.m_size);
    EXPECT_EQ(Second, range.GetTimeSlice().GetBegin().GetTicks());
    EXPECT_EQ(0u, range.GetTimeSlice().GetEnd().GetTicks());
    EXPECT_EQ(0u, range.GetEnd().GetTicks());
}

// Each step applies to the range the steps before left.
TEST(TimeRange, ExtendAndRemoveTrimOnlyAtTheEnds)
{
    struct SmStep
    {
        bool extend;
        uint64_t begin;
        uint64_t end;
        const char* expected;
    };
    const SmStep steps[] = {
        {true, 10, 20, "10-20"},  {true, 5, 15, "5-20"},      {true, 25, 30, "5-30"},  {false, 5, 12, "12-30"},
        {false, 25, 30, "12-25"}, {false, 15, 20, "12-25"},   {false, 0, 11, "12-25"}, {false, 12, 25, "empty"},
        {true, 3, 3, "3-3"},      {false, 100, 200, "empty"},
    };
    SmTimeRange range;
    range.SetSize(40);
    for (const SmStep& step : steps)
    {
        if (step.extend)
            range.Extend(Slice(step.begin, step.end));
        else
            range.Remove(Slice(step.begin, step.end));
        EXPECT_EQ(step.expected, Text(range)) << step.begin << "-" << step.end;
    }
    EXPECT_EQ(40, range.m_size) << "removing time leaves the size";
    range.Set(Slice(5, 30));
    range.Remove(Slice(0, 40));
    EXPECT_TRUE(range.IsEmpty());
    range.Set(Slice(5, 35));
    EXPECT_EQ(30 * int64_t(Second), range.GetTimeSpan().GetTicks());
}

TEST(TimeRange, SizeMayGoBelowZeroAndReadsClamped)
{
    SmTimeRange range;
    range.AddSize(50);
    range.SubtractSize(100);
    EXPECT_EQ(-50, range.m_size);
    EXPECT_EQ(0u, ClampToNonNegative(range));
    range.AddSize(100);
    EXPECT_EQ(50u, ClampToNonNegative(range));
    range.ResetSize();
    EXPECT_EQ(0, range.m_size);
}
