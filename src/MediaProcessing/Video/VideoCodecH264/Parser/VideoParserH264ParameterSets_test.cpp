// Sequence and picture parameter sets from units laid out bit by bit by
// testdata/h264/make_units.py.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"

#include <gtest/gtest.h>

using namespace NmH264ParserTest;

namespace
{
using Sps = CmParsedVideoStreamUnitH264SequenceParameterSet;
using Pps = CmParsedVideoStreamUnitH264PictureParameterSet;

// The sixteen entries expected of a fully coded 4x4 list, in index order. Sequence list 0 and
// picture list 2 are both compared with it, so a change here has to match the coded bits of both
// cases.
const std::vector<uint32_t> HighList = {10, 9, 12, 12, 12, 17, 13, 14, 15, 16, 16, 16, 18, 20, 18, 25};
// The 8x8 list of make_units.py repeats these five values.
const uint32_t List8x8Period[] = {6, 5, 5, 6, 8};

// Copies a list of either size into a vector through GetSize and GetValue, so that one comparison
// covers the length and the entries and a failure prints the whole list.
template <class List> std::vector<uint32_t> Values(const List& list)
{
    std::vector<uint32_t> values;
    for (size_t i = 0; i < list.GetSize(); ++i)
        values.push_back(list.GetValue(i));
    return values;
}

// Expects a list for which no values were stored: the entries stay 0 whatever the flag says. That
// sets it apart from a list whose first delta asks for the default matrix, which has the flag set
// but holds 8s.
template <class List> void ExpectDefaultList(const List& list, bool useDefault)
{
    EXPECT_EQ(useDefault, list.GetUseDefaultScalingMatrixFlag());
    EXPECT_EQ(std::vector<uint32_t>(list.GetSize(), 0), Values(list));
}

// Walks the 64 entries against the five-value period: entry 4 must be 8, entry 5 starts again at
// 6, and entry 63 is 6 because 63 % 5 is 3.
void ExpectPeriodic8x8(const CmH264ScalingList8x8& list)
{
    EXPECT_FALSE(list.GetUseDefaultScalingMatrixFlag());
    for (size_t j = 0; j < 64; ++j)
        EXPECT_EQ(List8x8Period[j % 5], list.GetValue(j)) << j;
}
} // namespace

TEST(H264SequenceParameterSet, ReadsChromaFormatAndBitDepthsForEveryHighProfile)
{
    // Profile 66 carries no chroma format, bit depths or scaling matrix flag, so the values
    // checked here are the inferred ones: 4:2:0 and 8 bits. The width of 10 (11 macroblocks) comes
    // later in the unit and is right only if no bits were taken for the missing elements.
    const Sps& baseline = LastUnit<Sps>(ParseCase("sps_baseline"));
    EXPECT_EQ(66u, baseline.GetProfileIdc());
    EXPECT_EQ(1u, baseline.GetChromaFormatIdc());
    EXPECT_EQ(0u, baseline.GetBitDepthLumaMinus8());
    EXPECT_FALSE(baseline.GetSeqScalingMatrixPresentFlag());
    EXPECT_TRUE(baseline.GetScalingLists4x4().empty());
    EXPECT_EQ(10u, baseline.GetPicWidthInMbsMinus1());

    // These profiles do carry the chroma and bit depth elements. If the parser left one of them
    // out of its condition, it would take those bits for the elements that follow, and the case
    // named after that profile would fail.
    for (uint32_t profile : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135})
    {
        const Sps& sps = LastUnit<Sps>(ParseCase("sps_profile_" + std::to_string(profile)));
        EXPECT_EQ(profile, sps.GetProfileIdc());
        EXPECT_EQ(2u, sps.GetChromaFormatIdc()) << profile;
        EXPECT_EQ(1u, sps.GetBitDepthLumaMinus8()) << profile;
        EXPECT_EQ(2u, sps.GetBitDepthChromaMinus8()) << profile;
        // The frame number length is coded after the bit depths and the scaling matrix flag, so it
        // also shows that the reader stands at the right bit behind them.
        EXPECT_EQ(3u, sps.GetLog2MaxFrameNumMinus4()) << profile;
    }
}

