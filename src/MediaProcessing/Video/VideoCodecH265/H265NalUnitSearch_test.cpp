// The start-code search and the cut of Annex B buffers into NAL unit records.
#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"

#include "MediaProcessing/Video/VideoCodecH265/H265TestSupport.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using namespace NmH265Test;

namespace NmMediaProcessing
{
void PrintTo(const SmH265NalUnitInfo& unit, std::ostream* out)
{
    *out << "{" << unit.offset << ", " << unit.length << ", " << int{unit.nalUnitType} << "}";
}
} // namespace NmMediaProcessing

TEST(H265NalUnitSearch, FindStartCode)
{
    struct SmCase
    {
        std::vector<uint8_t> bytes;
        int64_t position;
    };
    const SmCase cases[] = {
        {{}, -1},
        {{0x41, 0x42, 0x43}, -1},
        {{0x00, 0x00}, -1},
        {{0x41, 0x00, 0x00}, -1},
        {{0x41, 0x00, 0x00, 0x01}, 1},
        {{0x41, 0x00, 0x00, 0x00, 0x01, 0x65}, 1},
        {{0x00, 0x01, 0x00, 0x00, 0x01}, 2},
        {{0x00, 0x00, 0x00, 0x00, 0x01}, 1},
        {{0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02}, -1},
    };
    for (const SmCase& c : cases)
    {
        const uint8_t* position = reinterpret_cast<const uint8_t*>(&c);
        EXPECT_EQ(c.position >= 0, FindStartCodeH265(c.bytes.data(), c.bytes.size(), position)) << c.bytes.size();
        EXPECT_EQ(c.position < 0 ? nullptr : c.bytes.data() + c.position, position);
    }
    const uint8_t* position = nullptr;
    EXPECT_FALSE(FindStartCodeH265(nullptr, 0, position));
}

TEST(H265NalUnitSearch, UnitsFromStartCodeToStartCode)
{
    const std::vector<uint8_t> vps = Nal(32, VpsPayload({}), 4);
    const std::vector<uint8_t> sps = Nal(33, SpsPayload({}), 3);
    const std::vector<uint8_t> slice = Nal(19, SlicePayload(19, true, 0), 3);
    // Bytes before the first start code belong to no unit; a unit of no more than 4 bytes gets no
    // record; zeros in front of a four-byte start code stay with the unit before it.
    std::vector<uint8_t> padded = sps;
    padded.insert(padded.end(), {0x00, 0x00});
    const std::vector<uint8_t> trailing = Nal(1, SlicePayload(1, false, 0), 3);
    const std::vector<uint8_t> stream = Concat({{0x12, 0x34}, vps, padded, slice, {0x00, 0x00, 0x01, 0x4E}, trailing});
    const std::vector<SmH265NalUnitInfo> units = FindNalUnitsH265(stream.data(), stream.size());
    const uint64_t spsAt = 2 + vps.size();
    const uint64_t sliceAt = spsAt + padded.size();
    const uint64_t trailingAt = sliceAt + slice.size() + 4;
    // The zero left over from the padding makes the slice's start code a four-byte one.
    const std::vector<SmH265NalUnitInfo> expected = {
        {2, vps.size(), 32},
        {spsAt, padded.size() - 1, 33},
        {sliceAt - 1, slice.size() + 1, 19},
        {trailingAt, trailing.size(), 1},
    };
    EXPECT_EQ(expected, units);

    const std::vector<SmH265NalUnitInfo> payloads = FindNalUnitPayloadsH265(stream.data(), stream.size());
    const std::vector<SmH265NalUnitInfo> expectedPayloads = {
        {6, vps.size() - 4, 32},
        {spsAt + 3, padded.size() - 4, 33},
        {sliceAt + 3, slice.size() - 3, 19},
        {trailingAt + 3, trailing.size() - 3, 1},
    };
    EXPECT_EQ(expectedPayloads, payloads);
}

TEST(H265NalUnitSearch, BuffersWithoutUnits)
{
    const std::vector<std::vector<uint8_t>> buffers = {
        {}, {0x00, 0x00}, {0x00, 0x00, 0x01}, {0x00, 0x00, 0x00, 0x01}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    for (const auto& buffer : buffers)
    {
        EXPECT_TRUE(FindNalUnitsH265(buffer.data(), buffer.size()).empty()) << buffer.size();
        EXPECT_TRUE(FindNalUnitPayloadsH265(buffer.data(), buffer.size()).empty()) << buffer.size();
    }
    EXPECT_TRUE(FindNalUnitsH265(nullptr, 100).empty());
}

// A unit too short for its syntax is cut all the same, typed by its header; one without a header
// worth reading is typed 255.
TEST(H265NalUnitSearch, UnitsThatDoNotParseKeepTheirPlace)
{
    std::vector<uint8_t> truncatedSps = Nal(33, SpsPayload({}), 3);
    truncatedSps.resize(8);
    const std::vector<uint8_t> stream =
        Concat({truncatedSps, {0x00, 0x00, 0x01, 0xC0, 0x01, 0x02}, {0x00, 0x00, 0x00, 0x01, 0x26}});
    const std::vector<SmH265NalUnitInfo> units = FindNalUnitsH265(stream.data(), stream.size());
    ASSERT_EQ(3u, units.size());
    EXPECT_EQ((SmH265NalUnitInfo{0, 8, 33}), units[0]);
    EXPECT_EQ((SmH265NalUnitInfo{8, 6, 255}), units[1]);
    EXPECT_EQ((SmH265NalUnitInfo{14, 5, 19}), units[2]);
}
