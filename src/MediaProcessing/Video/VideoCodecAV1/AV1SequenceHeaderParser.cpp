/*
 * Reads a sequence header field by field in stream order into a fresh CmAV1SequenceHeader. Earlier
 * fields decide which later bits exist, so no read can be moved, dropped or made unconditional
 * without shifting everything after it. The helpers share that state through the header object:
 * the timing part sets the flags and lengths that the operating points need, and the profile
 * steers the color part. At the end the reader is moved over whatever is left of the payload.
 */
#include "MediaProcessing/Video/VideoCodecAV1/AV1SequenceHeaderParser.h"

#include "MediaProcessing/Video/VideoCodecAV1/AV1ObuHeader.h"
#include "Primitives/BitStream/BitReader.h"

namespace NmMediaProcessing::NmAV1VideoParser
{
namespace
{
// Stored in the seq_force fields when the sequence leaves the choice to each frame header.
constexpr uint32_t SelectPerFrame = 2;
// seq_tier is coded from level 4.0 (seq_level_idx 8) on; below it there is none to store.
constexpr uint32_t FirstLevelWithTier = 8;
// Fits a byte, so the vector entry and the 32-bit seq_tier_0 hold the same value.
constexpr uint8_t NoTier = 255;
// Together these three values mark sRGB content, for which the stream codes neither range nor
// subsampling.
constexpr uint8_t PrimariesBt709 = 1;
constexpr uint8_t TransferSrgb = 13;
constexpr uint8_t MatrixIdentity = 0;

bool Flag(NmBitStream::CmBitReader& reader)
{
    return reader.ReadBits(1) != 0;
}

// Takes at most 8 bits; the cast would drop the upper part of a longer field.
uint8_t Byte(NmBitStream::CmBitReader& reader, uint32_t bits)
{
    return static_cast<uint8_t>(reader.ReadBits(bits));
}

// Without timing info it returns after one bit. The decoder model flag then stays false, and
// ParseOperatingPoints reads no model bits.
void ParseTimingAndDecoderModel(NmBitStream::CmBitReader& reader, CmAV1SequenceHeader& h)
{
    h.timing_info_present_flag = Flag(reader);
    if (!h.timing_info_present_flag)
        return;
    h.num_units_in_display_tick = reader.ReadBits(32);
    h.time_scale = reader.ReadBits(32);
    h.equal_picture_interval = Flag(reader);
    if (h.equal_picture_interval)
        h.num_ticks_per_picture_minus_1 = ReadUvlc(reader);
    h.decoder_model_info_present_flag = Flag(reader);
    if (h.decoder_model_info_present_flag)
    {
        // Five bits give 0 to 31, so the delays in the operating points are 1 to 32 bits long.
        h.buffer_delay_length_minus_1 = reader.ReadBits(5);
        h.num_units_in_decoding_tick = reader.ReadBits(32);
        h.buffer_removal_time_length_minus_1 = Byte(reader, 5);
        h.frame_presentation_time_length_minus_1 = Byte(reader, 5);
    }
}

// Called for full headers only. A reduced header keeps the defaults: these tools off, order hints
// of 0 bits and both seq_force fields at 2.
void ParseTools(NmBitStream::CmBitReader& reader, CmAV1SequenceHeader& h)
{
    h.enable_interintra_compound = Flag(reader);
    h.enable_masked_compound = Flag(reader);
    h.enable_warped_motion = Flag(reader);
    h.enable_dual_filter = Flag(reader);
    h.enable_order_hint = Flag(reader);
    if (h.enable_order_hint)
    {
        h.enable_jnt_comp = Flag(reader);
        h.enable_ref_frame_mvs = Flag(reader);
    }
    h.seq_choose_screen_content_tools = reader.ReadBits(1);
    // The second bit is in the stream only when the choose bit is 0, so the read has to stay
    // inside the conditional.
    h.seq_force_screen_content_tools = h.seq_choose_screen_content_tools != 0 ? SelectPerFrame : reader.ReadBits(1);
    // Entered for 1 and for 2. With 0 no integer motion vector bits are coded, and both fields
    // keep their default of 2.
    if (h.seq_force_screen_content_tools > 0)
    {
        h.seq_choose_integer_mv = reader.ReadBits(1);
        h.seq_force_integer_mv = h.seq_choose_integer_mv != 0 ? SelectPerFrame : reader.ReadBits(1);
    }
    // Tests the same flag as the block above, but the stream puts the screen content bits between
    // the two, so they can't be merged.
    if (h.enable_order_hint)
    {
        // Three bits give 0 to 7, so an order hint is 1 to 8 bits long.
        h.order_hint_bits_minus_1 = Byte(reader, 3);
        h.OrderHintBits = static_cast<uint8_t>(h.order_hint_bits_minus_1 + 1);
    }
}
} // namespace

CmAV1SequenceHeader ParseSequenceHeaderOBU(NmBitStream::CmBitReader& reader, uint64_t obuSize)
{
    // The reader may stand anywhere in a larger buffer, so the length is measured from here.
    const uint64_t start = reader.GetBitPosition();
    CmAV1SequenceHeader h;
    h.seq_profile = reader.ReadBits(3);
    h.still_picture = Flag(reader);
    h.reduced_still_picture_header = Flag(reader);
    if (h.reduced_still_picture_header)
    {
        // The reduced form codes just the level. One operating point is filled in by hand so that
        // entry 0 exists in each vector, as after ParseOperatingPoints. No tier bit follows: level
        // 8 gets tier 0, level 5 gets 255.
        h.seq_level_idx_0 = reader.ReadBits(5);
        h.seq_tier_0 = h.seq_level_idx_0 >= FirstLevelWithTier ? 0 : NoTier;
        h.operating_point_idc = {0};
        h.seq_level_idx = {static_cast<uint8_t>(h.seq_level_idx_0)};
        h.seq_tier = {static_cast<uint8_t>(h.seq_tier_0)};
        h.decoder_model_present_for_this_op = {0};
        h.initial_display_delay_present_for_this_op = {0};
        h.initial_display_delay_minus_1 = {0};
    }
    else
    {
        // Has to come before ParseOperatingPoints, which uses the decoder model flag and the delay
        // length set here.
        ParseTimingAndDecoderModel(reader, h);
        h.initial_display_delay_present_flag = Flag(reader);
        ParseOperatingPoints(reader, h);
    }
    h.frame_width_bits_minus_1 = Byte(reader, 4);
    h.frame_height_bits_minus_1 = Byte(reader, 4);
    // The length just read is one less than the bit count: 11 means a 12-bit field, and the
    // largest value, 15, a 16-bit one.
    h.max_frame_width_minus_1 = reader.ReadBits(h.frame_width_bits_minus_1 + 1u);
    h.max_frame_height_minus_1 = reader.ReadBits(h.frame_height_bits_minus_1 + 1u);
    if (!h.reduced_still_picture_header)
        h.frame_id_numbers_present_flag = Flag(reader);
    // Not reached with true for a reduced header, where the flag keeps its default of false.
    if (h.frame_id_numbers_present_flag)
    {
        h.delta_frame_id_length_minus_2 = Byte(reader, 4);
        h.additional_frame_id_length_minus_1 = Byte(reader, 3);
    }
    h.use_128x128_superblock = Flag(reader);
    h.enable_filter_intra = Flag(reader);
    h.enable_intra_edge_filter = Flag(reader);
    if (!h.reduced_still_picture_header)
        ParseTools(reader, h);
    h.enable_superres = Flag(reader);
    h.enable_cdef = Flag(reader);
    h.enable_restoration = reader.ReadBits(1);
    ParseColorConfig(reader, h);
    h.film_grain_params_present = Flag(reader);

    // Fields a later version adds, and the trailing bits. A header read beyond its size is
    // caught by the OBU walk.
    const uint64_t read = reader.GetBitPosition() - start;
    // The comparison keeps the unsigned subtraction from wrapping. With 11 bytes and 80 bits read,
    // 8 bits are skipped.
    if (read < 8 * obuSize)
        reader.SkipBits(8 * obuSize - read);
    return h;
}

// Relies on decoder_model_info_present_flag, buffer_delay_length_minus_1 and
// initial_display_delay_present_flag being set already.
void ParseOperatingPoints(NmBitStream::CmBitReader& reader, CmAV1SequenceHeader& h)
{
    h.operating_points_cnt_minus_1 = reader.ReadBits(5);
    // Between 1 and 32, so the entry 0 used at the end exists.
    const uint32_t count = h.operating_points_cnt_minus_1 + 1;
    h.operating_point_idc.assign(count, 0);
    h.seq_level_idx.assign(count, 0);
    h.seq_tier.assign(count, 0);
    h.decoder_model_present_for_this_op.assign(count, 0);
    h.initial_display_delay_present_for_this_op.assign(count, 0);
    h.initial_display_delay_minus_1.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The low 8 bits name temporal layers, the upper 4 spatial layers.
        h.operating_point_idc[i] = static_cast<uint16_t>(reader.ReadBits(12));
        h.seq_level_idx[i] = Byte(reader, 5);
        // The tier bit is consumed only from level 8 on; reading it for level 7 would shift all
        // later fields.
        h.seq_tier[i] = h.seq_level_idx[i] >= FirstLevelWithTier ? Byte(reader, 1) : NoTier;
        if (h.decoder_model_info_present_flag)
        {
            h.decoder_model_present_for_this_op[i] = Byte(reader, 1);
            if (h.decoder_model_present_for_this_op[i] != 0)
            {
                // decoder_buffer_delay, encoder_buffer_delay and low_delay_mode_flag.
                const uint32_t delayBits = h.buffer_delay_length_minus_1 + 1;
                // The values are dropped, and the reads only advance the reader. A
                // buffer_delay_length_minus_1 of 9 makes 10 + 10 + 1 = 21 bits.
                reader.ReadBits(delayBits);
                reader.ReadBits(delayBits);
                reader.ReadBits(1);
            }
        }
        if (h.initial_display_delay_present_flag)
        {
            h.initial_display_delay_present_for_this_op[i] = Byte(reader, 1);
            if (h.initial_display_delay_present_for_this_op[i] != 0)
                h.initial_display_delay_minus_1[i] = Byte(reader, 4);
        }
    }
    h.seq_level_idx_0 = h.seq_level_idx[0];
    h.seq_tier_0 = h.seq_tier[0];
}

