// The light H.265 parser on units laid out bit by bit: headers, start-code probing, parameter
// sets, slices, and units too short for their syntax.
#include "MediaProcessing/Video/VideoCodecH265/H265TestSupport.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"

#include <gtest/gtest.h>

using namespace NmH265Test;
using NmMediaProcessing::CmVideoParserError;

namespace
{
// The two prefixes a bare unit can ask for: the long one for VPS, SPS and PPS, the short one for
// slices and other units.
const std::vector<uint8_t> LongStartCode = {0, 0, 0, 1};
const std::vector<uint8_t> ShortStartCode = {0, 0, 1};

// Zero means that nothing was thrown, so it must not be used as an expected error code. Exceptions
// of other types pass through and fail the calling test.
int32_t ErrorCodeOfParse(const std::vector<uint8_t>& unit)
{
    try
    {
        Parse(unit);
    }
    catch (const CmVideoParserError& error)
    {
        return error.GetErrorCode();
    }
    return 0;
}
} // namespace

TEST(H265Parser, UnitsWithoutAReadableHeaderComeBackUnparsed)
{
    // The first unit is under the five-byte minimum. In the second, 0xC0 differs from the VPS byte
    // 0x40 only in its top bit, so that bit alone causes the refusal. The last two are long enough
    // but end with the header.
    const std::vector<std::vector<uint8_t>> units = {
        {0x00, 0x00, 0x01, 0x40},
        // forbidden_zero_bit set.
        {0x00, 0x00, 0x01, 0xC0, 0x01, 0x0C, 0x01},
        // Nothing after the start code but the two header bytes.
        {0x00, 0x00, 0x01, 0x40, 0x01},
        {0x00, 0x00, 0x00, 0x01, 0x40, 0x01},
    };
    for (const auto& unit : units)
    {
        const auto result = Parse(unit);
        EXPECT_FALSE(result->IsParsed()) << unit.size();
        EXPECT_EQ(255, result->GetNalUnitType());
        EXPECT_FALSE(result->IsParameterSet());
        // An unparsed unit keeps the defaults: position 2 is neither first slice (0) nor later
        // slice (1), and the id is UINT32_MAX because 0 is a valid id.
        EXPECT_EQ(2u, result->GetSlicePosition());
        EXPECT_EQ(UINT32_MAX, result->GetParameterSetId());
        EXPECT_TRUE(result->GetStartCodePrefix().empty());
    }
}

// The start code a unit came with decides the prefix it asks for when it came without one.
TEST(H265Parser, UnitsWithAndWithoutStartCode)
{
    struct SmCase
    {
        uint32_t type;
        CmBitWriter payload;
        // Length of the start code in bytes, 0 for a bare unit.
        uint32_t startCode;
        std::vector<uint8_t> prefix;
    };
    // Only the bare units expect a prefix. Type 39 is an SEI message, neither slice nor parameter
    // set, and shows that the short prefix is the general case.
    const SmCase cases[] = {
        {32, VpsPayload({}), 3, {}},
        {32, VpsPayload({}), 4, {}},
        {32, VpsPayload({}), 0, LongStartCode},
        {33, SpsPayload({}), 0, LongStartCode},
        {34, PpsPayload(3), 0, LongStartCode},
        {1, SlicePayload(1, true, 0), 0, ShortStartCode},
        {39, CmBitWriter().U(16, 0x0105).Trailing(), 0, ShortStartCode},
    };
    for (const SmCase& c : cases)
    {
        const std::vector<uint8_t> unit = Nal(c.type, c.payload, c.startCode);
        // Pins the helper's output to literal bytes once, since the other checks would miss a
        // mistake shared by writer and parser. Type 32 shifted left by one gives 0x40; 0x01 is
        // layer 0 with a temporal id plus one of 1.
        if (c.type == 32 && c.startCode == 3)
        {
            ASSERT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0x40, 0x01}),
                      std::vector<uint8_t>(unit.begin(), unit.begin() + 5));
        }
        const auto result = Parse(unit);
        EXPECT_TRUE(result->IsParsed()) << c.type;
        EXPECT_EQ(c.type, result->GetNalUnitType());
        EXPECT_EQ(c.type >= 32 && c.type <= 34, result->IsParameterSet());
        EXPECT_EQ(c.type < 32, result->IsVCL());
        EXPECT_EQ(c.prefix, result->GetStartCodePrefix()) << c.type << " with start code " << c.startCode;
    }
}