TEST(H264SequenceParameterSet, KeepsScalingListsAsCoded)
{
    const Sps& one = LastUnit<Sps>(ParseCase("sps_high_list0"));
    ASSERT_TRUE(one.GetSeqScalingMatrixPresentFlag());
    // Below 4:4:4 there are eight lists: six 4x4 and two 8x8. The vectors have their full size
    // even though only list 0 has coded values.
    ASSERT_EQ(6u, one.GetScalingLists4x4().size());
    ASSERT_EQ(2u, one.GetScalingLists8x8().size());
    EXPECT_TRUE(one.GetSeqScalingListPresentFlag()[0]);
    EXPECT_EQ(HighList, Values(one.GetScalingLists4x4()[0]));
    EXPECT_FALSE(one.GetScalingLists4x4()[0].GetUseDefaultScalingMatrixFlag());
    // Lists 1 to 5 are marked as default but keep zeros: the values of list 0 are not copied into
    // them. The 8x8 lists are left without the mark, so code that uses the lists has to tell these
    // two states apart.
    for (size_t i = 1; i < 6; ++i)
        ExpectDefaultList(one.GetScalingLists4x4()[i], true);
    for (const CmH264ScalingList8x8& list : one.GetScalingLists8x8())
        ExpectDefaultList(list, false);

    // A first delta that gives 0 asks for the default matrix and repeats 8.
    const Sps& useDefault = LastUnit<Sps>(ParseCase("sps_default_first"));
    // The running scale starts at 8, so a first delta of -8 gives (8 - 8 + 256) % 256 = 0. The
    // list then keeps the starting scale of 8 in its sixteen entries.
    EXPECT_TRUE(useDefault.GetScalingLists4x4()[1].GetUseDefaultScalingMatrixFlag());
    EXPECT_EQ(std::vector<uint32_t>(16, 8), Values(useDefault.GetScalingLists4x4()[1]));

    // 4:4:4 has twelve lists, six of them 8x8; what follows them is read in step.
    const Sps& full = LastUnit<Sps>(ParseCase("sps_444_lists"));
    ASSERT_EQ(6u, full.GetScalingLists8x8().size());
    // The presence flags run over both sizes in one sequence, with the 4x4 lists first: flag 11
    // belongs to 8x8 list 11 - 6 = 5, which is checked next.
    EXPECT_TRUE(full.GetSeqScalingListPresentFlag()[11]);
    ExpectPeriodic8x8(full.GetScalingLists8x8()[5]);
    EXPECT_TRUE(full.GetScalingLists8x8()[1].GetUseDefaultScalingMatrixFlag());
    EXPECT_EQ(std::vector<uint32_t>(64, 8), Values(full.GetScalingLists8x8()[1]));
    ExpectDefaultList(full.GetScalingLists8x8()[0], false);
    // Coded behind the twelve lists, so a list read too long or too short would change this value.
    EXPECT_EQ(5u, full.GetLog2MaxFrameNumMinus4());
}

TEST(H264SequenceParameterSet, DerivesTheCroppedPictureSize)
{
    // Expected size in luma samples after cropping, and the picture size in map units, which
    // cropping leaves alone.
    struct SmCase
    {
        const char* name;
        uint32_t width;
        uint32_t height;
        uint32_t mapUnits;
    };
    // 1920x1080 is coded as 120 x 68 macroblocks, or 1920x1088, with 8 rows cropped: 120 * 68 =
    // 8160 map units. In the interlaced case a map unit covers two macroblock rows, hence 120 * 34
    // = 4080, while the height must still come out as 1080.
    const SmCase cases[] = {
        {"sps_1080p", 1920, 1080, 8160},
        {"sps_1080i", 1920, 1080, 4080},
        // Left and top crop as much as right and bottom, in chroma samples.
        {"sps_crop_left_top", 1904, 1080, 8160},
        // 4:4:4 crops in luma samples.
        {"sps_crop_444", 152, 152, 100},
    };
    for (const SmCase& c : cases)
    {
        const Sps& sps = LastUnit<Sps>(ParseCase(c.name));
        EXPECT_EQ(c.width, sps.GetWidth()) << c.name;
        EXPECT_EQ(c.height, sps.GetHeight()) << c.name;
        EXPECT_EQ(c.mapUnits, sps.GetPicSizeInMapUnits()) << c.name;
    }
    // This flag is coded only when the sequence allows fields, so the interlaced case is the one
    // that can show it set.
    EXPECT_TRUE(LastUnit<Sps>(ParseCase("sps_1080i")).GetMbAdaptiveFrameFieldFlag());
}

