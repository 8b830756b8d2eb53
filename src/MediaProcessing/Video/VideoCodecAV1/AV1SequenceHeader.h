/*
 * Carries the decoded fields of one sequence header as a plain value behind a small read-only
 * interface. The getters hand out stored members without a check, so before a parse they return
 * the defaults set here. The per-operating-point vectors run in parallel, and seq_level_idx_0 and
 * seq_tier_0 repeat their entry 0 for callers that need just that one. Code that writes the fields
 * has to keep these copies in step.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
// The stream-wide facts of an AV1 sequence header that decoders and containers ask for.
class ImAV1SequenceHeader
{
public:
    // All ones until read.
    virtual uint32_t GetSeqProfile() const = 0;
    // Of operating point 0. The tier is 255 below level 8, where the stream carries none.
    virtual uint32_t GetSeqLevelIdx() const = 0;
    virtual uint32_t GetSeqTier() const = 0;
    // With GetTwelveBit it gives the sample depth: false is 8 bits, true alone is 10, both true is
    // 12.
    virtual bool GetHighBitdepth() const = 0;
    virtual bool GetTwelveBit() const = 0;
    virtual bool GetMonoChrome() const = 0;
    // Both true is 4:2:0, X alone 4:2:2, neither 4:4:4. Monochrome streams report both true.
    virtual bool GetSubsamplingX() const = 0;
    virtual bool GetSubsamplingY() const = 0;
    virtual uint32_t GetChromaSamplePosition() const = 0;
    // One less than the size in pixels: 1919 stands for a width of 1920.
    virtual uint32_t GetMaxFrameWidthMinus1() const = 0;
    virtual uint32_t GetMaxFrameHeightMinus1() const = 0;
    // The whole sequence header OBU, header and payload, as it stood in the stream.
    virtual std::vector<uint8_t> GetRawBytes() const = 0;
    virtual ~ImAV1SequenceHeader() = default;
};

// sequence_header_obu() of the AV1 bitstream standard (section 5.5), every field under the
// standard's name. A plain value: copied and moved with its vectors.
class CmAV1SequenceHeader final : public ImAV1SequenceHeader
{
public:
    uint32_t GetSeqProfile() const override { return seq_profile; }
    uint32_t GetSeqLevelIdx() const override { return seq_level_idx_0; }
    uint32_t GetSeqTier() const override { return seq_tier_0; }
    bool GetHighBitdepth() const override { return high_bitdepth; }
    bool GetTwelveBit() const override { return twelve_bit; }
    bool GetMonoChrome() const override { return mono_chrome; }
    bool GetSubsamplingX() const override { return subsampling_x; }
    bool GetSubsamplingY() const override { return subsampling_y; }
    uint32_t GetChromaSamplePosition() const override { return chroma_sample_position; }
    uint32_t GetMaxFrameWidthMinus1() const override { return max_frame_width_minus_1; }
    uint32_t GetMaxFrameHeightMinus1() const override { return max_frame_height_minus_1; }
    std::vector<uint8_t> GetRawBytes() const override { return raw_bytes; }

    uint32_t seq_profile = UINT32_MAX;
    uint32_t seq_level_idx_0 = UINT32_MAX;
    uint32_t seq_tier_0 = UINT32_MAX;
    bool high_bitdepth = false;
    bool twelve_bit = false;
    bool mono_chrome = false;
    bool subsampling_x = false;
    bool subsampling_y = false;
    uint32_t chroma_sample_position = UINT32_MAX;
    uint32_t max_frame_width_minus_1 = 0;
    uint32_t max_frame_height_minus_1 = 0;
    bool reduced_still_picture_header = false;
    // Frame headers code an explicit frame width with this many bits plus one, so the value is
    // needed after the sequence header is done.
    uint8_t frame_width_bits_minus_1 = 0;
    uint8_t frame_height_bits_minus_1 = 0;
    // Stays false without timing info, since the flag is coded inside it.
    bool decoder_model_info_present_flag = false;
    bool equal_picture_interval = false;
    uint8_t frame_presentation_time_length_minus_1 = 0;
    std::vector<uint8_t> raw_bytes;
    uint32_t operating_points_cnt_minus_1 = 0;
    std::vector<uint16_t> operating_point_idc;
    std::vector<uint8_t> seq_level_idx;
    std::vector<uint8_t> seq_tier;
    std::vector<uint8_t> decoder_model_present_for_this_op;
    std::vector<uint8_t> initial_display_delay_present_for_this_op;
    // 0 where the operating point codes no delay, so read it together with the present flag.
    std::vector<uint8_t> initial_display_delay_minus_1;
    bool timing_info_present_flag = false;
    uint32_t num_units_in_display_tick = 0;
    uint32_t time_scale = 0;
    // Coded only when equal_picture_interval is set; otherwise the 0 says nothing.
    uint32_t num_ticks_per_picture_minus_1 = 0;
    uint32_t buffer_delay_length_minus_1 = 0;
    uint32_t num_units_in_decoding_tick = 0;
    uint8_t buffer_removal_time_length_minus_1 = 0;
    bool initial_display_delay_present_flag = false;
    uint8_t BitDepth = 8;
    // 2 is the standard's value for unspecified, kept when the stream has no color description.
    uint8_t color_primaries = 2;
    uint8_t transfer_characteristics = 2;
    uint8_t matrix_coefficients = 2;
    bool color_range = false;
    bool color_description_present_flag = false;
    bool separate_uv_delta_q = false;
    bool film_grain_params_present = false;
    // A frame id takes additional_frame_id_length_minus_1 + delta_frame_id_length_minus_2 + 3
    // bits: 2 and 5 give 10.
    uint8_t delta_frame_id_length_minus_2 = 0;
    uint8_t additional_frame_id_length_minus_1 = 0;
    bool use_128x128_superblock = false;
    bool enable_filter_intra = false;
    bool enable_intra_edge_filter = false;
    bool enable_interintra_compound = false;
    bool enable_masked_compound = false;
    bool enable_warped_motion = false;
    bool enable_dual_filter = false;
    bool enable_order_hint = false;
    bool enable_jnt_comp = false;
    bool enable_ref_frame_mvs = false;
    bool still_picture = false;
    bool frame_id_numbers_present_flag = false;
    // 2 selects per frame.
    uint32_t seq_force_screen_content_tools = 2;
    uint32_t seq_force_integer_mv = 2;
    uint8_t order_hint_bits_minus_1 = 0;
    // order_hint_bits_minus_1 + 1, or 0 when order hints are off, which the raw field can't tell
    // from a length of 1.
    uint8_t OrderHintBits = 0;
    bool enable_superres = false;
    bool enable_cdef = false;
    uint32_t enable_restoration = 0;
    // The coded bit, 0 or 1, once read; 2 means that the header didn't carry it.
    uint32_t seq_choose_screen_content_tools = 2;
    uint32_t seq_choose_integer_mv = 2;
};
} // namespace NmMediaProcessing