// Needs seq_profile, and a header whose color description still has its defaults of 2 when none is
// coded.
void ParseColorConfig(NmBitStream::CmBitReader& reader, CmAV1SequenceHeader& h)
{
    h.high_bitdepth = Flag(reader);
    // Only profile 2 codes the twelve-bit flag; elsewhere a high bit depth is 10.
    if (h.seq_profile == 2 && h.high_bitdepth)
    {
        h.twelve_bit = Flag(reader);
        h.BitDepth = h.twelve_bit ? 12 : 10;
    }
    else
    {
        h.BitDepth = h.high_bitdepth ? 10 : 8;
    }
    // Profile 1 has no monochrome bit, so none may be consumed.
    h.mono_chrome = h.seq_profile == 1 ? false : Flag(reader);
    h.color_description_present_flag = Flag(reader);
    if (h.color_description_present_flag)
    {
        h.color_primaries = Byte(reader, 8);
        h.transfer_characteristics = Byte(reader, 8);
        h.matrix_coefficients = Byte(reader, 8);
    }
    if (h.mono_chrome)
    {
        h.color_range = Flag(reader);
        h.subsampling_x = true;
        h.subsampling_y = true;
        h.chroma_sample_position = 0;
        h.separate_uv_delta_q = false;
        // Leaves before separate_uv_delta_q, which isn't coded without chroma planes.
        return;
    }
    // Can't match without a color description, since the defaults are 2. Full range and 4:4:4 are
    // implied, and no bit is read for them.
    if (h.color_primaries == PrimariesBt709 && h.transfer_characteristics == TransferSrgb &&
        h.matrix_coefficients == MatrixIdentity)
    {
        h.color_range = true;
        h.subsampling_x = false;
        h.subsampling_y = false;
    }
    else
    {
        h.color_range = Flag(reader);
        if (h.seq_profile == 0)
        {
            h.subsampling_x = true;
            h.subsampling_y = true;
        }
        else if (h.seq_profile == 1)
        {
            h.subsampling_x = false;
            h.subsampling_y = false;
        }
        else if (h.BitDepth == 12)
        {
            // The Y bit follows only when X is set.
            h.subsampling_x = Flag(reader);
            h.subsampling_y = h.subsampling_x ? Flag(reader) : false;
        }
        else
        {
            // Profile 2 at 8 or 10 bits is 4:2:2 with no bits coded.
            h.subsampling_x = true;
            h.subsampling_y = false;
        }
        // Only 4:2:0 codes a sample position.
        h.chroma_sample_position = h.subsampling_x && h.subsampling_y ? reader.ReadBits(2) : 0;
    }
    h.separate_uv_delta_q = Flag(reader);
}
} // namespace NmMediaProcessing::NmAV1VideoParser