TEST(H264SequenceParameterSet, ReadsPictureOrderCyclesHrdAndVuiDefaults)
{
    // Type 1 codes signed offsets and a counted list of them. The three entries check the count as
    // well as the signs, and the width behind them shows that the loop ended at the right bit.
    const Sps& cycle = LastUnit<Sps>(ParseCase("sps_poc_type1"));
    EXPECT_EQ(-1, cycle.GetOffsetForNonRefPic());
    EXPECT_EQ(2, cycle.GetOffsetForTopToBottomField());
    EXPECT_EQ((std::vector<int32_t>{4, -5, 6}), cycle.GetOffsetForRefFrame());
    EXPECT_EQ(10u, cycle.GetPicWidthInMbsMinus1());

    const Sps withHrd = LastUnit<Sps>(ParseCase("sps_hrd_three"));
    const SmH264VUIParameters& vui = withHrd.GetVUI();
    // The count is coded minus one, so 2 stands for these three entries. Rate, size and flag are
    // interleaved per entry in the unit and must end up in three vectors of equal length.
    EXPECT_EQ((std::vector<uint32_t>{1000, 1001, 1002}), vui.nal_hrd.bit_rate_value_minus1);
    EXPECT_EQ((std::vector<uint32_t>{2000, 2001, 2002}), vui.nal_hrd.cpb_size_value_minus1);
    EXPECT_EQ((std::vector<bool>{false, true, false}), vui.nal_hrd.cbr_flag);
    // The second HRD has its own count of one entry. The two lengths below are coded after the
    // entry loop, so they are right only if the count of the first HRD was not used again.
    EXPECT_EQ(1u, vui.vcl_hrd.cbr_flag.size());
    EXPECT_EQ(9u, vui.vcl_hrd.initial_cpb_removal_delay_length_minus1);
    EXPECT_EQ(0u, vui.vcl_hrd.time_offset_length);

    const Sps withVui = LastUnit<Sps>(ParseCase("sps_vui_without_restriction"));
    const SmH264VUIParameters& plain = withVui.GetVUI();
    EXPECT_EQ(50u, plain.time_scale);
    // From here on these are the values the standard infers when the bitstream restriction part is
    // absent. They are not zeros, so they have to be set even though nothing is read; the time
    // scale above is coded.
    EXPECT_EQ(2u, plain.max_bytes_per_pic_denom);
    EXPECT_EQ(1u, plain.max_bits_per_mb_denom);
    EXPECT_EQ(16u, plain.log2_max_mv_length_horizontal);
    EXPECT_EQ(16u, plain.log2_max_mv_length_vertical);
    EXPECT_TRUE(plain.motion_vectors_over_pic_boundaries_flag);
}

