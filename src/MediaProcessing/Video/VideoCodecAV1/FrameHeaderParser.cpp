#include "MediaProcessing/Video/VideoCodecAV1/FrameHeaderParser.h"

#include "Primitives/BitStream/BitReader.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <sstream>

namespace NmMediaProcessing
{
namespace
{
constexpr uint8_t AllFrames = 0xFF;
constexpr uint8_t PrimaryRefNone = 7;
constexpr uint32_t ReferenceSlots = 8;
constexpr uint32_t ReferencesPerFrame = 7;
constexpr uint32_t SuperresNumerator = 8;
constexpr uint32_t SuperresDenominatorMinimum = 9;
constexpr uint32_t SelectPerFrame = 2;

using Header = CmAV1FrameHeader;

void ReadFrameSize(NmBitStream::CmBitReader& reader, Header& h, const CmAV1SequenceHeader& s)
{
    if (h.frame_size_override_flag != 0)
    {
        h.frame_width_minus_1 = reader.ReadBits(s.frame_width_bits_minus_1 + 1u);
        h.frame_height_minus_1 = reader.ReadBits(s.frame_height_bits_minus_1 + 1u);
    }
    else
    {
        h.frame_width_minus_1 = s.max_frame_width_minus_1;
        h.frame_height_minus_1 = s.max_frame_height_minus_1;
    }
    h.UpscaledWidth = h.frame_width_minus_1 + 1;
    h.FrameHeight = h.frame_height_minus_1 + 1;
}

void ReadSuperres(NmBitStream::CmBitReader& reader, Header& h, const CmAV1SequenceHeader& s)
{
    h.use_superres = s.enable_superres ? reader.ReadBits(1) : 0;
    uint32_t denominator = SuperresNumerator;
    if (h.use_superres != 0)
    {
        h.coded_denom = reader.ReadBits(3);
        denominator = h.coded_denom + SuperresDenominatorMinimum;
    }
    h.FrameWidth =
        static_cast<uint32_t>((uint64_t{h.UpscaledWidth} * SuperresNumerator + denominator / 2) / denominator);
}

void ReadRenderSize(NmBitStream::CmBitReader& reader, Header& h)
{
    h.render_and_frame_size_different = reader.ReadBits(1);
    if (h.render_and_frame_size_different != 0)
    {
        h.render_width_minus_1 = static_cast<uint16_t>(reader.ReadBits(16));
        h.render_height_minus_1 = static_cast<uint16_t>(reader.ReadBits(16));
        h.RenderWidth = h.render_width_minus_1 + 1u;
        h.RenderHeight = h.render_height_minus_1 + 1u;
    }
    else
    {
        h.RenderWidth = h.UpscaledWidth;
        h.RenderHeight = h.FrameHeight;
    }
}

void ReadFrameSizeSuperresAndRenderSize(NmBitStream::CmBitReader& reader, Header& h, const CmAV1SequenceHeader& s)
{
    ReadFrameSize(reader, h, s);
    ReadSuperres(reader, h, s);
    ReadRenderSize(reader, h);
}

[[noreturn]] void ThrowFrameIdMismatch(uint32_t stored, uint32_t expected)
{
    std::ostringstream text;
    text << "state->RefFrameId[fh.ref_frame_idx[i]] != expectedFrameId (" << stored << " vs " << expected << ")";
    throw NmError::CmIntegrityError(QM_LOCATION, text.str(), 1);
}
} // namespace

CmAV1FrameHeader& CmFrameHeaderParser::ParseFrameHeaderOBU(SmAV1ReferenceState& state, CmAV1FrameHeader& h,
                                                           NmBitStream::CmBitReader& reader,
                                                           const NmAV1VideoParser::SmAV1ObuHeader& obu,
                                                           const CmAV1SequenceHeader& s)
{
    const uint32_t temporalId = obu.obu_extension_flag ? obu.temporal_id : 0;
    const uint32_t spatialId = obu.obu_extension_flag ? obu.spatial_id : 0;
    const uint32_t idLen = s.frame_id_numbers_present_flag
                               ? s.additional_frame_id_length_minus_1 + s.delta_frame_id_length_minus_2 + 3u
                               : 0;
    const uint32_t diffLen = s.delta_frame_id_length_minus_2 + 2u;
    const bool timePoints = s.decoder_model_info_present_flag && !s.equal_picture_interval;
    const uint32_t presentationTimeBits = s.frame_presentation_time_length_minus_1 + 1u;

    bool intra = false;
    if (s.reduced_still_picture_header)
    {
        h.show_existing_frame = 0;
        h.SetFrameType(Header::KEY_FRAME);
        intra = true;
        h.show_frame = true;
        h.showable_frame = 0;
    }
    else
    {
        h.show_existing_frame = reader.ReadBits(1);
        if (h.show_existing_frame != 0)
        {
            h.frame_to_show_map_idx = reader.ReadBits(3);
            if (timePoints)
                h.frame_presentation_time = reader.ReadBits(presentationTimeBits);
            h.refresh_frame_flags = 0;
            if (s.frame_id_numbers_present_flag)
                h.display_frame_id = reader.ReadBits(idLen);
            const uint32_t slot = h.frame_to_show_map_idx;
            h.SetFrameType(state.RefFrameType[slot]);
            h.order_hint = state.RefOrderHint[slot];
            if (h.frame_type == Header::KEY_FRAME)
                h.refresh_frame_flags = AllFrames;
            // The frame shown is the one in the slot, with its sizes: a key frame shown again
            // must not report a size of 0 x 0.
            h.UpscaledWidth = state.RefUpscaledWidth[slot];
            h.FrameWidth = h.UpscaledWidth;
            h.FrameHeight = state.RefFrameHeight[slot];
            h.RenderWidth = state.RefRenderWidth[slot];
            h.RenderHeight = state.RefRenderHeight[slot];
            return h;
        }
        h.SetFrameType(static_cast<uint8_t>(reader.ReadBits(2)));
        intra = h.frame_type == Header::KEY_FRAME || h.frame_type == Header::INTRA_ONLY_FRAME;
        h.show_frame = reader.ReadBits(1) != 0;
        if (h.show_frame && timePoints)
            h.frame_presentation_time = reader.ReadBits(presentationTimeBits);
        h.showable_frame = h.show_frame ? (h.frame_type != Header::KEY_FRAME ? 1 : 0) : reader.ReadBits(1);
        if (h.frame_type == Header::SWITCH_FRAME || (h.frame_type == Header::KEY_FRAME && h.show_frame))
            h.error_resilient_mode = 1;
        else
            h.error_resilient_mode = reader.ReadBits(1);
    }
    const bool shownKeyFrame = h.frame_type == Header::KEY_FRAME && h.show_frame;
    if (shownKeyFrame)
        state.RefOrderHint.fill(0);

    h.disable_cdf_update = reader.ReadBits(1);
    h.allow_screen_content_tools =
        s.seq_force_screen_content_tools == SelectPerFrame ? reader.ReadBits(1) : s.seq_force_screen_content_tools;
    if (h.allow_screen_content_tools != 0)
        h.force_integer_mv = s.seq_force_integer_mv == SelectPerFrame ? reader.ReadBits(1) : s.seq_force_integer_mv;
    else
        h.force_integer_mv = 0;
    if (intra)
        h.force_integer_mv = 1;
    h.current_frame_id = s.frame_id_numbers_present_flag ? reader.ReadBits(idLen) : 0;
    if (h.frame_type == Header::SWITCH_FRAME)
        h.frame_size_override_flag = 1;
    else if (s.reduced_still_picture_header)
        h.frame_size_override_flag = 0;
    else
        h.frame_size_override_flag = reader.ReadBits(1);
    h.order_hint = static_cast<uint8_t>(s.OrderHintBits != 0 ? reader.ReadBits(s.OrderHintBits) : 0);
    h.primary_ref_frame =
        intra || h.error_resilient_mode != 0 ? PrimaryRefNone : static_cast<uint8_t>(reader.ReadBits(3));

    if (s.decoder_model_info_present_flag)
    {
        h.buffer_removal_time_present_flag = reader.ReadBits(1);
        if (h.buffer_removal_time_present_flag != 0)
        {
            for (uint32_t op = 0; op <= s.operating_points_cnt_minus_1 && op < h.buffer_removal_time.size(); ++op)
            {
                if (op >= s.decoder_model_present_for_this_op.size() || s.decoder_model_present_for_this_op[op] == 0)
                    continue;
                const uint32_t idc = s.operating_point_idc[op];
                const bool inTemporalLayer = ((idc >> temporalId) & 1) != 0;
                const bool inSpatialLayer = ((idc >> (spatialId + 8)) & 1) != 0;
                if (idc == 0 || (inTemporalLayer && inSpatialLayer))
                    h.buffer_removal_time[op] = reader.ReadBits(s.buffer_removal_time_length_minus_1 + 1u);
            }
        }
    }

    h.allow_intrabc = 0;
    h.allow_high_precision_mv = 0;
    h.use_ref_frame_mvs = 0;
    if (h.frame_type == Header::SWITCH_FRAME || shownKeyFrame)
        h.refresh_frame_flags = AllFrames;
    else
        h.refresh_frame_flags = static_cast<uint8_t>(reader.ReadBits(8));
    if ((!intra || h.refresh_frame_flags != AllFrames) && h.error_resilient_mode != 0 && s.enable_order_hint)
    {
        for (uint32_t i = 0; i < ReferenceSlots; ++i)
            h.ref_order_hint[i] = static_cast<uint8_t>(reader.ReadBits(s.OrderHintBits));
    }

    if (intra)
    {
        ReadFrameSizeSuperresAndRenderSize(reader, h, s);
        if (h.allow_screen_content_tools != 0 && h.UpscaledWidth == h.FrameWidth)
            h.allow_intrabc = reader.ReadBits(1);
    }
    else
    {
        h.frame_refs_short_signaling = s.enable_order_hint ? reader.ReadBits(1) : 0;
        if (h.frame_refs_short_signaling != 0)
        {
            h.last_frame_idx = static_cast<uint8_t>(reader.ReadBits(3));
            h.gold_frame_idx = static_cast<uint8_t>(reader.ReadBits(3));
        }
        for (uint32_t i = 0; i < ReferencesPerFrame; ++i)
        {
            if (h.frame_refs_short_signaling == 0)
                h.ref_frame_idx[i] = static_cast<uint8_t>(reader.ReadBits(3));
            if (s.frame_id_numbers_present_flag)
            {
                h.delta_frame_id_minus_1[i] = reader.ReadBits(diffLen);
                const uint64_t modulus = uint64_t{1} << idLen;
                const uint32_t expected = static_cast<uint32_t>(
                    (h.current_frame_id + modulus - (uint64_t{h.delta_frame_id_minus_1[i]} + 1)) % modulus);
                const uint32_t stored = state.RefFrameId[h.ref_frame_idx[i]];
                if (stored != expected)
                    ThrowFrameIdMismatch(stored, expected);
            }
        }
        bool sizeFromReference = false;
        if (h.frame_size_override_flag != 0 && h.error_resilient_mode == 0)
        {
            for (uint32_t i = 0; i < ReferencesPerFrame; ++i)
            {
                h.found_ref = reader.ReadBits(1);
                if (h.found_ref != 0)
                {
                    const uint32_t slot = h.ref_frame_idx[i];
                    h.UpscaledWidth = state.RefUpscaledWidth[slot];
                    h.FrameHeight = state.RefFrameHeight[slot];
                    h.RenderWidth = state.RefRenderWidth[slot];
                    h.RenderHeight = state.RefRenderHeight[slot];
                    sizeFromReference = true;
                    break;
                }
            }
        }
        if (sizeFromReference)
            ReadSuperres(reader, h, s);
        else
            ReadFrameSizeSuperresAndRenderSize(reader, h, s);
    }

    for (uint32_t i = 0; i < ReferenceSlots; ++i)
    {
        if (((h.refresh_frame_flags >> i) & 1) == 0)
            continue;
        if (!h.HasFrameType())
            throw NmError::CmIntegrityError(QM_LOCATION, "Frame type not set", 1);
        state.RefOrderHint[i] = h.order_hint;
        state.RefFrameType[i] = h.frame_type;
        state.RefUpscaledWidth[i] = h.UpscaledWidth;
        state.RefFrameHeight[i] = h.FrameHeight;
        state.RefRenderWidth[i] = h.RenderWidth;
        state.RefRenderHeight[i] = h.RenderHeight;
        state.RefFrameId[i] = h.current_frame_id;
    }
    return h;
}
} // namespace NmMediaProcessing
