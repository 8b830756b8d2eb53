#pragma once

#include <array>
#include <cstdint>

namespace NmMediaProcessing
{
// The kind of an AV1 frame and whether it is shown.
class ImAV1FrameHeader
{
public:
    // KEY_FRAME 0, INTER_FRAME 1, INTRA_ONLY_FRAME 2, SWITCH_FRAME 3. Throws the integrity error
    // code 1 while no frame type was read.
    virtual uint8_t GetFrameType() const = 0;
    virtual bool GetShowFrame() const = 0;
    virtual ~ImAV1FrameHeader() = default;
};

// The start of uncompressed_header() of the AV1 bitstream standard (section 5.9.2), up to
// the frame and render size, under the standard's names. A plain value.
class CmAV1FrameHeader final : public ImAV1FrameHeader
{
public:
    static constexpr uint8_t KEY_FRAME = 0;
    static constexpr uint8_t INTER_FRAME = 1;
    static constexpr uint8_t INTRA_ONLY_FRAME = 2;
    static constexpr uint8_t SWITCH_FRAME = 3;

    uint8_t GetFrameType() const override;
    bool GetShowFrame() const override { return show_frame != 0; }

    bool HasFrameType() const { return m_frameTypeSet; }
    void SetFrameType(uint8_t type)
    {
        frame_type = type;
        m_frameTypeSet = true;
    }

    uint8_t frame_type = 0;
    bool show_frame = false;
    uint32_t show_existing_frame = 0;
    uint32_t frame_to_show_map_idx = 0;
    uint32_t frame_presentation_time = 0;
    uint32_t display_frame_id = 0;
    uint32_t showable_frame = 0;
    uint32_t error_resilient_mode = 0;
    uint32_t disable_cdf_update = 0;
    uint32_t allow_screen_content_tools = 0;
    uint32_t force_integer_mv = 0;
    uint32_t current_frame_id = 0;
    uint32_t frame_size_override_flag = 0;
    uint8_t order_hint = 0;
    uint8_t primary_ref_frame = 0;
    uint32_t buffer_removal_time_present_flag = 0;
    std::array<uint32_t, 32> buffer_removal_time{};
    uint8_t refresh_frame_flags = 0;
    std::array<uint8_t, 8> ref_order_hint{};
    uint32_t frame_width_minus_1 = 0;
    uint32_t frame_height_minus_1 = 0;
    uint32_t use_superres = 0;
    uint32_t coded_denom = 0;
    uint32_t render_and_frame_size_different = 0;
    uint16_t render_width_minus_1 = 0;
    uint16_t render_height_minus_1 = 0;
    uint32_t RenderWidth = 0;
    uint32_t RenderHeight = 0;
    uint32_t allow_intrabc = 0;
    uint32_t frame_refs_short_signaling = 0;
    uint8_t last_frame_idx = 0;
    uint8_t gold_frame_idx = 0;
    std::array<uint8_t, 7> ref_frame_idx{};
    // Up to 17 bits wide (delta_frame_id_length_minus_2 + 2): a byte would cut the delta.
    std::array<uint32_t, 7> delta_frame_id_minus_1{};
    uint32_t found_ref = 0;
    uint32_t allow_high_precision_mv = 0;
    uint32_t use_ref_frame_mvs = 0;

    // The sizes the header gives: UpscaledWidth, FrameWidth (after superres) and FrameHeight.
    uint32_t UpscaledWidth = 0;
    uint32_t FrameWidth = 0;
    uint32_t FrameHeight = 0;

private:
    bool m_frameTypeSet = false;
};
} // namespace NmMediaProcessing