TEST(H264SequenceParameterSet, RangeChecksThrowAtLevelsZeroAndOne)
{
    struct SmCase
    {
        const char* name;
        const char* message;
    };
    // Where a name ends in a number, that is the refused value, often one step past the limit: ids
    // of sequences end at 31, those of pictures at 255, and the QS offset runs from -26 to 25. The
    // field case is reported under FrameMbsOnlyFlag because field coding requires 8x8 inference,
    // so the two flags are checked as a pair.
    const SmCase cases[] = {
        {"sps_id_32", "SPS-ID out of legal range"},
        {"sps_bit_depth_luma_5", "BitDepthLumaMinus8 out of legal range"},
        {"sps_bit_depth_chroma_5", "BitDepthChromaMinus8 out of legal range"},
        {"sps_log2_max_frame_num_13", "Log2MaxFrameNumMinus4 out of legal range"},
        {"sps_poc_type3", "PicOrderCntType out of legal range"},
        {"sps_log2_poc_lsb_13", "Log2MaxPicOrderCntLsbMinus4 out of legal range"},
        {"sps_poc_cycle_256", "NumRefFramesInPicOrderCntCycle out of legal range"},
        {"sps_field_without_8x8_inference", "FrameMbsOnlyFlag out of legal range"},
        {"sps_max_bytes_per_pic_denom_17", "MaxBytesPerPicDenom out of legal range"},
        {"sps_max_bits_per_mb_denom_17", "MaxBitsPerMbDenom out of legal range"},
        {"sps_mv_horizontal_17", "Log2MaxMvLengthHorizontal out of legal range"},
        {"sps_mv_vertical_17", "Log2MaxMvLengthVertical out of legal range"},
        {"sps_cpb_cnt_32", "CpbCntMinus1 out of legal range"},
        {"sps_extension_id_32", "SeqParameterSetId out of legal range"},
        {"sps_extension_aux_depth_5", "BitDepthAuxMinus8 out of legal range"},
        {"pps_id_256", "PicParameterSetId out of legal range"},
        {"pps_sps_id_32", "SeqParameterSetId out of legal range"},
        {"pps_map_type_7", "SliceGroupMapType out of legal range"},
        {"pps_l0_32", "NumRefIdxL0ActiveMinus1 out of legal range"},
        {"pps_l1_32", "NumRefIdxL1ActiveMinus1 out of legal range"},
        {"pps_bipred_3", "WeightedBipredIdc out of legal range"},
        {"pps_qs_26", "PicInitQsMinus26 out of legal range"},
        {"pps_qs_-27", "PicInitQsMinus26 out of legal range"},
        {"pps_chroma_qp_13", "ChromaQpIndexOffset out of legal range"},
        {"pps_chroma_qp_-13", "ChromaQpIndexOffset out of legal range"},
        {"pps_second_chroma_qp_13", "SecondChromaQpIndexOffset out of legal range"},
    };
    for (const SmCase& c : cases)
    {
        // Code and message are compared together, so a unit that fails for another reason, such as
        // running out of bits, does not pass as a range failure.
        EXPECT_EQ(OutOfRange(c.message), ErrorOfCase(c.name, 0)) << c.name;
        EXPECT_EQ(OutOfRange(c.message), ErrorOfCase(c.name, 1)) << c.name;
        // Without range checks only the stores refuse ids beyond them.
        const bool beyondStore = std::string(c.name) == "sps_id_32" || std::string(c.name) == "pps_id_256";
        // Only the message is compared at level 2. The two ids beyond their stores must give the
        // same text as with range checks. The extension id 32 and the sequence id 32 inside a
        // picture set do not count among them.
        EXPECT_EQ(beyondStore ? c.message : "", ErrorOfCase(c.name, 2).second) << c.name;
    }
    // Without range checks a picture order type above 2 reads as type 2.
    EXPECT_EQ(10u, LastUnit<Sps>(ParseCase("sps_poc_type3", 2)).GetPicWidthInMbsMinus1());
    // Edge values are accepted.
    for (const char* name : {"pps_qs_-26", "pps_qs_25", "pps_chroma_qp_-12", "pps_chroma_qp_12"})
        EXPECT_EQ(0, ErrorOfCase(name).first) << name;

    // The result is marked invalid before the id's error is thrown.
    for (const char* name : {"sps_id_32", "pps_id_256"})
    {
        // The parser is driven by hand here because ErrorOfCase hands back only the error, while
        // this check needs the result as it stands after the throw. The start code and the header
        // have to be read before GetNalUnitType can choose the parse call.
        const std::vector<uint8_t>& bytes = CraftedCase(name);
        CmVideoParserDataSourceBufferSpan source;
        source.Append(bytes.data(), bytes.size());
        auto parser = std::make_unique<CmVideoParserH264Implementation>();
        parser->AttachUnit(source);
        parser->ParseNALAnnexBData();
        parser->ParseNALUnitHeader();
        SmH264VideoParserResult result;
        // Set to true first, so that a false after the throw can only have come from the parser.
        result.isValid = true;
        Sps sps;
        Pps pps;
        // Type 7 is a sequence parameter set; the other name in the loop is a picture parameter
        // set.
        EXPECT_THROW(parser->GetNalUnitType() == 7 ? parser->ParseSequenceParametersSetRBSP(sps, result)
                                                   : parser->ParsePictureParametersSetRBSP(pps, result),
                     CmVideoParserError);
        EXPECT_FALSE(result.isValid) << name;
    }
}

