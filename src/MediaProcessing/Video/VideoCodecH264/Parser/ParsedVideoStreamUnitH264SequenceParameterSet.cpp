// The text form, comparison and reset of sequence parameter sets with their VUI and HRD sections.
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SequenceParameterSet.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

#include <tuple>

namespace NmMediaProcessing
{
using namespace NmUnitText;

namespace
{
constexpr uint32_t ChromaFormat444 = 3;
// The largest counts the parser takes with its range checks on.
constexpr uint64_t MaximumPicOrderCntCycle = 255;
constexpr uint64_t MaximumCpbCount = 32;

size_t ScalingListFlags(uint32_t chromaFormatIdc)
{
    return chromaFormatIdc == ChromaFormat444 ? 12 : 8;
}

auto Scalars(const SmH264VUIParameters& v)
{
    return std::tie(v.aspect_ratio_info_present_flag, v.aspect_ratio_idc, v.sar_width, v.sar_height,
                    v.overscan_info_present_flag, v.overscan_appropriate_flag, v.video_signal_type_present_flag,
                    v.video_format, v.video_full_range_flag, v.colour_description_present_flag, v.colour_primaries,
                    v.transfer_characteristics, v.matrix_coefficients, v.chroma_loc_info_present_flag,
                    v.chroma_sample_loc_type_top_field, v.chroma_sample_loc_type_bottom_field,
                    v.timing_info_present_flag, v.num_units_in_tick, v.time_scale, v.fixed_frame_rate_flag,
                    v.nal_hrd_parameters_present_flag, v.vcl_hrd_parameters_present_flag, v.low_delay_hrd_flag,
                    v.pic_struct_present_flag, v.bitstream_restriction_flag, v.motion_vectors_over_pic_boundaries_flag,
                    v.max_bytes_per_pic_denom, v.max_bits_per_mb_denom, v.log2_max_mv_length_horizontal,
                    v.log2_max_mv_length_vertical, v.num_reorder_frames, v.max_dec_frame_buffering);
}

// An HRD counts only where its present flag is set.
bool IsSameVUI(const SmH264VUIParameters& a, const SmH264VUIParameters& b)
{
    return Scalars(a) == Scalars(b) && (!a.nal_hrd_parameters_present_flag || a.nal_hrd == b.nal_hrd) &&
           (!a.vcl_hrd_parameters_present_flag || a.vcl_hrd == b.vcl_hrd);
}

template <class List> bool IsSameLists(const List& a, const List& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (!a[i].IsEqual(b[i]))
            return false;
    }
    return true;
}

void DumpHRD(std::ostream& out, const SmH264HRDParameters& hrd)
{
    WriteTitle(out, "========HRD=Parameters=Content================");
    WriteField(out, "m_cpb_cnt_minus1 ", hrd.cpb_cnt_minus1);
    WriteField(out, "m_bit_rate_scale ", hrd.bit_rate_scale);
    WriteField(out, "m_cpb_size_scale ", hrd.cpb_size_scale);
    WriteList(out, "m_bit_rate_value_minus1 ", hrd.bit_rate_value_minus1);
    WriteList(out, "m_cpb_size_value_minus1 ", hrd.cpb_size_value_minus1);
    WriteList(out, "m_cbr_flag ", hrd.cbr_flag);
    WriteField(out, "m_initial_cpb_removal_delay_length_minus1 ", hrd.initial_cpb_removal_delay_length_minus1);
    WriteField(out, "m_cpb_removal_delay_length_minus1 ", hrd.cpb_removal_delay_length_minus1);
    WriteField(out, "m_dpb_output_delay_length_minus1 ", hrd.dpb_output_delay_length_minus1);
    WriteField(out, "m_time_offset_length ", hrd.time_offset_length);
}

void LoadHRD(std::istream& in, SmH264HRDParameters& hrd)
{
    SkipWord(in);
    ReadField(in, hrd.cpb_cnt_minus1);
    ReadField(in, hrd.bit_rate_scale);
    ReadField(in, hrd.cpb_size_scale);
    const uint64_t count = uint64_t{hrd.cpb_cnt_minus1} + 1;
    ReadList(in, hrd.bit_rate_value_minus1, count, MaximumCpbCount);
    ReadList(in, hrd.cpb_size_value_minus1, count, MaximumCpbCount);
    ReadList(in, hrd.cbr_flag, count, MaximumCpbCount);
    ReadField(in, hrd.initial_cpb_removal_delay_length_minus1);
    ReadField(in, hrd.cpb_removal_delay_length_minus1);
    ReadField(in, hrd.dpb_output_delay_length_minus1);
    ReadField(in, hrd.time_offset_length);
}

void DumpVUI(std::ostream& out, const SmH264VUIParameters& v)
{
    WriteTitle(out, "========VUI=Content==========================");
    WriteField(out, "m_aspect_ratio_info_present_flag ", v.aspect_ratio_info_present_flag);
    WriteField(out, "m_aspect_ratio_idc ", v.aspect_ratio_idc);
    WriteField(out, "m_sar_width ", v.sar_width);
    WriteField(out, "m_sar_height ", v.sar_height);
    WriteField(out, "m_overscan_info_present_flag ", v.overscan_info_present_flag);
    WriteField(out, "m_overscan_appropriate_flag ", v.overscan_appropriate_flag);
    WriteField(out, "m_video_signal_type_present_flag ", v.video_signal_type_present_flag);
    WriteField(out, "m_video_format ", v.video_format);
    WriteField(out, "m_video_full_range_flag ", v.video_full_range_flag);
    WriteField(out, "m_colour_description_present_flag ", v.colour_description_present_flag);
    WriteField(out, "m_colour_primaries ", v.colour_primaries);
    WriteField(out, "m_transfer_characteristics ", v.transfer_characteristics);
    WriteField(out, "m_matrix_coefficients ", v.matrix_coefficients);
    WriteField(out, "m_chroma_loc_info_present_flag ", v.chroma_loc_info_present_flag);
    WriteField(out, "m_chroma_sample_loc_type_top_field ", v.chroma_sample_loc_type_top_field);
    WriteField(out, "m_chroma_sample_loc_type_bottom_field ", v.chroma_sample_loc_type_bottom_field);
    WriteField(out, "m_timing_info_present_flag ", v.timing_info_present_flag);
    WriteField(out, "m_num_units_in_tick ", v.num_units_in_tick);
    WriteField(out, "m_time_scale ", v.time_scale);
    WriteField(out, "m_fixed_frame_rate_flag ", v.fixed_frame_rate_flag);
    WriteField(out, "m_nal_hrd_parameters_present_flag ", v.nal_hrd_parameters_present_flag);
    WriteField(out, "m_vcl_hrd_parameters_present_flag ", v.vcl_hrd_parameters_present_flag);
    WriteField(out, "m_low_delay_hrd_flag ", v.low_delay_hrd_flag);
    WriteField(out, "m_pic_struct_present_flag ", v.pic_struct_present_flag);
    WriteField(out, "m_bitstream_restriction_flag ", v.bitstream_restriction_flag);
    WriteField(out, "m_motion_vectors_over_pic_boundaries_flag ", v.motion_vectors_over_pic_boundaries_flag);
    WriteField(out, "m_max_bytes_per_pic_denom ", v.max_bytes_per_pic_denom);
    WriteField(out, "m_max_bits_per_mb_denom ", v.max_bits_per_mb_denom);
    WriteField(out, "m_log2_max_mv_length_horizontal ", v.log2_max_mv_length_horizontal);
    WriteField(out, "m_log2_max_mv_length_vertical ", v.log2_max_mv_length_vertical);
    WriteField(out, "m_num_reorder_frames ", v.num_reorder_frames);
    WriteField(out, "m_max_dec_frame_buffering ", v.max_dec_frame_buffering);
    if (v.nal_hrd_parameters_present_flag)
        DumpHRD(out, v.nal_hrd);
    if (v.vcl_hrd_parameters_present_flag)
        DumpHRD(out, v.vcl_hrd);
}

void LoadVUI(std::istream& in, SmH264VUIParameters& v)
{
    SkipWord(in);
    ReadField(in, v.aspect_ratio_info_present_flag);
    ReadField(in, v.aspect_ratio_idc);
    ReadField(in, v.sar_width);
    ReadField(in, v.sar_height);
    ReadField(in, v.overscan_info_present_flag);
    ReadField(in, v.overscan_appropriate_flag);
    ReadField(in, v.video_signal_type_present_flag);
    ReadField(in, v.video_format);
    ReadField(in, v.video_full_range_flag);
    ReadField(in, v.colour_description_present_flag);
    ReadField(in, v.colour_primaries);
    ReadField(in, v.transfer_characteristics);
    ReadField(in, v.matrix_coefficients);
    ReadField(in, v.chroma_loc_info_present_flag);
    ReadField(in, v.chroma_sample_loc_type_top_field);
    ReadField(in, v.chroma_sample_loc_type_bottom_field);
    ReadField(in, v.timing_info_present_flag);
    ReadField(in, v.num_units_in_tick);
    ReadField(in, v.time_scale);
    ReadField(in, v.fixed_frame_rate_flag);
    ReadField(in, v.nal_hrd_parameters_present_flag);
    ReadField(in, v.vcl_hrd_parameters_present_flag);
    ReadField(in, v.low_delay_hrd_flag);
    ReadField(in, v.pic_struct_present_flag);
    ReadField(in, v.bitstream_restriction_flag);
    ReadField(in, v.motion_vectors_over_pic_boundaries_flag);
    ReadField(in, v.max_bytes_per_pic_denom);
    ReadField(in, v.max_bits_per_mb_denom);
    ReadField(in, v.log2_max_mv_length_horizontal);
    ReadField(in, v.log2_max_mv_length_vertical);
    ReadField(in, v.num_reorder_frames);
    ReadField(in, v.max_dec_frame_buffering);
    v.nal_hrd = SmH264HRDParameters();
    v.vcl_hrd = SmH264HRDParameters();
    if (v.nal_hrd_parameters_present_flag)
        LoadHRD(in, v.nal_hrd);
    if (v.vcl_hrd_parameters_present_flag)
        LoadHRD(in, v.vcl_hrd);
}
} // namespace

