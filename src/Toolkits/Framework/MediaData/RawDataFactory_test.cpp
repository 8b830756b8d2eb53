/*
 * Checks that the factory's two kinds of item carry the times, properties and bytes they were
 * built from. Both tests build one item with a property set and one with null in its place, and
 * hold the results in unique pointers because the caller owns them.
 */
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/MediaData/RawDataFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace NmToolkit;
using NmTimeStamp::CmTimeStamp;

constexpr int64_t kBegin = 1700000000123;
// Lies 60000 after the begin, so that swapped times would show.
constexpr int64_t kEnd = 1700000060123;

// The result is a plain pointer that has to be handed to a factory call, which takes it over.
CmPropertySet* SetWith(int64_t value)
{
    auto* set = new CmPropertySet;
    set->SetProperty("Sequence", new CmInt64Property(value));
    return set;
}

TEST(RawDataFactory, SequenceInfoCarriesItsTimesAndTakesTheSet)
{
    const CmRawDataFactory factory;
    const std::unique_ptr<ImSequenceInfoData> data(factory.CreateSequenceInfoData(
        CmTimeStamp(kBegin), CmTimeStamp(kEnd), NmTimeStamp::CmTimeSlice(kBegin - 1000, kEnd + 1000), SetWith(7)));
    ASSERT_NE(nullptr, dynamic_cast<CmSequenceInfoData*>(data.get()));
    EXPECT_EQ(kBegin, data->GetBeginTimeStamp());
    EXPECT_EQ(kEnd, data->GetEndTimeStamp());
    // The sequence reaches 1000 further than the item on either side, so an item that mixed up the
    // two pairs of times would fail here.
    EXPECT_EQ(kBegin - 1000, data->GetSequenceBeginTimeStamp());
    EXPECT_EQ(kEnd + 1000, data->GetSequenceEndTimeStamp());
    EXPECT_EQ(7, dynamic_cast<const ImInt64Property&>(*data->GetProperty("Sequence")).GetValue());
    EXPECT_EQ(0u, data->GetDataSize());

    const std::unique_ptr<ImSequenceInfoData> bare(
        factory.CreateSequenceInfoData(CmTimeStamp(), CmTimeStamp(), NmTimeStamp::CmTimeSlice(), nullptr));
    // Without a set, asking for a property gives null instead of failing.
    EXPECT_EQ(nullptr, bare->GetProperty("Sequence"));
}

TEST(RawDataFactory, MotionGridKeepsACopyOfItsBytes)
{
    const CmRawDataFactory factory;
    std::vector<uint8_t> grid = {1, 2, 3, 4, 5, 6};
    const std::unique_ptr<ImMotionLevelGridData> data(factory.CreateMotionLevelGridData(
        grid.data(), grid.size(), CmTimeStamp(kBegin), CmTimeStamp(kEnd), SetWith(9)));
    ASSERT_NE(nullptr, dynamic_cast<CmMotionLevelGridData*>(data.get()));
    // Kept before the source is zeroed: the item can still match these values only if it copied
    // the grid when it was made.
    const std::vector<uint8_t> sent = grid;
    grid.assign(grid.size(), 0);
    ASSERT_EQ(sent.size(), data->GetDataSize());
    EXPECT_EQ(sent, std::vector<uint8_t>(data->GetDataPointer(), data->GetDataPointer() + data->GetDataSize()));
    EXPECT_EQ(kBegin, data->GetBeginTimeStamp());
    EXPECT_EQ(kEnd, data->GetEndTimeStamp());
    EXPECT_EQ(9, dynamic_cast<const ImInt64Property&>(*data->GetProperty("Sequence")).GetValue());

    // A null grid is accepted together with size 0.
    const std::unique_ptr<ImMotionLevelGridData> empty(
        factory.CreateMotionLevelGridData(nullptr, 0, CmTimeStamp(), CmTimeStamp(), nullptr));
    EXPECT_EQ(0u, empty->GetDataSize());
}
} // namespace