// A count may claim far more entries than the unit has bits for, so it has to be held against the
// remaining bits before storage is sized by it. For counts coded minus one the addition matters
// too: 4294967295 + 1 is 0 in 32 bits, which a plain comparison would let through.
TEST(H264SequenceParameterSet, CountsBeyondTheUnitAreRefusedBeforeAnyAllocation)
{
    // Range checks catch the first two at levels 0 and 1; without them every count is measured
    // against the bits the unit has left.
    for (const char* name : {"sps_poc_cycle_huge", "sps_cpb_cnt_huge", "sps_cpb_cnt_wraps", "pps_runs_huge",
                             "pps_explicit_huge", "pps_rectangles_huge", "sps_truncated"})
        EXPECT_EQ(TooShort, ErrorOfCase(name, 2)) << name;
    // With range checks on, the same units fail earlier and with the range message, so the range
    // check has to stay ahead of the one for remaining bits.
    EXPECT_EQ(OutOfRange("NumRefFramesInPicOrderCntCycle out of legal range"), ErrorOfCase("sps_poc_cycle_huge", 0));
    EXPECT_EQ(OutOfRange("CpbCntMinus1 out of legal range"), ErrorOfCase("sps_cpb_cnt_wraps", 1));
    // No range message applies to this count, so the remaining bits are the limit at level 0 as
    // well.
    EXPECT_EQ(TooShort, ErrorOfCase("pps_runs_huge", 0));
    EXPECT_EQ(TooShort, ErrorOfCase("sps_truncated", 0));
}

TEST(H264SequenceParameterSet, ReadsTheExtension)
{
    // The alpha values have no fixed width: it is the auxiliary bit depth minus 8, plus 9, here 2
    // + 9 = 11 bits. 1500 lies between 1024 and 2047 and so needs all 11, and a shorter read would
    // show.
    const auto& extension =
        LastUnit<CmParsedVideoStreamUnitH264SequenceParameterSetExtension>(ParseCase("sps_extension"));
    EXPECT_EQ(3u, extension.GetSeqParameterSetId());
    EXPECT_EQ(1u, extension.GetAuxFormatIdc());
    EXPECT_EQ(2u, extension.GetBitDepthAuxMinus8());
    EXPECT_TRUE(extension.GetAlphaIncrFlag());
    EXPECT_EQ(1500u, extension.GetAlphaOpaqueValue());
    EXPECT_EQ(7u, extension.GetAlphaTransparentValue());
    EXPECT_TRUE(extension.GetAdditionalExtensionFlag());
}

// The shortest tail is two flags and a one-bit offset, three bits in total. With fewer bits left
// the optional elements cannot be there, and the parser must keep their defaults and not fail.
TEST(H264PictureParameterSet, ReadsTheTailOnlyWhenThreeBitsAreLeft)
{
    for (const char* name : {"pps_without_tail", "pps_two_bits_left"})
    {
        const Pps& pps = LastUnit<Pps>(ParseCase(name));
        EXPECT_FALSE(pps.GetTransform8x8ModeFlag()) << name;
        EXPECT_FALSE(pps.GetPicScalingMatrixPresentFlag()) << name;
        EXPECT_EQ(0, pps.GetSecondChromaQpIndexOffset()) << name;
        // Coded just before the tail begins, so it shows that the mandatory part was read to its
        // end.
        EXPECT_TRUE(pps.GetDeblockingFilterControlPresentFlag()) << name;
    }
    const Pps& tail = LastUnit<Pps>(ParseCase("pps_tail"));
    EXPECT_TRUE(tail.GetTransform8x8ModeFlag());
    EXPECT_FALSE(tail.GetPicScalingMatrixPresentFlag());
    EXPECT_EQ(-3, tail.GetSecondChromaQpIndexOffset());
}