void CmParsedVideoStreamUnitH264SequenceParameterSet::Reset()
{
    const CmParsedVideoStreamUnitH264SequenceParameterSet fresh;
    m_profile_idc = fresh.m_profile_idc;
    m_constraint_set0_flag = fresh.m_constraint_set0_flag;
    m_constraint_set1_flag = fresh.m_constraint_set1_flag;
    m_constraint_set2_flag = fresh.m_constraint_set2_flag;
    m_constraint_set3_flag = fresh.m_constraint_set3_flag;
    m_reserved_zero_4bits = fresh.m_reserved_zero_4bits;
    m_level_idc = fresh.m_level_idc;
    m_seq_parameter_set_id = fresh.m_seq_parameter_set_id;
    m_chroma_format_idc = fresh.m_chroma_format_idc;
    m_separate_colour_plane_flag = fresh.m_separate_colour_plane_flag;
    m_bit_depth_luma_minus8 = fresh.m_bit_depth_luma_minus8;
    m_bit_depth_chroma_minus8 = fresh.m_bit_depth_chroma_minus8;
    m_qpprime_y_zero_transform_bypass_flag = fresh.m_qpprime_y_zero_transform_bypass_flag;
    m_seq_scaling_matrix_present_flag = fresh.m_seq_scaling_matrix_present_flag;
    m_log2_max_frame_num_minus4 = fresh.m_log2_max_frame_num_minus4;
    m_pic_order_cnt_type = fresh.m_pic_order_cnt_type;
    m_log2_max_pic_order_cnt_lsb_minus4 = fresh.m_log2_max_pic_order_cnt_lsb_minus4;
    m_delta_pic_order_always_zero_flag = fresh.m_delta_pic_order_always_zero_flag;
    m_offset_for_non_ref_pic = fresh.m_offset_for_non_ref_pic;
    m_offset_for_top_to_bottom_field = fresh.m_offset_for_top_to_bottom_field;
    m_num_ref_frames_in_pic_order_cnt_cycle = fresh.m_num_ref_frames_in_pic_order_cnt_cycle;
    m_num_ref_frames = fresh.m_num_ref_frames;
    m_gaps_in_frame_num_value_allowed_flag = fresh.m_gaps_in_frame_num_value_allowed_flag;
    m_pic_width_in_mbs_minus1 = fresh.m_pic_width_in_mbs_minus1;
    m_pic_height_in_map_units_minus1 = fresh.m_pic_height_in_map_units_minus1;
    m_frame_mbs_only_flag = fresh.m_frame_mbs_only_flag;
    m_mb_adaptive_frame_field_flag = fresh.m_mb_adaptive_frame_field_flag;
    m_direct_8x8_inference_flag = fresh.m_direct_8x8_inference_flag;
    m_frame_cropping_flag = fresh.m_frame_cropping_flag;
    m_frame_crop_left_offset = fresh.m_frame_crop_left_offset;
    m_frame_crop_right_offset = fresh.m_frame_crop_right_offset;
    m_frame_crop_top_offset = fresh.m_frame_crop_top_offset;
    m_frame_crop_bottom_offset = fresh.m_frame_crop_bottom_offset;
    m_vui_parameters_present_flag = fresh.m_vui_parameters_present_flag;
    m_picSizeInMapUnits = fresh.m_picSizeInMapUnits;
    m_width = fresh.m_width;
    m_height = fresh.m_height;
}

