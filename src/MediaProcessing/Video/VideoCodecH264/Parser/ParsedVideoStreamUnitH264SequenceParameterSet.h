#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/H264ScalingList.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VUIParameters.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace NmMediaProcessing
{
// A sequence parameter set (nal_unit_type 7), with the picture size derived from it. Copies are
// whole: the parameter-set store keeps them. seq_parameter_set_id 1000 marks one never received.
class CmParsedVideoStreamUnitH264SequenceParameterSet : public CmParsedVideoStreamUnitH264
{
public:
    // Twelve flags where chroma_format_idc is 3, eight otherwise.
    static constexpr size_t MaxScalingLists = 12;

    uint32_t GetProfileIdc() const { return m_profile_idc; }
    void SetProfileIdc(uint32_t value) { m_profile_idc = value; }
    bool GetConstraintSet0Flag() const { return m_constraint_set0_flag; }
    void SetConstraintSet0Flag(bool value) { m_constraint_set0_flag = value; }
    bool GetConstraintSet1Flag() const { return m_constraint_set1_flag; }
    void SetConstraintSet1Flag(bool value) { m_constraint_set1_flag = value; }
    bool GetConstraintSet2Flag() const { return m_constraint_set2_flag; }
    void SetConstraintSet2Flag(bool value) { m_constraint_set2_flag = value; }
    bool GetConstraintSet3Flag() const { return m_constraint_set3_flag; }
    void SetConstraintSet3Flag(bool value) { m_constraint_set3_flag = value; }
    uint32_t GetReservedZero4bits() const { return m_reserved_zero_4bits; }
    void SetReservedZero4bits(uint32_t value) { m_reserved_zero_4bits = value; }
    uint32_t GetLevelIdc() const { return m_level_idc; }
    void SetLevelIdc(uint32_t value) { m_level_idc = value; }
    uint32_t GetSeqParameterSetId() const { return m_seq_parameter_set_id; }
    void SetSeqParameterSetId(uint32_t value) { m_seq_parameter_set_id = value; }
    uint32_t GetChromaFormatIdc() const { return m_chroma_format_idc; }
    void SetChromaFormatIdc(uint32_t value) { m_chroma_format_idc = value; }
    bool GetSeparateColourPlaneFlag() const { return m_separate_colour_plane_flag; }
    void SetSeparateColourPlaneFlag(bool value) { m_separate_colour_plane_flag = value; }
    uint32_t GetBitDepthLumaMinus8() const { return m_bit_depth_luma_minus8; }
    void SetBitDepthLumaMinus8(uint32_t value) { m_bit_depth_luma_minus8 = value; }
    uint32_t GetBitDepthChromaMinus8() const { return m_bit_depth_chroma_minus8; }
    void SetBitDepthChromaMinus8(uint32_t value) { m_bit_depth_chroma_minus8 = value; }
    bool GetQpprimeYZeroTransformBypassFlag() const { return m_qpprime_y_zero_transform_bypass_flag; }
    void SetQpprimeYZeroTransformBypassFlag(bool value) { m_qpprime_y_zero_transform_bypass_flag = value; }
    bool GetSeqScalingMatrixPresentFlag() const { return m_seq_scaling_matrix_present_flag; }
    void SetSeqScalingMatrixPresentFlag(bool value) { m_seq_scaling_matrix_present_flag = value; }
    uint32_t GetLog2MaxFrameNumMinus4() const { return m_log2_max_frame_num_minus4; }
    void SetLog2MaxFrameNumMinus4(uint32_t value) { m_log2_max_frame_num_minus4 = value; }
    uint32_t GetPicOrderCntType() const { return m_pic_order_cnt_type; }
    void SetPicOrderCntType(uint32_t value) { m_pic_order_cnt_type = value; }
    uint32_t GetLog2MaxPicOrderCntLsbMinus4() const { return m_log2_max_pic_order_cnt_lsb_minus4; }
    void SetLog2MaxPicOrderCntLsbMinus4(uint32_t value) { m_log2_max_pic_order_cnt_lsb_minus4 = value; }
    bool GetDeltaPicOrderAlwaysZeroFlag() const { return m_delta_pic_order_always_zero_flag; }
    void SetDeltaPicOrderAlwaysZeroFlag(bool value) { m_delta_pic_order_always_zero_flag = value; }
    int32_t GetOffsetForNonRefPic() const { return m_offset_for_non_ref_pic; }
    void SetOffsetForNonRefPic(int32_t value) { m_offset_for_non_ref_pic = value; }
    int32_t GetOffsetForTopToBottomField() const { return m_offset_for_top_to_bottom_field; }
    void SetOffsetForTopToBottomField(int32_t value) { m_offset_for_top_to_bottom_field = value; }
    uint32_t GetNumRefFramesInPicOrderCntCycle() const { return m_num_ref_frames_in_pic_order_cnt_cycle; }
    void SetNumRefFramesInPicOrderCntCycle(uint32_t value) { m_num_ref_frames_in_pic_order_cnt_cycle = value; }
    const std::vector<int32_t>& GetOffsetForRefFrame() const { return m_offset_for_ref_frame; }
    void SetOffsetForRefFrame(std::vector<int32_t> value) { m_offset_for_ref_frame = std::move(value); }
    uint32_t GetNumRefFrames() const { return m_num_ref_frames; }
    void SetNumRefFrames(uint32_t value) { m_num_ref_frames = value; }
    bool GetGapsInFrameNumValueAllowedFlag() const { return m_gaps_in_frame_num_value_allowed_flag; }
    void SetGapsInFrameNumValueAllowedFlag(bool value) { m_gaps_in_frame_num_value_allowed_flag = value; }
    uint32_t GetPicWidthInMbsMinus1() const { return m_pic_width_in_mbs_minus1; }
    void SetPicWidthInMbsMinus1(uint32_t value) { m_pic_width_in_mbs_minus1 = value; }
    uint32_t GetPicHeightInMapUnitsMinus1() const { return m_pic_height_in_map_units_minus1; }
    void SetPicHeightInMapUnitsMinus1(uint32_t value) { m_pic_height_in_map_units_minus1 = value; }
    bool GetFrameMbsOnlyFlag() const { return m_frame_mbs_only_flag; }
    void SetFrameMbsOnlyFlag(bool value) { m_frame_mbs_only_flag = value; }
    bool GetMbAdaptiveFrameFieldFlag() const { return m_mb_adaptive_frame_field_flag; }
    void SetMbAdaptiveFrameFieldFlag(bool value) { m_mb_adaptive_frame_field_flag = value; }
    bool GetDirect8x8InferenceFlag() const { return m_direct_8x8_inference_flag; }
    void SetDirect8x8InferenceFlag(bool value) { m_direct_8x8_inference_flag = value; }
    bool GetFrameCroppingFlag() const { return m_frame_cropping_flag; }
    void SetFrameCroppingFlag(bool value) { m_frame_cropping_flag = value; }
    uint32_t GetFrameCropLeftOffset() const { return m_frame_crop_left_offset; }
    void SetFrameCropLeftOffset(uint32_t value) { m_frame_crop_left_offset = value; }
    uint32_t GetFrameCropRightOffset() const { return m_frame_crop_right_offset; }
    void SetFrameCropRightOffset(uint32_t value) { m_frame_crop_right_offset = value; }
    uint32_t GetFrameCropTopOffset() const { return m_frame_crop_top_offset; }
    void SetFrameCropTopOffset(uint32_t value) { m_frame_crop_top_offset = value; }
    uint32_t GetFrameCropBottomOffset() const { return m_frame_crop_bottom_offset; }
    void SetFrameCropBottomOffset(uint32_t value) { m_frame_crop_bottom_offset = value; }
    bool GetVuiParametersPresentFlag() const { return m_vui_parameters_present_flag; }
    void SetVuiParametersPresentFlag(bool value) { m_vui_parameters_present_flag = value; }

    const std::array<bool, MaxScalingLists>& GetSeqScalingListPresentFlag() const
    {
        return m_seq_scaling_list_present_flag;
    }
    void SetSeqScalingListPresentFlag(size_t index, bool value) { m_seq_scaling_list_present_flag.at(index) = value; }
    // Six 4x4 lists, and two 8x8 lists (six where chroma_format_idc is 3), when
    // seq_scaling_matrix_present_flag is set; empty otherwise.
    const std::vector<CmH264ScalingList4x4>& GetScalingLists4x4() const { return m_scalingLists4x4; }
    void SetScalingLists4x4(std::vector<CmH264ScalingList4x4> value) { m_scalingLists4x4 = std::move(value); }
    const std::vector<CmH264ScalingList8x8>& GetScalingLists8x8() const { return m_scalingLists8x8; }
    void SetScalingLists8x8(std::vector<CmH264ScalingList8x8> value) { m_scalingLists8x8 = std::move(value); }
    const SmH264VUIParameters& GetVUI() const { return m_vui; }
    void SetVUI(SmH264VUIParameters value) { m_vui = std::move(value); }

    // Derived after parsing; 0 until then. The size is the cropped picture in luma samples.
    uint32_t GetPicSizeInMapUnits() const { return m_picSizeInMapUnits; }
    void SetPicSizeInMapUnits(uint32_t value) { m_picSizeInMapUnits = value; }
    uint32_t GetWidth() const { return m_width; }
    void SetWidth(uint32_t value) { m_width = value; }
    uint32_t GetHeight() const { return m_height; }
    void SetHeight(uint32_t value) { m_height = value; }

    // The scalar fields and the derived size back to their first values; the lists, the VUI and
    // the unit header stay.
    void Reset() override;
    // The derived size takes no part.
    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    // The derived size is not written; Load leaves it as it was.
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;

protected:
    uint32_t m_profile_idc = 0;
    bool m_constraint_set0_flag = false;
    bool m_constraint_set1_flag = false;
    bool m_constraint_set2_flag = false;
    bool m_constraint_set3_flag = false;
    uint32_t m_reserved_zero_4bits = 0;
    uint32_t m_level_idc = 0;
    uint32_t m_seq_parameter_set_id = 1000;
    uint32_t m_chroma_format_idc = 1;
    bool m_separate_colour_plane_flag = false;
    uint32_t m_bit_depth_luma_minus8 = 0;
    uint32_t m_bit_depth_chroma_minus8 = 0;
    bool m_qpprime_y_zero_transform_bypass_flag = false;
    bool m_seq_scaling_matrix_present_flag = false;
    uint32_t m_log2_max_frame_num_minus4 = 0;
    uint32_t m_pic_order_cnt_type = 0;
    uint32_t m_log2_max_pic_order_cnt_lsb_minus4 = 0;
    bool m_delta_pic_order_always_zero_flag = false;
    int32_t m_offset_for_non_ref_pic = 0;
    int32_t m_offset_for_top_to_bottom_field = 0;
    uint32_t m_num_ref_frames_in_pic_order_cnt_cycle = 0;
    std::vector<int32_t> m_offset_for_ref_frame{};
    uint32_t m_num_ref_frames = 0;
    bool m_gaps_in_frame_num_value_allowed_flag = false;
    uint32_t m_pic_width_in_mbs_minus1 = 0;
    uint32_t m_pic_height_in_map_units_minus1 = 0;
    bool m_frame_mbs_only_flag = false;
    bool m_mb_adaptive_frame_field_flag = false;
    bool m_direct_8x8_inference_flag = false;
    bool m_frame_cropping_flag = false;
    uint32_t m_frame_crop_left_offset = 0;
    uint32_t m_frame_crop_right_offset = 0;
    uint32_t m_frame_crop_top_offset = 0;
    uint32_t m_frame_crop_bottom_offset = 0;
    bool m_vui_parameters_present_flag = false;
    std::array<bool, MaxScalingLists> m_seq_scaling_list_present_flag{};
    std::vector<CmH264ScalingList4x4> m_scalingLists4x4;
    std::vector<CmH264ScalingList8x8> m_scalingLists8x8;
    SmH264VUIParameters m_vui;
    uint32_t m_picSizeInMapUnits = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};
} // namespace NmMediaProcessing