TEST(H265Parser, ProfileTierLevelBitsInReadingOrder)
{
    SmVps vps;
    vps.id = 5;
    vps.temporalIdNesting = false;
    // Values in the order of the syntax. The compatibility flags and the 43 constraint bits are
    // set at both ends (bits 31 and 0, bits 42 and 0), so a read that starts or stops one bit off
    // changes a result.
    vps.profile = {2, true, 4, 0x80000001, false, true, true, false, (uint64_t{1} << 42) | 0x3, true, 153, {}};
    const auto result = Parse(Nal(32, VpsPayload(vps)));
    EXPECT_EQ(5u, result->GetParameterSetId());
    EXPECT_FALSE(result->GetTemporalIdNestingFlag());
    EXPECT_EQ(2u, result->GetProfileSpace());
    EXPECT_TRUE(result->GetTierFlag());
    EXPECT_EQ(4u, result->GetProfileIdc());
    EXPECT_EQ(0x80000001u, result->GetProfileCompatibilityFlags());
    EXPECT_FALSE(result->GetProgressiveSourceFlag());
    EXPECT_TRUE(result->GetInterlacedSourceFlag());
    EXPECT_TRUE(result->GetNonPackedConstraintFlag());
    EXPECT_FALSE(result->GetFrameOnlyConstraintFlag());
    EXPECT_EQ((uint64_t{1} << 42) | 0x3, result->GetConstraintFlags());
    EXPECT_TRUE(result->GetInbldFlag());
    EXPECT_EQ(153, result->GetLevelIdc());
}

// What follows the sub-layer part of profile_tier_level lands right only when each sub-layer's
// profile and level bits were read as their flags say.
TEST(H265Parser, MaxDecPicBufferingOverSubLayers)
{
    struct SmCase
    {
        const char* name;
        // One less than the number of sub-layers. The list below it describes the sub-layers under
        // the highest, so it has exactly this many entries.
        uint32_t maxSubLayersMinus1;
        std::vector<SmSubLayer> subLayers;
        bool orderingInfo;
        // Coded as size minus one, with an entry for each sub-layer if orderingInfo is set and
        // otherwise a single one for the highest.
        std::vector<uint32_t> buffering;
        uint32_t expected;
    };
    // The result is the largest entry plus one: {3, 4, 2} gives 5, where taking the first would
    // give 4 and the last 3. The pairs are the profile and level flags of a sub-layer; a profile
    // takes 88 bits and a level 8, so one flag misread moves everything behind it.
    const SmCase cases[] = {
        {"OneLayer", 0, {}, true, {4}, 5},
        {"EveryLayer", 2, {{}, {}}, true, {3, 4, 2}, 5},
        {"HighestLayerOnly", 2, {{}, {}}, false, {2}, 3},
        {"LevelWithoutProfile", 2, {{false, true}, {false, false}}, true, {3, 4, 2}, 5},
        {"ProfileAndLevel", 3, {{true, true}, {true, false}, {false, true}}, true, {1, 7, 2, 0}, 8},
        {"SevenSubLayers", 6, std::vector<SmSubLayer>(6, {true, true}), false, {9}, 10},
    };
    for (const SmCase& c : cases)
    {
        SmVps vps;
        vps.maxSubLayersMinus1 = c.maxSubLayersMinus1;
        vps.profile.subLayers = c.subLayers;
        vps.orderingInfoPresent = c.orderingInfo;
        vps.decPicBufferingMinus1 = c.buffering;
        const auto result = Parse(Nal(32, VpsPayload(vps)));
        EXPECT_EQ(c.maxSubLayersMinus1, result->GetMaxSubLayersMinus1()) << c.name;
        EXPECT_EQ(c.expected, result->GetMaxDecPicBuffering()) << c.name;
        // The general level must survive the sub-layer levels that are read after it.
        EXPECT_EQ(93, result->GetLevelIdc()) << c.name;
    }
}