bool CmParsedVideoStreamUnitH264SequenceParameterSet::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    if (!CmParsedVideoStreamUnitH264::IsEqual(other))
        return false;
    const auto& sps = static_cast<const CmParsedVideoStreamUnitH264SequenceParameterSet&>(other);
    const auto scalars = [](const CmParsedVideoStreamUnitH264SequenceParameterSet& s)
    {
        return std::tie(s.m_profile_idc, s.m_constraint_set0_flag, s.m_constraint_set1_flag, s.m_constraint_set2_flag,
                        s.m_constraint_set3_flag, s.m_reserved_zero_4bits, s.m_level_idc, s.m_seq_parameter_set_id,
                        s.m_chroma_format_idc, s.m_separate_colour_plane_flag, s.m_bit_depth_luma_minus8,
                        s.m_bit_depth_chroma_minus8, s.m_qpprime_y_zero_transform_bypass_flag,
                        s.m_seq_scaling_matrix_present_flag, s.m_seq_scaling_list_present_flag,
                        s.m_log2_max_frame_num_minus4, s.m_pic_order_cnt_type, s.m_log2_max_pic_order_cnt_lsb_minus4,
                        s.m_delta_pic_order_always_zero_flag, s.m_offset_for_non_ref_pic,
                        s.m_offset_for_top_to_bottom_field, s.m_num_ref_frames_in_pic_order_cnt_cycle,
                        s.m_offset_for_ref_frame, s.m_num_ref_frames, s.m_gaps_in_frame_num_value_allowed_flag,
                        s.m_pic_width_in_mbs_minus1, s.m_pic_height_in_map_units_minus1, s.m_frame_mbs_only_flag,
                        s.m_mb_adaptive_frame_field_flag, s.m_direct_8x8_inference_flag, s.m_frame_cropping_flag,
                        s.m_frame_crop_left_offset, s.m_frame_crop_right_offset, s.m_frame_crop_top_offset,
                        s.m_frame_crop_bottom_offset, s.m_vui_parameters_present_flag);
    };
    return scalars(*this) == scalars(sps) && IsSameLists(m_scalingLists4x4, sps.m_scalingLists4x4) &&
           IsSameLists(m_scalingLists8x8, sps.m_scalingLists8x8) && IsSameVUI(m_vui, sps.m_vui);
}

