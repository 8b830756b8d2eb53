// Slice headers and slice data partitions.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"

namespace NmMediaProcessing
{
namespace
{
// nal_unit_type of a slice of an IDR picture.
constexpr uint32_t IdrSlice = 5;

// slice_type and slice_type + 5 (all slices of the picture of that type) name one kind.
bool IsP(uint32_t sliceType)
{
    return sliceType % 5 == 0;
}
bool IsB(uint32_t sliceType)
{
    return sliceType % 5 == 1;
}
bool IsI(uint32_t sliceType)
{
    return sliceType % 5 == 2;
}
bool IsSP(uint32_t sliceType)
{
    return sliceType % 5 == 3;
}
bool IsSI(uint32_t sliceType)
{
    return sliceType % 5 == 4;
}

// Picture structures of the parse result.
constexpr uint32_t FrameOfFrameOnlySequence = 2;
// A frame slice in a sequence that also allows fields, as opposed to the value above.
constexpr uint32_t Frame = 3;
constexpr uint32_t TopField = 4;
constexpr uint32_t BottomField = 5;
} // namespace

// Relies on m_nal_unit_type and m_nal_ref_idc being set from the NAL header already, as both
// decide which elements are present. Most other conditions come from the parameter sets that the
// slice activates. Elements that are not kept must still be read to reach those behind them. The
// intra flag and picture structure go into the result as soon as they are known, so they can be
// set even when a later element fails.
bool CmVideoParserH264Implementation::ParseSliceHeader(SmH264SliceHeader& h, SmH264VideoParserResult& result)
{
    const auto fail = [&result]
    {
        result.isValid = false;
        return false;
    };
    h.first_mb_in_slice = m_reader.ReadUE();
    h.slice_type = m_reader.ReadUE();
    if (ChecksRanges() && h.slice_type > 9)
        return fail();
    // Types 2 and 7 both count as I, since 7 % 5 = 2. The answer covers this slice only, not the
    // rest of its picture.
    result.isIntra = IsI(h.slice_type) || IsSI(h.slice_type);
    h.pic_parameter_set_id = m_reader.ReadUE();
    if (ChecksRanges() && h.pic_parameter_set_id > 255)
        return fail();
    // Must come before the two getters below, because the sets they return govern the rest of the
    // header. On failure the result is marked invalid by ParseVideoUnit, which does so for any
    // false.
    if (!m_state.SetActivePPS(h.pic_parameter_set_id, m_nal_unit_type))
        return false;
    const CmParsedVideoStreamUnitH264SequenceParameterSet& sps = m_state.GetActiveSPS();
    const CmParsedVideoStreamUnitH264PictureParameterSet& pps = m_state.GetActivePPS();

    // The length is stored minus 4, so a stored 0 means 4 bits and 12 means 16.
    h.frame_num = m_reader.ReadBits(sps.GetLog2MaxFrameNumMinus4() + 4);
    // Frame-only sequences do not send field_pic_flag, so it must not be read for them.
    if (sps.GetFrameMbsOnlyFlag())
        result.pictureStructure = FrameOfFrameOnlySequence;
    else
    {
        h.field_pic_flag = m_reader.ReadBit();
        result.pictureStructure = Frame;
        if (h.field_pic_flag)
        {
            h.bottom_field_flag = m_reader.ReadBit();
            result.pictureStructure = h.bottom_field_flag ? BottomField : TopField;
        }
    }
    if (m_nal_unit_type == IdrSlice)
    {
        h.idr_pic_id = m_reader.ReadUE();
        if (ChecksRanges() && h.idr_pic_id > 65535)
            return fail();
    }
    if (sps.GetPicOrderCntType() == 0)
    {
        h.pic_order_cnt_lsb = m_reader.ReadBits(sps.GetLog2MaxPicOrderCntLsbMinus4() + 4);
        // Only a frame needs the distance to its bottom field; a field slice carries its own order
        // count.
        if (pps.GetPicOrderPresentFlag() && !h.field_pic_flag)
            h.delta_pic_order_cnt_bottom = m_reader.ReadSE();
    }
    if (sps.GetPicOrderCntType() == 1 && !sps.GetDeltaPicOrderAlwaysZeroFlag())
    {
        h.delta_pic_order_cnt[0] = m_reader.ReadSE();
        // The second difference is for the bottom field, so it exists only for frames.
        if (pps.GetPicOrderPresentFlag() && !h.field_pic_flag)
            h.delta_pic_order_cnt[1] = m_reader.ReadSE();
    }
    if (pps.GetRedundantPicCntPresentFlag())
        h.redundant_pic_cnt = m_reader.ReadUE();
    if (IsB(h.slice_type))
        h.direct_spatial_mv_pred_flag = m_reader.ReadBit();
    if (IsP(h.slice_type) || IsSP(h.slice_type) || IsB(h.slice_type))
    {
        // Without the override, the counts from the picture parameter set apply.
        // ParsePredWeightTable uses this flag to choose between the two sources.
        h.num_ref_idx_active_override_flag = m_reader.ReadBit();
        if (h.num_ref_idx_active_override_flag)
        {
            // A field refers to fields, of which there are twice as many.
            const uint32_t limit = h.field_pic_flag ? 31 : 15;
            h.num_ref_idx_l0_active_minus1 = m_reader.ReadUE();
            if (ChecksRanges() && h.num_ref_idx_l0_active_minus1 > limit)
                return fail();
            if (IsB(h.slice_type))
            {
                h.num_ref_idx_l1_active_minus1 = m_reader.ReadUE();
                if (ChecksRanges() && h.num_ref_idx_l1_active_minus1 > limit)
                    return fail();
            }
        }
    }

    // The reordering commands are read over; only the flags are kept.
    const auto skipReordering = [this]
    {
        while (true)
        {
            // The list has no count and ends at idc 3. Each command from 0 to 2 is followed by
            // exactly one value.
            const uint32_t idc = m_reader.ReadUE();
            if (idc == 3)
                return;
            if (idc <= 2)
                m_reader.ReadUE(); // abs_diff_pic_num_minus1 or long_term_pic_num
        }
    };
    // P, SP and B slices use list 0, while list 1 below exists for B slices alone.
    if (!IsI(h.slice_type) && !IsSI(h.slice_type))
    {
        h.ref_pic_list_reordering_flag_l0 = m_reader.ReadBit();
        if (h.ref_pic_list_reordering_flag_l0)
            skipReordering();
    }
    if (IsB(h.slice_type))
    {
        h.ref_pic_list_reordering_flag_l1 = m_reader.ReadBit();
        if (h.ref_pic_list_reordering_flag_l1)
            skipReordering();
    }

    // For B slices only idc 1 sends explicit weights. With idc 2 the weights are derived from
    // picture distances, so there is no table to read.
    if ((pps.GetWeightedPredFlag() && (IsP(h.slice_type) || IsSP(h.slice_type))) ||
        (pps.GetWeightedBipredIdc() == 1 && IsB(h.slice_type)))
    {
        if (!ParsePredWeightTable(h))
            return fail();
    }

    // Marking commands are present only in reference pictures, which have a nonzero nal_ref_idc.
    if (m_nal_ref_idc != 0)
    {
        if (m_nal_unit_type == IdrSlice)
        {
            m_reader.ReadBit(); // no_output_of_prior_pics_flag
            m_reader.ReadBit(); // long_term_reference_flag
        }
        else if (m_reader.ReadBit()) // adaptive_ref_pic_marking_mode_flag
        {
            while (true)
            {
                // The commands run until operation 0. The tests below are separate and ordered
                // because operation 3 takes two values, first the picture number difference and
                // then the long-term index. Operation 5 takes none.
                const uint32_t operation = m_reader.ReadUE();
                if (operation == 0)
                    break;
                if (operation == 1 || operation == 3)
                    m_reader.ReadUE(); // difference_of_pic_nums_minus1
                if (operation == 2)
                    m_reader.ReadUE(); // long_term_pic_num
                if (operation == 3 || operation == 6)
                    m_reader.ReadUE(); // long_term_frame_idx
                if (operation == 4)
                    m_reader.ReadUE(); // max_long_term_frame_idx_plus1
            }
        }
    }

    // The index picks a CABAC initialisation table for inter slices. Intra slices have no such
    // choice and do not send it.
    if (pps.GetEntropyCodingModeFlag() && !IsI(h.slice_type) && !IsSI(h.slice_type))
        h.cabac_init_idc = m_reader.ReadUE();
    h.slice_qp_delta = m_reader.ReadSE();
    if (IsSP(h.slice_type) || IsSI(h.slice_type))
    {
        if (IsSP(h.slice_type))
            h.sp_for_switch_flag = m_reader.ReadBit();
        h.slice_qs_delta = m_reader.ReadSE();
    }
    if (pps.GetDeblockingFilterControlPresentFlag())
    {
        h.disable_deblocking_filter_idc = m_reader.ReadUE();
        if (ChecksRanges() && h.disable_deblocking_filter_idc > 2)
            return fail();
        // Value 1 switches the filter off, and the two offsets are then not sent.
        if (h.disable_deblocking_filter_idc != 1)
        {
            h.slice_alpha_c0_offset_div2 = m_reader.ReadSE();
            if (ChecksRanges() && (h.slice_alpha_c0_offset_div2 < -6 || h.slice_alpha_c0_offset_div2 > 6))
                return fail();
            h.slice_beta_offset_div2 = m_reader.ReadSE();
            if (ChecksRanges() && (h.slice_beta_offset_div2 < -6 || h.slice_beta_offset_div2 > 6))
                return fail();
        }
    }
    const uint32_t mapType = pps.GetSliceGroupMapType();
    // Only map types 3 to 5 have slice groups that change shape from picture to picture, so only
    // they send a cycle.
    if (pps.GetNumSliceGroupsMinus1() > 0 && mapType >= 3 && mapType <= 5)
    {
        // In 64 bits: slice_group_change_rate_minus1 + 1 wraps to 0 in 32.
        const uint64_t changeRate = uint64_t{pps.GetSliceGroupChangeRateMinus1()} + 1;
        const uint64_t cycles = sps.GetPicSizeInMapUnits() / changeRate + 1;
        h.slice_group_change_cycle = m_reader.ReadBits(CmReaderUtility::CeilLog2(cycles));
    }
    return true;
}

// Reads past the weights without storing any, to bring the reader to the elements that follow in
// the header. The slice type, override flag and active counts in h must be filled in before the
// call.
bool CmVideoParserH264Implementation::ParsePredWeightTable(const SmH264SliceHeader& h)
{
    const CmParsedVideoStreamUnitH264SequenceParameterSet& sps = m_state.GetActiveSPS();
    const CmParsedVideoStreamUnitH264PictureParameterSet& pps = m_state.GetActivePPS();
    const bool hasChroma = sps.GetChromaFormatIdc() != 0;
    m_reader.ReadUE(); // luma_log2_weight_denom
    if (hasChroma)
        m_reader.ReadUE(); // chroma_log2_weight_denom
    const auto skipList = [&](uint32_t activeMinus1)
    {
        // The 64-bit counter lets the loop end even for the largest 32-bit activeMinus1, where a
        // 32-bit one would wrap and always pass the test.
        for (uint64_t i = 0; i <= activeMinus1; ++i)
        {
            if (m_reader.ReadBit()) // luma_weight_flag: weight and offset
            {
                m_reader.ReadSE();
                m_reader.ReadSE();
            }
            if (hasChroma && m_reader.ReadBit()) // chroma_weight_flag: both components
            {
                // A weight and an offset for each of the two chroma components make four values.
                for (int j = 0; j < 4; ++j)
                    m_reader.ReadSE();
            }
        }
    };
    skipList(h.num_ref_idx_active_override_flag ? h.num_ref_idx_l0_active_minus1 : pps.GetNumRefIdxL0ActiveMinus1());
    if (IsB(h.slice_type))
        skipList(h.num_ref_idx_active_override_flag ? h.num_ref_idx_l1_active_minus1
                                                    : pps.GetNumRefIdxL1ActiveMinus1());
    return true;
}

// Partition A holds the complete slice header, with slice_id directly after it. The slice data
// behind the id is not read.
bool CmVideoParserH264Implementation::ParseSliceDataPartitionA(
    CmParsedVideoStreamUnitH264SliceDataPartitionA& partition, SmH264VideoParserResult& result)
{
    if (!ParseSliceHeader(partition.GetSliceHeader(), result))
        return false;
    partition.SetSliceId(m_reader.ReadUE());
    return true;
}

// Partitions B and C start alike and have no slice header, so the picture parameter set that is
// already active decides whether the count is present. When it is absent, redundantPicCnt is left
// as the caller set it.
void CmVideoParserH264Implementation::ParseSliceDataPartitionBC(uint32_t& sliceId, uint32_t& redundantPicCnt)
{
    sliceId = m_reader.ReadUE();
    if (m_state.GetActivePPS().GetRedundantPicCntPresentFlag())
        redundantPicCnt = m_reader.ReadUE();
}

bool CmVideoParserH264Implementation::ParseSliceDataPartitionB(
    CmParsedVideoStreamUnitH264SliceDataPartitionB& partition)
{
    uint32_t sliceId = 0;
    // Stays 0 when the active picture parameter set says that the count is not sent.
    uint32_t redundantPicCnt = 0;
    ParseSliceDataPartitionBC(sliceId, redundantPicCnt);
    partition.SetSliceId(sliceId);
    partition.SetRedundantPicCnt(redundantPicCnt);
    return true;
}

bool CmVideoParserH264Implementation::ParseSliceDataPartitionC(
    CmParsedVideoStreamUnitH264SliceDataPartitionC& partition)
{
    uint32_t sliceId = 0;
    uint32_t redundantPicCnt = 0;
    ParseSliceDataPartitionBC(sliceId, redundantPicCnt);
    partition.SetSliceId(sliceId);
    partition.SetRedundantPicCnt(redundantPicCnt);
    return true;
}
} // namespace NmMediaProcessing