TEST(H265Parser, PictureSizeLessTheConformanceWindow)
{
    struct SmCase
    {
        const char* name;
        SmSps sps;
        uint32_t width;
        uint32_t height;
    };
    const auto sps = [](uint32_t chroma, uint32_t w, uint32_t h, uint32_t l, uint32_t r, uint32_t t, uint32_t b)
    {
        SmSps s;
        s.chromaFormatIdc = chroma;
        s.width = w;
        s.height = h;
        // The offsets count as present only if one of them isn't zero, so the first case covers an
        // SPS without a window.
        s.conformanceWindow = l + r + t + b != 0;
        s.left = l;
        s.right = r;
        s.top = t;
        s.bottom = b;
        return s;
    };
    // Offsets count in chroma samples. In 4:2:0 that is two luma samples each way: 1928 - 2 * (0 +
    // 4) = 1920 and 1088 - 2 * (0 + 4) = 1080. In 4:2:2 only the width doubles: 1928 - 2 * (1 + 3)
    // = 1920, 1088 - (2 + 2) = 1084. In 4:4:4 and monochrome the unit is one sample, which leaves
    // 1924 and 1084.
    const SmCase cases[] = {
        {"NoWindow", sps(1, 1920, 1080, 0, 0, 0, 0), 1920, 1080},
        {"Chroma420", sps(1, 1928, 1088, 0, 4, 0, 4), 1920, 1080},
        {"Chroma422", sps(2, 1928, 1088, 1, 3, 2, 2), 1920, 1084},
        {"Chroma444", sps(3, 1928, 1088, 1, 3, 2, 2), 1924, 1084},
        {"Monochrome", sps(0, 1928, 1088, 1, 3, 2, 2), 1924, 1084},
    };
    for (const SmCase& c : cases)
    {
        SmSps s = c.sps;
        // Luma and chroma depth differ so that swapping them would show.
        s.bitDepthLumaMinus8 = 2;
        s.bitDepthChromaMinus8 = 1;
        s.vpsId = 3;
        const auto result = Parse(Nal(33, SpsPayload(s)));
        EXPECT_TRUE(result->IsParsed());
        EXPECT_EQ(c.width, result->GetWidth()) << c.name;
        EXPECT_EQ(c.height, result->GetHeight()) << c.name;
        EXPECT_EQ(s.chromaFormatIdc, result->GetChromaFormatIdc()) << c.name;
        EXPECT_EQ(2u, result->GetBitDepthLumaMinus8()) << c.name;
        EXPECT_EQ(1u, result->GetBitDepthChromaMinus8()) << c.name;
        // For an SPS this id is the one of the VPS it refers to, the first field of the unit.
        EXPECT_EQ(3u, result->GetParameterSetId()) << c.name;
    }
}

// A layer above the base layer may take its format from the VPS: the SPS then ends early.
TEST(H265Parser, MultiLayerSequenceParameterSetEndsAfterItsFormatIndex)
{
    // In a layer other than 0, the value 7 in the three-bit field says that no profile, size or
    // window follows. After the SPS id, here 2, come only a flag and the eight-bit index of a
    // format in the VPS, so size and profile stay 0.
    const CmBitWriter payload = CmBitWriter().U(4, 1).U(3, 7).UE(2).Flag(true).U(8, 3).Trailing();
    const auto result = Parse(Nal(33, payload, 4, 1));
    EXPECT_TRUE(result->IsParsed());
    EXPECT_EQ(1u, result->GetLayerId());
    EXPECT_EQ(7u, result->GetMaxSubLayersMinus1());
    EXPECT_EQ(0u, result->GetWidth());
    EXPECT_EQ(0u, result->GetProfileIdc());
}