void CmParsedVideoStreamUnitH264SequenceParameterSet::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, "========Sequence=Parameter=set=Content=======");
    WriteField(out, "m_profile_idc ", m_profile_idc);
    WriteField(out, "m_constraint_set0_flag ", m_constraint_set0_flag);
    WriteField(out, "m_constraint_set1_flag ", m_constraint_set1_flag);
    WriteField(out, "m_constraint_set2_flag ", m_constraint_set2_flag);
    WriteField(out, "m_constraint_set3_flag ", m_constraint_set3_flag);
    WriteField(out, "m_reserved_zero_4bits ", m_reserved_zero_4bits);
    WriteField(out, "m_level_idc ", m_level_idc);
    WriteField(out, "m_seq_parameter_set_id ", m_seq_parameter_set_id);
    WriteField(out, "m_chroma_format_idc ", m_chroma_format_idc);
    WriteField(out, "m_separate_colour_plane_flag ", m_separate_colour_plane_flag);
    WriteField(out, "m_bit_depth_luma_minus8 ", m_bit_depth_luma_minus8);
    WriteField(out, "m_bit_depth_chroma_minus8 ", m_bit_depth_chroma_minus8);
    WriteField(out, "m_qpprime_y_zero_transform_bypass_flag ", m_qpprime_y_zero_transform_bypass_flag);
    WriteField(out, "m_seq_scaling_matrix_present_flag ", m_seq_scaling_matrix_present_flag);
    for (size_t i = 0; i < ScalingListFlags(m_chroma_format_idc); ++i)
        WriteEntry(out, "m_seq_scaling_list_present_flag ", i, m_seq_scaling_list_present_flag[i]);
    WriteField(out, "m_log2_max_frame_num_minus4 ", m_log2_max_frame_num_minus4);
    WriteField(out, "m_pic_order_cnt_type ", m_pic_order_cnt_type);
    WriteField(out, "m_log2_max_pic_order_cnt_lsb_minus4 ", m_log2_max_pic_order_cnt_lsb_minus4);
    WriteField(out, "m_delta_pic_order_always_zero_flag ", m_delta_pic_order_always_zero_flag);
    WriteField(out, "m_offset_for_non_ref_pic ", m_offset_for_non_ref_pic);
    WriteField(out, "m_offset_for_top_to_bottom_field ", m_offset_for_top_to_bottom_field);
    WriteField(out, "m_num_ref_frames_in_pic_order_cnt_cycle ", m_num_ref_frames_in_pic_order_cnt_cycle);
    WriteList(out, "m_offset_for_ref_frame ", m_offset_for_ref_frame);
    WriteField(out, "m_num_ref_frames ", m_num_ref_frames);
    WriteField(out, "m_gaps_in_frame_num_value_allowed_flag ", m_gaps_in_frame_num_value_allowed_flag);
    WriteField(out, "m_pic_width_in_mbs_minus1 ", m_pic_width_in_mbs_minus1);
    WriteField(out, "m_pic_height_in_map_units_minus1 ", m_pic_height_in_map_units_minus1);
    WriteField(out, "m_frame_mbs_only_flag ", m_frame_mbs_only_flag);
    WriteField(out, "m_mb_adaptive_frame_field_flag ", m_mb_adaptive_frame_field_flag);
    WriteField(out, "m_direct_8x8_inference_flag ", m_direct_8x8_inference_flag);
    WriteField(out, "m_frame_cropping_flag ", m_frame_cropping_flag);
    WriteField(out, "m_frame_crop_left_offset ", m_frame_crop_left_offset);
    WriteField(out, "m_frame_crop_right_offset ", m_frame_crop_right_offset);
    WriteField(out, "m_frame_crop_top_offset ", m_frame_crop_top_offset);
    WriteField(out, "m_frame_crop_bottom_offset ", m_frame_crop_bottom_offset);
    WriteField(out, "m_vui_parameters_present_flag ", m_vui_parameters_present_flag);
    for (const CmH264ScalingList4x4& list : m_scalingLists4x4)
        list.Dump(out);
    for (const CmH264ScalingList8x8& list : m_scalingLists8x8)
        list.Dump(out);
    if (m_vui_parameters_present_flag)
        DumpVUI(out, m_vui);
}

