/*
 * Checks the parts of CmTableData that work without a database: the slice comparison, and the
 * answers of a reader that was never opened.
 */
#include "Toolkits/Storage/Source/TableData.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using NmTimeStamp::CmTimeSlice;

// Inclusive at both ends, whichever slice holds the other.
TEST(TableData, IntersectionCountsTouchingSlices)
{
    // The pairs cover a shared end (20), a gap of one (20 to 21) in both orders, each slice inside
    // the other, and a slice of no length.
    const struct
    {
        CmTimeSlice a;
        CmTimeSlice b;
        bool meets;
    } cases[] = {
        {{10, 20}, {20, 30}, true}, {{10, 20}, {21, 30}, false}, {{21, 30}, {10, 20}, false},
        {{10, 40}, {20, 30}, true}, {{20, 30}, {10, 40}, true},  {{15, 15}, {10, 20}, true},
        {{5, 9}, {10, 20}, false},
    };
    CmTableData table;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.meets, table.HasIntersection(c.a, c.b))
            << c.a.GetBegin().GetMilliseconds() << "-" << c.a.GetEnd().GetMilliseconds() << " / "
            << c.b.GetBegin().GetMilliseconds() << "-" << c.b.GetEnd().GetMilliseconds();
    }
}

// Before any Open nothing is mapped or read, and closing does nothing.
TEST(TableData, ClosedReaderAnswersNothing)
{
    CmTableData table;
    table.Close();
    for (const auto kind : {StorageColumnMedia, StorageColumnRecordingSequence, StorageColumnMotionLevelGrid})
    {
        EXPECT_EQ(CmTableData::UnmappedColumnId, table.GetColumnId(kind));
        EXPECT_EQ(nullptr, table.GetRecord(kind));
    }
    // An arbitrary start value: it must still be there afterwards, since a getter that returns
    // false leaves its output alone.
    int64_t time = 42;
    bool disallowed = false;
    EXPECT_FALSE(table.GetPrevBeginTime(time) || table.GetNextEndTime(time) || table.GetExportDisallowed(disallowed));
    EXPECT_EQ(42, time);
    // There is no media record, so HasMotion returns before it needs the cursor, which would throw
    // here.
    EXPECT_FALSE(table.HasMotion(true));
}
} // namespace
