#include "Platform/CodecKit/Layer1Encoder.h"
#include "Platform/CodecKit/Layer1TestSupport.h"
#include "Platform/CodecKit/MP3Encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace UMC;
using NmLayer1Test::EmSignal;

// CRC stays at its default of on; a test that wants none clears m_crc itself.
MP3EncoderParams Layer1Params(uint32_t rate, uint32_t channels, uint32_t bitRate)
{
    MP3EncoderParams params;
    params.m_info.m_streamType = MPEG1_AUDIO_LAYER1;
    params.m_info.m_channels = channels;
    params.m_info.m_sampleFrequency = rate;
    params.m_info.m_bitPerSample = 16;
    params.m_info.m_bitrate = bitRate;
    params.m_layer = 1;
    return params;
}

// The fields of a layer I frame header, as the standard lays them out.
struct SmHeader
{
    // Covers sync word, version and layer only; the other fields are raw bits whose values the
    // tests judge. A protection bit of 0 means that a CRC follows the header.
    bool valid = false;
    uint32_t protection = 0, bitRateIndex = 0, rateIndex = 0, padding = 0, mode = 0;
};

SmHeader ReadHeader(const uint8_t* frame)
{
    SmHeader header;
    // Needs four readable bytes, most significant first. A frame starting FF FE 64 gives sync
    // 0xFFF, version bit 1, layer bits 3, protection 0, bit rate index 6 (192000) and rate index 1
    // (48000).
    const uint32_t word = uint32_t{frame[0]} << 24 | uint32_t{frame[1]} << 16 | uint32_t{frame[2]} << 8 | frame[3];
    // Sync word, MPEG-1, layer I.
    header.valid = (word >> 20) == 0xFFF && ((word >> 19) & 1) == 1 && ((word >> 17) & 3) == 3;
    header.protection = (word >> 16) & 1;
    header.bitRateIndex = (word >> 12) & 15;
    header.rateIndex = (word >> 10) & 3;
    header.padding = (word >> 9) & 1;
    header.mode = (word >> 6) & 3;
    return header;
}

TEST(CodecKitLayer1Encoder, InitTakesOnlyWhatItsFramesCanCarry)
{
    // The sampling rate, channel count and sample width rows are refused by MP3Encoder::Init
    // itself, the bit rate rows by Layer1Encoder::Supports. 200000 is no multiple of 32000, and
    // 480000 would need index 15, one past the 14 of 448000.
    const struct
    {
        uint32_t rate, channels, bitRate, bits;
        int32_t crc;
        Status status;
    } cases[] = {
        {48000, 2, 192000, 16, 1, StsOk},
        {44100, 1, 32000, 16, 1, StsOk},
        {32000, 2, 32000, 16, 1, StsOk},
        {32000, 2, 448000, 16, 0, StsOk},
        // No room for the allocations of two channels in a 32 kbit/s frame above 32000 Hz.
        {44100, 2, 32000, 16, 0, StsInitFailed},
        {48000, 2, 32000, 16, 1, StsInitFailed},
        {48000, 2, 200000, 16, 1, StsInitFailed},
        {48000, 2, 480000, 16, 1, StsInitFailed},
        {22050, 1, 64000, 16, 1, StsInitFailed},
        {48000, 3, 192000, 16, 1, StsInitFailed},
        {48000, 2, 192000, 8, 1, StsInitFailed},
    };
    for (const auto& c : cases)
    {
        MP3EncoderParams params = Layer1Params(c.rate, c.channels, c.bitRate);
        params.m_info.m_bitPerSample = c.bits;
        params.m_crc = c.crc;
        MP3Encoder encoder;
        EXPECT_EQ(c.status, encoder.Init(&params)) << c.rate << " " << c.channels << " " << c.bitRate;
    }
    // Layer I asked for with the stream type of layer II.
    MP3EncoderParams mixed = Layer1Params(48000, 2, 192000);
    // Everything else equals the first accepted row above, so only the mismatch of layer and
    // stream type can cause the refusal.
    mixed.m_info.m_streamType = MPEG1_AUDIO_LAYER2;
    MP3Encoder encoder;
    EXPECT_EQ(StsInitFailed, encoder.Init(&mixed));
}