void CmParsedVideoStreamUnitH264SequenceParameterSet::Load(std::istream& in)
{
    SkipWord(in);
    ReadField(in, m_profile_idc);
    ReadField(in, m_constraint_set0_flag);
    ReadField(in, m_constraint_set1_flag);
    ReadField(in, m_constraint_set2_flag);
    ReadField(in, m_constraint_set3_flag);
    ReadField(in, m_reserved_zero_4bits);
    ReadField(in, m_level_idc);
    ReadField(in, m_seq_parameter_set_id);
    ReadField(in, m_chroma_format_idc);
    ReadField(in, m_separate_colour_plane_flag);
    ReadField(in, m_bit_depth_luma_minus8);
    ReadField(in, m_bit_depth_chroma_minus8);
    ReadField(in, m_qpprime_y_zero_transform_bypass_flag);
    ReadField(in, m_seq_scaling_matrix_present_flag);
    const size_t flags = ScalingListFlags(m_chroma_format_idc);
    for (size_t i = 0; i < MaxScalingLists; ++i)
    {
        bool present = false;
        if (i < flags)
            ReadEntry(in, present);
        m_seq_scaling_list_present_flag[i] = present;
    }
    ReadField(in, m_log2_max_frame_num_minus4);
    ReadField(in, m_pic_order_cnt_type);
    ReadField(in, m_log2_max_pic_order_cnt_lsb_minus4);
    ReadField(in, m_delta_pic_order_always_zero_flag);
    ReadField(in, m_offset_for_non_ref_pic);
    ReadField(in, m_offset_for_top_to_bottom_field);
    ReadField(in, m_num_ref_frames_in_pic_order_cnt_cycle);
    ReadList(in, m_offset_for_ref_frame, m_num_ref_frames_in_pic_order_cnt_cycle, MaximumPicOrderCntCycle);
    ReadField(in, m_num_ref_frames);
    ReadField(in, m_gaps_in_frame_num_value_allowed_flag);
    ReadField(in, m_pic_width_in_mbs_minus1);
    ReadField(in, m_pic_height_in_map_units_minus1);
    ReadField(in, m_frame_mbs_only_flag);
    ReadField(in, m_mb_adaptive_frame_field_flag);
    ReadField(in, m_direct_8x8_inference_flag);
    ReadField(in, m_frame_cropping_flag);
    ReadField(in, m_frame_crop_left_offset);
    ReadField(in, m_frame_crop_right_offset);
    ReadField(in, m_frame_crop_top_offset);
    ReadField(in, m_frame_crop_bottom_offset);
    ReadField(in, m_vui_parameters_present_flag);
    m_scalingLists4x4.clear();
    m_scalingLists8x8.clear();
    if (m_seq_scaling_matrix_present_flag && in)
    {
        m_scalingLists4x4.resize(6);
        m_scalingLists8x8.resize(m_chroma_format_idc == ChromaFormat444 ? 6 : 2);
        for (CmH264ScalingList4x4& list : m_scalingLists4x4)
            list.Load(in);
        for (CmH264ScalingList8x8& list : m_scalingLists8x8)
            list.Load(in);
    }
    m_vui = SmH264VUIParameters();
    if (m_vui_parameters_present_flag && in)
        LoadVUI(in, m_vui);
}
} // namespace NmMediaProcessing