// The number of lists depends on the chroma format, which a picture set does not hold itself; it
// comes from the sequence set it names, so that one has to be parsed first.
TEST(H264PictureParameterSet, ScalingListsFollowTheSequencesChromaFormat)
{
    struct SmCase
    {
        const char* name;
        // Six flags for the 4x4 lists, plus those for 8x8 when the 8x8 transform is on: 6 + 0, 6 +
        // 2, or 6 + 6 for 4:4:4. The first case still expects two 8x8 lists, so the vector size
        // does not tell whether they were coded.
        size_t flags;
        size_t lists8x8;
        // Coded behind the lists, and different in each case, so it reveals a wrong number of
        // lists.
        int32_t secondChromaQpIndexOffset;
    };
    const SmCase cases[] = {
        {"pps_lists_without_8x8", 6, 2, 4},
        {"pps_420_lists", 8, 2, 5},
        {"pps_444_lists", 12, 6, -5},
    };
    for (const SmCase& c : cases)
    {
        const Pps& pps = LastUnit<Pps>(ParseCase(c.name));
        EXPECT_EQ(c.flags, pps.GetPicScalingListPresentFlag().size()) << c.name;
        EXPECT_EQ(6u, pps.GetScalingLists4x4().size()) << c.name;
        EXPECT_EQ(c.lists8x8, pps.GetScalingLists8x8().size()) << c.name;
        EXPECT_EQ(c.secondChromaQpIndexOffset, pps.GetSecondChromaQpIndexOffset()) << c.name;
    }
    EXPECT_EQ(HighList, Values(LastUnit<Pps>(ParseCase("pps_lists_without_8x8")).GetScalingLists4x4()[2]));
    ExpectPeriodic8x8(LastUnit<Pps>(ParseCase("pps_420_lists")).GetScalingLists8x8()[1]);
    const Pps& full = LastUnit<Pps>(ParseCase("pps_444_lists"));
    // 8x8 list 4 is flag 6 + 4 = 10 of the twelve; list 5, the last one, has no stored values.
    ExpectPeriodic8x8(full.GetScalingLists8x8()[4]);
    EXPECT_TRUE(full.GetScalingLists4x4()[0].GetUseDefaultScalingMatrixFlag());
    ExpectDefaultList(full.GetScalingLists8x8()[5], false);
}

TEST(H264PictureParameterSet, ReadsSliceGroupsOfEachMapType)
{
    const Pps& rectangles = LastUnit<Pps>(ParseCase("pps_groups_rectangles"));
    // Three groups but only two rectangles: the last group takes what the rectangles leave over
    // and has no corners coded.
    EXPECT_EQ(2u, rectangles.GetNumSliceGroupsMinus1());
    EXPECT_EQ((std::vector<uint32_t>{1, 30}), rectangles.GetTopLeft());
    EXPECT_EQ((std::vector<uint32_t>{20, 40}), rectangles.GetBottomRight());
    // Run lengths, unlike rectangles, are coded for each group, so three groups give three values.
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), LastUnit<Pps>(ParseCase("pps_groups_runs")).GetRunLengthMinus1());
    const Pps& explicitMap = LastUnit<Pps>(ParseCase("pps_groups_explicit"));
    EXPECT_EQ(3u, explicitMap.GetPicSizeInMapUnitsMinus1());
    // One id for each map unit, 3 + 1 = 4 of them. With three groups an id takes two bits, as the
    // value 2 needs.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1, 2}), explicitMap.GetSliceGroupId());
    const Pps& changing = LastUnit<Pps>(ParseCase("pps_groups_changing"));
    EXPECT_TRUE(changing.GetSliceGroupChangeDirectionFlag());
    EXPECT_EQ(9u, changing.GetSliceGroupChangeRateMinus1());
    // The elements after the groups are read in step.
    for (const char* name : {"pps_groups_rectangles", "pps_groups_runs", "pps_groups_explicit", "pps_groups_changing"})
        EXPECT_TRUE(LastUnit<Pps>(ParseCase(name)).GetDeblockingFilterControlPresentFlag()) << name;
}