// Every frame has the header of its settings and the length of its bit rate; at 44100 Hz the
// padded frames make up the bit rate exactly.
TEST(CodecKitLayer1Encoder, FramesCarryTheirSettingsAndTheirBitRate)
{
    const struct
    {
        uint32_t rate, channels, bitRate;
        bool crc;
    } cases[] = {
        {32000, 1, 32000, true},   {32000, 2, 448000, false}, {44100, 1, 64000, true},   {44100, 2, 192000, true},
        {44100, 2, 448000, false}, {48000, 2, 192000, true},  {48000, 1, 448000, false}, {48000, 2, 64000, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.channels) + " ch " + std::to_string(c.bitRate));
        // At 44100 Hz, 147 frames last 1.28 s and carry a whole number of slots: at 192000 bit/s
        // 147 * 12 * 192000 / 44100 = 7680.
        const size_t frames = 147;
        // The extra millisecond, 32 to 48 sample frames, keeps the truncation in Signal from
        // losing the last frame and is too short to add another.
        const auto input = NmLayer1Test::Signal(EmSignal::Sweep, c.rate, c.channels, frames * 384.0 / c.rate + 0.001);
        const std::vector<uint8_t> stream = NmLayer1Test::EncodeLayer1(input, c.rate, c.channels, c.bitRate, c.crc);
        ASSERT_FALSE(stream.empty());
        // A slot is four bytes. 192000 bit/s at 44100 Hz gives 52.24, cut to 52; a padded frame
        // has one more.
        const uint64_t slots = 12ull * c.bitRate / c.rate;
        size_t at = 0;
        size_t count = 0;
        size_t padded = 0;
        while (at + 4 <= stream.size())
        {
            // The next header is found from this frame's computed length, so a frame of the wrong
            // length shows up as a lost sync word in the following pass.
            const SmHeader header = ReadHeader(&stream[at]);
            ASSERT_TRUE(header.valid) << "frame " << count;
            EXPECT_EQ(c.crc ? 0u : 1u, header.protection);
            EXPECT_EQ(c.bitRate / 32000, header.bitRateIndex);
            EXPECT_EQ(c.rate == 44100 ? 0u : c.rate == 48000 ? 1u : 2u, header.rateIndex);
            EXPECT_EQ(c.channels == 1 ? 3u : 0u, header.mode);
            padded += header.padding;
            at += 4 * (slots + header.padding);
            ++count;
        }
        // The walk has to end exactly at the last byte; a cut-off frame or trailing bytes would
        // leave the two unequal.
        EXPECT_EQ(stream.size(), at);
        EXPECT_EQ(frames, count);
        // The padding slots are what the bit rate asks for beyond whole slots, to within one.
        const double owed = frames * (12.0 * c.bitRate / c.rate - static_cast<double>(slots));
        EXPECT_NEAR(owed, static_cast<double>(padded), 1.0);
    }
}

// What the kit's decoder (libavcodec's mp1) gives back, against the input. The figures stand a
// few dB below what the encoder reaches (Layer1Encoder_bench reports them all).
TEST(CodecKitLayer1Encoder, TheKitsDecoderGivesTheSignalBack)
{
    // The floor is the lowest accepted signal-to-noise ratio in dB.
    const struct
    {
        EmSignal signal;
        uint32_t rate, channels, bitRate;
        double floor;
    } cases[] = {
        {EmSignal::Sweep, 48000, 2, 192000, 50.0},  {EmSignal::Sweep, 48000, 1, 32000, 17.0},
        {EmSignal::Sweep, 44100, 2, 64000, 35.0},   {EmSignal::Sweep, 32000, 2, 32000, 7.0},
        {EmSignal::Speech, 48000, 2, 192000, 38.0}, {EmSignal::Speech, 44100, 1, 64000, 30.0},
        {EmSignal::Noise, 48000, 1, 448000, 44.0},  {EmSignal::Noise, 32000, 2, 256000, 11.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(NmLayer1Test::Name(c.signal)) + " " + std::to_string(c.rate) + " Hz " +
                     std::to_string(c.channels) + " ch " + std::to_string(c.bitRate));
        const auto input = NmLayer1Test::Signal(c.signal, c.rate, c.channels, 2.0);
        const auto decoded =
            NmLayer1Test::DecodeMpeg1(NmLayer1Test::EncodeLayer1(input, c.rate, c.channels, c.bitRate), 1);
        // SnrDb returns 200 dB when it has nothing to compare, so an empty decoding would pass
        // every floor without this check.
        ASSERT_GT(decoded.size(), input.size() / 2);
        EXPECT_GE(NmLayer1Test::SnrDb(input, decoded, c.channels), c.floor);
    }
}

