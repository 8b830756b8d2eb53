/*
 * Carries the syntax elements of one picture parameter set between the code that fills it, the
 * code that reads it and its text form. The setters store what they are given, with no range
 * checks and no effect on other fields, so whoever fills an object must keep flags, counts and
 * lists in agreement. Dump relies on that agreement to choose the lists it writes, and Load uses
 * the same flags and counts to know how many entries to read back.
 */
#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/H264ScalingList.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NmMediaProcessing
{
// A picture parameter set (nal_unit_type 8). Copies are whole: the parameter-set store keeps them.
// pic_parameter_set_id 1000 marks one never received.
class CmParsedVideoStreamUnitH264PictureParameterSet : public CmParsedVideoStreamUnitH264
{
public:
    uint32_t GetPicParameterSetId() const { return m_pic_parameter_set_id; }
    void SetPicParameterSetId(uint32_t value) { m_pic_parameter_set_id = value; }
    uint32_t GetSeqParameterSetId() const { return m_seq_parameter_set_id; }
    void SetSeqParameterSetId(uint32_t value) { m_seq_parameter_set_id = value; }
    bool GetEntropyCodingModeFlag() const { return m_entropy_coding_mode_flag; }
    void SetEntropyCodingModeFlag(bool value) { m_entropy_coding_mode_flag = value; }
    bool GetPicOrderPresentFlag() const { return m_pic_order_present_flag; }
    void SetPicOrderPresentFlag(bool value) { m_pic_order_present_flag = value; }
    uint32_t GetNumSliceGroupsMinus1() const { return m_num_slice_groups_minus1; }
    // Coded as the count less one: 0 means a single slice group, for which no slice-group list is
    // dumped or loaded.
    void SetNumSliceGroupsMinus1(uint32_t value) { m_num_slice_groups_minus1 = value; }
    uint32_t GetSliceGroupMapType() const { return m_slice_group_map_type; }
    void SetSliceGroupMapType(uint32_t value) { m_slice_group_map_type = value; }
    // The list getters return references to the members: they last as long as this object, and a
    // later setter or Load changes what they show.
    const std::vector<uint32_t>& GetRunLengthMinus1() const { return m_run_length_minus1; }
    // Taken by value and moved in, so a caller that passes a temporary or uses std::move avoids
    // copying the entries. The other list setters work the same way.
    void SetRunLengthMinus1(std::vector<uint32_t> value) { m_run_length_minus1 = std::move(value); }
    const std::vector<uint32_t>& GetTopLeft() const { return m_top_left; }
    void SetTopLeft(std::vector<uint32_t> value) { m_top_left = std::move(value); }
    const std::vector<uint32_t>& GetBottomRight() const { return m_bottom_right; }
    void SetBottomRight(std::vector<uint32_t> value) { m_bottom_right = std::move(value); }
    bool GetSliceGroupChangeDirectionFlag() const { return m_slice_group_change_direction_flag; }
    void SetSliceGroupChangeDirectionFlag(bool value) { m_slice_group_change_direction_flag = value; }
    uint32_t GetSliceGroupChangeRateMinus1() const { return m_slice_group_change_rate_minus1; }
    void SetSliceGroupChangeRateMinus1(uint32_t value) { m_slice_group_change_rate_minus1 = value; }
    uint32_t GetPicSizeInMapUnitsMinus1() const { return m_pic_size_in_map_units_minus1; }
    void SetPicSizeInMapUnitsMinus1(uint32_t value) { m_pic_size_in_map_units_minus1 = value; }
    const std::vector<uint32_t>& GetSliceGroupId() const { return m_slice_group_id; }
    void SetSliceGroupId(std::vector<uint32_t> value) { m_slice_group_id = std::move(value); }
    uint32_t GetNumRefIdxL0ActiveMinus1() const { return m_num_ref_idx_l0_active_minus1; }
    void SetNumRefIdxL0ActiveMinus1(uint32_t value) { m_num_ref_idx_l0_active_minus1 = value; }
    uint32_t GetNumRefIdxL1ActiveMinus1() const { return m_num_ref_idx_l1_active_minus1; }
    void SetNumRefIdxL1ActiveMinus1(uint32_t value) { m_num_ref_idx_l1_active_minus1 = value; }
    bool GetWeightedPredFlag() const { return m_weighted_pred_flag; }
    void SetWeightedPredFlag(bool value) { m_weighted_pred_flag = value; }
    uint32_t GetWeightedBipredIdc() const { return m_weighted_bipred_idc; }
    void SetWeightedBipredIdc(uint32_t value) { m_weighted_bipred_idc = value; }
    int32_t GetPicInitQpMinus26() const { return m_pic_init_qp_minus26; }
    void SetPicInitQpMinus26(int32_t value) { m_pic_init_qp_minus26 = value; }
    int32_t GetPicInitQsMinus26() const { return m_pic_init_qs_minus26; }
    void SetPicInitQsMinus26(int32_t value) { m_pic_init_qs_minus26 = value; }
    int32_t GetChromaQpIndexOffset() const { return m_chroma_qp_index_offset; }
    void SetChromaQpIndexOffset(int32_t value) { m_chroma_qp_index_offset = value; }
    bool GetDeblockingFilterControlPresentFlag() const { return m_deblocking_filter_control_present_flag; }
    void SetDeblockingFilterControlPresentFlag(bool value) { m_deblocking_filter_control_present_flag = value; }
    bool GetConstrainedIntraPredFlag() const { return m_constrained_intra_pred_flag; }
    void SetConstrainedIntraPredFlag(bool value) { m_constrained_intra_pred_flag = value; }
    bool GetRedundantPicCntPresentFlag() const { return m_redundant_pic_cnt_present_flag; }
    void SetRedundantPicCntPresentFlag(bool value) { m_redundant_pic_cnt_present_flag = value; }
    bool GetTransform8x8ModeFlag() const { return m_transform_8x8_mode_flag; }
    void SetTransform8x8ModeFlag(bool value) { m_transform_8x8_mode_flag = value; }
    bool GetPicScalingMatrixPresentFlag() const { return m_pic_scaling_matrix_present_flag; }
    void SetPicScalingMatrixPresentFlag(bool value) { m_pic_scaling_matrix_present_flag = value; }
    const std::vector<bool>& GetPicScalingListPresentFlag() const { return m_pic_scaling_list_present_flag; }
    // The first six flags are for the 4x4 lists, the rest for the 8x8 lists. Setting them does not
    // resize the lists.
    void SetPicScalingListPresentFlag(std::vector<bool> value) { m_pic_scaling_list_present_flag = std::move(value); }
    int32_t GetSecondChromaQpIndexOffset() const { return m_second_chroma_qp_index_offset; }
    void SetSecondChromaQpIndexOffset(int32_t value) { m_second_chroma_qp_index_offset = value; }

    // Six 4x4 lists, and two 8x8 lists (six for a sequence with chroma_format_idc 3), when
    // pic_scaling_matrix_present_flag is set; empty otherwise.
    const std::vector<CmH264ScalingList4x4>& GetScalingLists4x4() const { return m_scalingLists4x4; }
    // Must hold an entry at the index of each set flag among the first six, because Dump looks it
    // up with at().
    void SetScalingLists4x4(std::vector<CmH264ScalingList4x4> value) { m_scalingLists4x4 = std::move(value); }
    const std::vector<CmH264ScalingList8x8>& GetScalingLists8x8() const { return m_scalingLists8x8; }
    // List j goes with flag 6 + j.
    void SetScalingLists8x8(std::vector<CmH264ScalingList8x8> value) { m_scalingLists8x8 = std::move(value); }

    // The scalar fields back to their first values; the lists and the unit header stay.
    void Reset() override;
    // Compares the lists as well, even those the current map type or flags leave unused, so
    // leftovers there make two sets differ.
    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    // The slice-group lists are written for their own map type only, and read back sized by
    // num_slice_groups_minus1 (slice_group_id by pic_size_in_map_units_minus1).
    void Dump(std::ostream& out) const override;
    // Replaces the lists but leaves the unit header alone. Check the stream afterwards to learn
    // whether the load succeeded.
    void Load(std::istream& in) override;

protected:
    // The first values of both ids lie outside what the standard allows, 0 to 255 here and 0 to 31
    // for the sequence, so they cannot be mistaken for received ids.
    uint32_t m_pic_parameter_set_id = 1000;
    uint32_t m_seq_parameter_set_id = 9999;
    // False selects CAVLC, true CABAC.
    bool m_entropy_coding_mode_flag = false;
    bool m_pic_order_present_flag = false;
    uint32_t m_num_slice_groups_minus1 = 0;
    // Has a meaning only with more than one slice group.
    uint32_t m_slice_group_map_type = 0;
    // For map type 0: one entry per slice group, each a run of map units less one.
    std::vector<uint32_t> m_run_length_minus1{};
    // For map type 2: entry i here and in m_bottom_right are the corners of one rectangle, given
    // as map unit addresses. There is one rectangle fewer than there are slice groups.
    std::vector<uint32_t> m_top_left{};
    std::vector<uint32_t> m_bottom_right{};
    bool m_slice_group_change_direction_flag = false;
    uint32_t m_slice_group_change_rate_minus1 = 0;
    uint32_t m_pic_size_in_map_units_minus1 = 0;
    // For map type 6: the slice group of each map unit, m_pic_size_in_map_units_minus1 + 1 entries
    // in all.
    std::vector<uint32_t> m_slice_group_id{};
    // This and the next field are defaults that a slice header may override; 0 means one active
    // reference.
    uint32_t m_num_ref_idx_l0_active_minus1 = 0;
    uint32_t m_num_ref_idx_l1_active_minus1 = 0;
    bool m_weighted_pred_flag = false;
    // For B slices: 0 default, 1 explicit, 2 implicit weighting.
    uint32_t m_weighted_bipred_idc = 0;
    // Signed distance from 26: -6 stands for a starting quantiser of 20.
    int32_t m_pic_init_qp_minus26 = 0;
    int32_t m_pic_init_qs_minus26 = 0;
    // Applies to Cb, and to Cr as well unless the set carries a second offset.
    int32_t m_chroma_qp_index_offset = 0;
    bool m_deblocking_filter_control_present_flag = false;
    bool m_constrained_intra_pred_flag = false;
    bool m_redundant_pic_cnt_present_flag = false;
    bool m_transform_8x8_mode_flag = false;
    bool m_pic_scaling_matrix_present_flag = false;
    // Holds 6, 8 or 12 flags after a complete load with a scaling matrix. As a std::vector<bool>
    // it packs its bits, so no plain bool reference or pointer to an element can be taken.
    std::vector<bool> m_pic_scaling_list_present_flag{};
    // The offset for Cr. It starts at 0 and does not follow m_chroma_qp_index_offset when that is
    // set.
    int32_t m_second_chroma_qp_index_offset = 0;
    std::vector<CmH264ScalingList4x4> m_scalingLists4x4;
    std::vector<CmH264ScalingList8x8> m_scalingLists8x8;
};
} // namespace NmMediaProcessing
