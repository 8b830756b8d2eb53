// Slice headers and data partitions from units laid out bit by bit by testdata/h264/make_units.py;
// each case holds its parameter sets first.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"

#include <gtest/gtest.h>

using namespace NmH264ParserTest;

namespace
{
using Slice = CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning;

// Returns the header by value, so it can be used after the parse it came from is gone.
SmH264SliceHeader HeaderOf(const std::string& name, uint32_t level = 1)
{
    return LastUnit<Slice>(ParseCase(name, level)).GetSliceHeader();
}
} // namespace

TEST(H264SliceHeader, SetsThePictureStructure)
{
    const SmCraftedParse idr = ParseCase("slice_idr_frame");
    EXPECT_TRUE(idr.last.parsed);
    EXPECT_EQ(2u, idr.last.result.pictureStructure);
    EXPECT_TRUE(idr.last.result.isIntra);
    EXPECT_EQ(7u, LastUnit<Slice>(idr).GetSliceHeader().idr_pic_id);
    // The slice names only a picture set; the sequence becomes active through it.
    EXPECT_EQ(0u, idr.parser->GetStateHolder().GetActiveSPSId());
    EXPECT_EQ(0u, idr.parser->GetStateHolder().GetActivePPSId());

    const SmCraftedParse field = ParseCase("slice_bottom_field");
    EXPECT_TRUE(field.last.parsed);
    EXPECT_EQ(5u, field.last.result.pictureStructure);
    EXPECT_FALSE(field.last.result.isIntra);
    const SmH264SliceHeader& h = LastUnit<Slice>(field).GetSliceHeader();
    EXPECT_TRUE(h.field_pic_flag);
    EXPECT_TRUE(h.bottom_field_flag);
    EXPECT_EQ(1u, h.frame_num);
    EXPECT_EQ(3u, h.pic_order_cnt_lsb);
    EXPECT_EQ(3u, h.num_ref_idx_l0_active_minus1);
    // A non-IDR slice has no idr_pic_id.
    EXPECT_EQ(99999u, h.idr_pic_id);
}

// Unlike the parameter sets, a slice header out of range does not throw: the parse reports failure
// and the result is marked invalid, so callers have to look at both outcomes.
TEST(H264SliceHeader, RangeFailuresAreQuietAndOnlyWithRangeChecks)
{
    // Each value lies one past its limit: reference indices end at 15 for a frame and 31 for a
    // field, the deblocking offsets run from -6 to 6, the filter idc ends at 2 and the slice type
    // at 9.
    const char* const quiet[] = {"slice_idr_pic_id_65536", "slice_p_frame_l0_16", "slice_p_field_l0_32",
                                 "slice_alpha_-7",         "slice_beta_7",        "slice_deblocking_idc_3",
                                 "slice_slice_type_10"};
    for (const char* name : quiet)
    {
        for (uint32_t level : {0u, 1u})
        {
            const SmCraftedParse parse = ParseCase(name, level);
            EXPECT_FALSE(parse.last.parsed) << name << " level " << level;
            EXPECT_FALSE(parse.last.result.isValid) << name << " level " << level;
        }
        EXPECT_TRUE(ParseCase(name, 2).last.parsed) << name;
    }
    // Without range checks the value is handed on as coded, not clamped.
    EXPECT_EQ(65536u, HeaderOf("slice_idr_pic_id_65536", 2).idr_pic_id);
    // A field has twice the reference pictures of a frame.
    EXPECT_EQ(16u, HeaderOf("slice_p_field_l0_16").num_ref_idx_l0_active_minus1);
}

TEST(H264SliceHeader, AnUnknownPictureParameterSetFailsByLevel)
{
    // Level 0 reports the missing set by a failed parse, level 1 by throwing.
    const SmCraftedParse quiet = ParseCase("slice_unknown_pps", 0);
    EXPECT_FALSE(quiet.last.parsed);
    EXPECT_EQ(OutOfRange("Attempt to set a PPS active that doesnt exists. Either the read value is bad or a PPS has "
                         "been lost"),
              ErrorOfCase("slice_unknown_pps", 1));
}

// Reordering commands, marking operations and prediction weights are read only to get past them.
// The slice_qp_delta comes after these tables, so its distinct values, 6, -7 and 9, show whether
// each table was left at the right bit.
TEST(H264SliceHeader, ReadsOverTheTablesItDoesNotKeep)
{
    // What follows each table is read in step.
    const SmH264SliceHeader reordered = HeaderOf("slice_b_reordering");
    EXPECT_TRUE(reordered.ref_pic_list_reordering_flag_l0);
    EXPECT_FALSE(reordered.ref_pic_list_reordering_flag_l1);
    EXPECT_TRUE(reordered.direct_spatial_mv_pred_flag);
    EXPECT_EQ(6, reordered.slice_qp_delta);
    EXPECT_EQ(-7, HeaderOf("slice_adaptive_marking").slice_qp_delta);
    const SmH264SliceHeader weighted = HeaderOf("slice_weighted");
    EXPECT_EQ(9, weighted.slice_qp_delta);
    EXPECT_EQ(1, weighted.slice_alpha_c0_offset_div2);
    EXPECT_EQ(-2, weighted.slice_beta_offset_div2);
}

TEST(H264SliceHeader, DeblockingOffsetsAndSliceGroupCycles)
{
    const SmH264SliceHeader without = HeaderOf("slice_without_deblocking_offsets");
    // An idc of 1 turns the filter off and no offsets are coded, so they stay 0 and the group
    // cycle follows at once. Reading them anyway would spoil the 11.
    EXPECT_EQ(1u, without.disable_deblocking_filter_idc);
    EXPECT_EQ(0, without.slice_alpha_c0_offset_div2);
    EXPECT_EQ(11u, without.slice_group_change_cycle);
    const SmH264SliceHeader with = HeaderOf("slice_with_deblocking_offsets");
    EXPECT_EQ(3, with.slice_alpha_c0_offset_div2);
    EXPECT_EQ(-4, with.slice_beta_offset_div2);
    EXPECT_EQ(12u, with.slice_group_change_cycle);
    // A change rate of 2^32 map units: one cycle, a zero-bit cycle number.
    const SmCraftedParse wrapped = ParseCase("slice_change_rate_wraps");
    EXPECT_TRUE(wrapped.last.parsed);
    EXPECT_EQ(0u, LastUnit<Slice>(wrapped).GetSliceHeader().slice_group_change_cycle);
    EXPECT_EQ(5, LastUnit<Slice>(wrapped).GetSliceHeader().slice_qp_delta);
}

TEST(H264SliceHeader, ReadsDataPartitions)
{
    // Partition A has the slice header with the slice id behind it, so the id also checks the
    // header's length. B and C start with the id, which ties them to their A.
    const auto a = LastUnit<CmParsedVideoStreamUnitH264SliceDataPartitionA>(ParseCase("partition_a"));
    EXPECT_EQ(11u, a.GetSliceId());
    EXPECT_EQ(1u, a.GetSliceHeader().frame_num);
    const auto b = LastUnit<CmParsedVideoStreamUnitH264SliceDataPartitionB>(ParseCase("partition_b_redundant"));
    EXPECT_EQ(12u, b.GetSliceId());
    // Coded only when the picture set announces redundant pictures, so this value depends on the
    // set that comes first in the case.
    EXPECT_EQ(2u, b.GetRedundantPicCnt());
    const auto c = LastUnit<CmParsedVideoStreamUnitH264SliceDataPartitionC>(ParseCase("partition_c"));
    EXPECT_EQ(13u, c.GetSliceId());
    EXPECT_EQ(0u, c.GetRedundantPicCnt());
}