// Input in pieces and a short output give the stream of one call; a reset starts it afresh.
TEST(CodecKitLayer1Encoder, CallsGoOnWhereTheLastStoppedAndResetStartsAgain)
{
    const auto input = NmLayer1Test::Signal(EmSignal::Speech, 44100, 2, 0.5);
    const std::vector<uint8_t> whole = NmLayer1Test::EncodeLayer1(input, 44100, 2, 128000);
    MP3EncoderParams params = Layer1Params(44100, 2, 128000);
    MP3Encoder encoder;
    ASSERT_EQ(StsOk, encoder.Init(&params));
    AudioEncoderParams info;
    ASSERT_EQ(StsOk, encoder.GetInfo(&info));
    // One stereo frame of input: 384 sample frames of two 2-byte samples, 1536 bytes.
    EXPECT_EQ(384u * 2 * 2, info.m_suggestedInputSize);
    EXPECT_EQ(Layer1Encoder::MaximumFrameBytes, info.m_suggestedOutputSize);
    // Each call is offered 500 bytes beyond what is written so far, so the buffer must reach past
    // the end of the whole stream.
    std::vector<uint8_t> output(whole.size() + 1024);
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()),
                               reinterpret_cast<const uint8_t*>(input.data()) + input.size() * 2);
    MediaData in;
    MediaData out;
    ASSERT_EQ(StsOk, in.SetBufferPointer(bytes.data(), bytes.size()));
    size_t fed = 0;
    size_t written = 0;
    // The second round runs on the encoder after Reset and must give the same bytes, so no signal
    // history or padding state may survive.
    for (int round = 0; round < 2; ++round)
    {
        fed = 0;
        written = 0;
        while (fed < bytes.size())
        {
            // 1000 bytes more of input each time; room for one frame and a little.
            const size_t piece = std::min<size_t>(1000, bytes.size() - fed);
            // The window starts at the bytes the encoder left over. After 2000 bytes fed, one
            // frame of 1536 is gone and 464 remain, so the next window starts at byte 1536 and
            // holds 1464.
            ASSERT_EQ(StsOk, in.SetBufferPointer(bytes.data() + fed - in.GetDataSize(), in.GetDataSize() + piece));
            ASSERT_EQ(StsOk, in.SetDataSize(in.GetBufferSize()));
            fed += piece;
            ASSERT_EQ(StsOk, out.SetBufferPointer(output.data() + written, 500));
            const Status status = encoder.GetFrame(&in, &out);
            // StsNotEnoughData is normal here: the first 1000 bytes are less than a frame of 1536,
            // stay in the input and are offered again with the next piece.
            ASSERT_TRUE(status == StsOk || status == StsNotEnoughData) << status;
            EXPECT_LE(out.GetDataSize(), 500u);
            written += out.GetDataSize();
        }
        EXPECT_EQ(whole, std::vector<uint8_t>(output.begin(), output.begin() + static_cast<ptrdiff_t>(written)))
            << "round " << round;
        ASSERT_EQ(StsOk, encoder.Reset());
        // Drops the tail of less than a frame, 88200 - 57 * 1536 = 648 bytes. Left in place, it
        // would put the next round's first window before the start of the buffer.
        ASSERT_EQ(StsOk, in.SetBufferPointer(bytes.data(), 0));
    }
    EXPECT_EQ(StsNullPointer, encoder.GetFrame(nullptr, &out));
    EXPECT_EQ(StsOk, encoder.Close());
    // After Close both encoder pointers are null, so valid arguments now give StsNotInitialized.
    EXPECT_EQ(StsNotInitialized, encoder.GetFrame(&in, &out));
}
} // namespace
