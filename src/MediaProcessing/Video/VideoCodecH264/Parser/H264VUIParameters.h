/*
 * A plain record with no checks of its own. Each present flag tells whether the fields it governs
 * were carried by the stream or still hold their defaults.
 */
#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/H264HRDParameters.h"

#include <cstdint>

namespace NmMediaProcessing
{
// vui_parameters of a sequence parameter set; what is absent keeps the standard's inferred value.
struct SmH264VUIParameters
{
    bool aspect_ratio_info_present_flag = false;
    uint32_t aspect_ratio_idc = 0;
    // The width and height count only when aspect_ratio_idc is 255, the extended ratio; other
    // values select a ratio from a fixed table.
    uint32_t sar_width = 0;
    uint32_t sar_height = 0;
    bool overscan_info_present_flag = false;
    bool overscan_appropriate_flag = false;
    bool video_signal_type_present_flag = false;
    uint32_t video_format = 5;
    bool video_full_range_flag = false;
    bool colour_description_present_flag = false;
    // 2 means unspecified here and in the next two fields.
    uint32_t colour_primaries = 2;
    uint32_t transfer_characteristics = 2;
    uint32_t matrix_coefficients = 2;
    bool chroma_loc_info_present_flag = false;
    uint32_t chroma_sample_loc_type_top_field = 0;
    uint32_t chroma_sample_loc_type_bottom_field = 0;
    bool timing_info_present_flag = false;
    uint32_t num_units_in_tick = 0;
    // Starting at 1 keeps num_units_in_tick / time_scale defined, as 0, before any timing is read.
    uint32_t time_scale = 1;
    bool fixed_frame_rate_flag = false;
    bool nal_hrd_parameters_present_flag = false;
    SmH264HRDParameters nal_hrd;
    bool vcl_hrd_parameters_present_flag = false;
    SmH264HRDParameters vcl_hrd;
    bool low_delay_hrd_flag = false;
    bool pic_struct_present_flag = false;
    bool bitstream_restriction_flag = false;
    bool motion_vectors_over_pic_boundaries_flag = true;
    uint32_t max_bytes_per_pic_denom = 2;
    uint32_t max_bits_per_mb_denom = 1;
    // An exponent in quarter luma samples: 16 allows 65536 quarters, that is 16384 samples.
    uint32_t log2_max_mv_length_horizontal = 16;
    uint32_t log2_max_mv_length_vertical = 16;
    uint32_t num_reorder_frames = 0;
    uint32_t max_dec_frame_buffering = 0;
};
} // namespace NmMediaProcessing