TEST(H265Parser, SlicesTheirPositionAndPictureParameterSet)
{
    struct SmCase
    {
        uint32_t type;
        bool first;
        bool idr;
    };
    // Types 16 to 23 carry one more flag between the first-slice flag and the PPS id, so the cases
    // take types from both sides of 16; leaving that flag unread would spoil the id 17. Of these
    // types only 19 and 20 are IDR.
    const SmCase cases[] = {{0, false, false}, {1, true, false},  {9, true, false}, {16, true, false},
                            {19, true, true},  {20, false, true}, {21, true, false}};
    for (const SmCase& c : cases)
    {
        const auto result = Parse(Nal(c.type, SlicePayload(c.type, c.first, 17)));
        EXPECT_TRUE(result->IsVCL()) << c.type;
        EXPECT_EQ(c.idr, result->IsIDR()) << c.type;
        EXPECT_EQ(c.first ? 0u : 1u, result->GetSlicePosition()) << c.type;
        EXPECT_EQ(17u, result->GetReferencedPPSId()) << c.type;
    }
    // Reserved VCL types have no slice header to read.
    for (const uint32_t type : {10u, 22u, 23u, 31u})
    {
        // Read as a slice header, the zeros would give position 1, so a position of 2 shows that
        // the payload was left alone.
        const auto result = Parse(Nal(type, CmBitWriter().U(24, 0).Trailing()));
        EXPECT_TRUE(result->IsParsed()) << type;
        EXPECT_TRUE(result->IsVCL()) << type;
        EXPECT_EQ(2u, result->GetSlicePosition()) << type;
        EXPECT_EQ(UINT32_MAX, result->GetReferencedPPSId()) << type;
    }
}

TEST(H265Parser, UnitsShorterThanTheirSyntaxThrow)
{
    std::vector<uint8_t> sps = Nal(33, SpsPayload({}));
    // After start code and header, three payload bytes remain at most, while the general profile
    // and level alone take twelve. The reader runs out of data, which is code 3.
    sps.resize(8);
    EXPECT_EQ(3, ErrorCodeOfParse(sps));
    // More than 32 zeros before the 1 of slice_pic_parameter_set_id.
    EXPECT_EQ(4, ErrorCodeOfParse(Nal(1, CmBitWriter().Flag(true).U(40, 0).U(40, 0xFFFFFFFFFF))));
    // Too few bytes for the probe: read from its first byte, a slice of type 0 whose
    // slice_pic_parameter_set_id runs past the end.
    EXPECT_EQ(3, ErrorCodeOfParse({0x00, 0x00, 0x00, 0x01, 0xFF}));
}

TEST(H265Parser, EmulationPreventionBytesAreDropped)
{
    // These values leave long runs of zeros in front of the picture size, where the writer has to
    // insert 0x03 bytes. One left in by the parser would shift the width and height behind it.
    SmSps s;
    s.width = 0x100;
    s.height = 0x200;
    s.profile.compatibility = 0;
    s.profile.level = 0;
    const std::vector<uint8_t> unit = Nal(33, SpsPayload(s));
    const std::vector<uint8_t> raw = SpsPayload(s).ToBytes();
    // Start code and header account for up to six extra bytes. Anything above that was inserted,
    // which proves that the unit really tests the removal.
    ASSERT_GT(unit.size(), raw.size() + 6);
    const auto result = Parse(unit);
    EXPECT_EQ(0x100u, result->GetWidth());
    EXPECT_EQ(0x200u, result->GetHeight());
}
