/*
 * Checks the PCM, G.711 and G.726 encoders mostly through the packet call, which takes input from
 * a CmRawAudioData and replaces the payload of a packet. KitParams builds marked kit parameters,
 * Initialised hands them to Init, and EncodeAll repeats the packet call until it returns 0. Coded
 * bytes are compared with what ffmpeg produces from the same samples; PCM is compared with its own
 * input. The last test covers input below one coding unit and parameters that Init refuses.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCAudioTestSupport.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCDecoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedEncoders.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"

#include <gtest/gtest.h>

#include <memory>

namespace NmMediaProcessing
{
namespace
{
using namespace NmUMCAudioTest;
using NmGenericByteData::CmGenericAudioStreamDataPacket;
using NmTimeStamp::CmTimeSpan;

UMC::AudioEncoderParams KitParams(uint32_t codec, uint32_t subFormat, uint32_t channels, uint32_t rate, uint32_t bits)
{
    UMC::AudioEncoderParams params;
    // Type and subtype both need the mark: it tells the encoders that these fields hold a codec
    // number and sub-format rather than the kit's own values.
    params.m_info.m_streamType = codec | kWrappedStreamMark;
    params.m_info.m_streamSubtype = subFormat | kWrappedStreamMark;
    params.m_info.m_channels = channels;
    params.m_info.m_sampleFrequency = rate;
    params.m_info.m_bitPerSample = bits;
    return params;
}

// The parameters come by value because Init takes a pointer to non-const, which lets callers pass
// the result of KitParams directly.
template <class Encoder> std::unique_ptr<Encoder> Initialised(UMC::AudioEncoderParams params)
{
    auto encoder = std::make_unique<Encoder>();
    EXPECT_EQ(UMC::StsOk, encoder->Init(&params));
    return encoder;
}

CmRawAudioData Audio(const Bytes& bytes, uint64_t channels, uint64_t rate, uint64_t bits)
{
    CmRawAudioData audio(channels, rate, bits);
    audio.Append(bytes.data(), bytes.size());
    return audio;
}

// Every packet's payload of `input` encoded call after call until the input is used up.
Bytes EncodeAll(ImAudioEncoder& encoder, CmRawAudioData input, const CmGenericAudioEncodeParameters& parameters)
{
    Bytes encoded;
    // Starting at 1 forces a first call. `input` is a copy that each call shortens by what it
    // encoded, so the caller's audio stays whole and the loop ends when nothing is left.
    for (uint32_t more = 1; more != 0;)
    {
        CmGenericAudioStreamDataPacket packet(true);
        more = encoder.GetFrame(input, packet, parameters);
        encoded.insert(encoded.end(), packet.GetPayload(), packet.GetPayload() + packet.GetPayloadSize());
    }
    return encoded;
}

// A frame size of 0 and an empty time span set no limit on what one call takes.
const CmPCMEncoderParameters kWhole(1, 8000, 16, 0, CmTimeSpan());
// 20 ms a call.
const CmPCMEncoderParameters kPackets(1, 8000, 16, 0, CmTimeSpan(0, 0, 0, 0, 20));

TEST(UMCWrappedEncoders, G711EncodesAsFfmpegDoes)
{
    const Bytes tone = Lavfi("sine=frequency=700", 8000, 1, 0.5, "-f s16le");
    for (const auto& [law, subFormat] : {std::pair{"mulaw", AudioSubFormatMuLaw}, {"alaw", AudioSubFormatALaw}})
    {
        SCOPED_TRACE(law);
        const Bytes expected = NmTestSupport::FfmpegBytes(tone, "-f s16le -ar 8000 -ac 1",
                                                          std::string("-acodec pcm_") + law + " -f " + law);
        auto encoder = Initialised<CmUMCWrappedG711Encoder>(KitParams(AudioCodecG711, subFormat, 1, 8000, 16));
        // The 4000 samples go through in 25 calls of 160. The joined payloads must equal a single
        // ffmpeg run, so no sample may be lost or repeated between calls.
        EXPECT_EQ(expected, EncodeAll(*encoder, Audio(tone, 1, 8000, 16), kPackets));
    }
}

TEST(UMCWrappedEncoders, G726EncodesAsLibavcodecInBothPackings)
{
    // Two lowest bits clear: the 14-bit samples are exact whichever way 16 bits are cut.
    Bytes tone = Lavfi("sine=frequency=450", 8000, 1, 0.5, "-f s16le");
    // The samples are little-endian, so the even offsets hold the low bytes. Clearing two bits
    // there means that the encoder's shift by 2 discards nothing.
    for (size_t i = 0; i < tone.size(); i += 2)
        tone[i] &= 0xfc;
    for (int bits = 2; bits <= 5; ++bits)
        for (const bool msbFirst : {true, false})
        {
            const std::string format = msbFirst ? "g726" : "g726le";
            SCOPED_TRACE(format + " " + std::to_string(bits) + " bits");
            const Bytes expected = NmTestSupport::FfmpegBytes(tone, "-f s16le -ar 8000 -ac 1",
                                                              "-acodec " + format + " -code_size " +
                                                                  std::to_string(bits) + " -f " + format);
            const uint32_t subFormat = static_cast<uint32_t>((bits - 1) | (msbFirst ? AudioSubFormatMsbFirst : 0));
            auto encoder = Initialised<CmUMCWrappedG726Encoder>(KitParams(AudioCodecG726, subFormat, 1, 8000, 16));
            // Calls of 160 samples are whole groups of 8, so none leaves a remainder. The match
            // also needs the predictor to carry over from call to call.
            EXPECT_EQ(expected, EncodeAll(*encoder, Audio(tone, 1, 8000, 16), kPackets));
        }
}

TEST(UMCWrappedEncoders, OneCallTakesWhatTheFrameSettingsAllow)
{
    // Payload sizes are in bytes and a 16-bit mono sample has two. 20 ms at 8000 frames a second
    // is 160 samples or 320 bytes, at either sampling rate. 100000 bytes exceed one 65536-byte
    // piece yet arrive as one payload. Of 65537 bytes the first 65536 are taken; the last is half
    // a sample, so it stays and the call returns 1.
    const struct
    {
        const char* name;
        uint64_t inputBytes;
        uint64_t rate;
        uint64_t frameSize;
        int64_t frameMilliseconds;
        uint64_t payload;
        uint32_t samples;
        uint32_t more;
    } cases[] = {
        {"no settings, beyond one piece", 100000, 8000, 0, 0, 100000, 50000, 0},
        {"frame size", 2000, 8000, 640, 0, 640, 320, 1},
        {"frame duration at 8000 Hz", 2000, 8000, 0, 20, 320, 160, 1},
        {"frame duration at 16000 Hz counts 8000 frames a second", 2000, 16000, 0, 20, 320, 160, 1},
        {"odd byte left after a piece", 65537, 8000, 0, 0, 65536, 32768, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes(c.inputBytes);
        // Since 13 is odd, any 256 bytes in a row are all different, so a payload or remainder
        // that starts a few bytes off does not match.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 13);
        auto encoder =
            Initialised<CmUMCWrappedPCMAudioEncoder>(KitParams(AudioCodecPCM, 0, 1, static_cast<uint32_t>(c.rate), 16));
        const CmPCMEncoderParameters parameters(1, static_cast<uint32_t>(c.rate), 16, c.frameSize,
                                                CmTimeSpan(0, 0, 0, 0, c.frameMilliseconds));
        CmRawAudioData input = Audio(bytes, 1, c.rate, 16);
        CmGenericAudioStreamDataPacket packet(true);
        EXPECT_EQ(c.more, encoder->GetFrame(input, packet, parameters));
        // The size is asserted because the comparisons that follow slice the input by it.
        ASSERT_EQ(c.payload, packet.GetPayloadSize());
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<int64_t>(c.payload)),
                  Bytes(packet.GetPayload(), packet.GetPayload() + packet.GetPayloadSize()));
        EXPECT_EQ(c.samples, packet.GetNumberOfSamples());
        // The input keeps what was not taken, the set-aside surplus included.
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<int64_t>(c.payload), bytes.end()), Held(input));
    }
}

TEST(UMCWrappedEncoders, TooLittleInputOrRefusedParametersFail)
{
    auto pcm = Initialised<CmUMCWrappedPCMAudioEncoder>(KitParams(AudioCodecPCM, 0, 1, 8000, 16));
    CmRawAudioData oneByte = Audio({7}, 1, 8000, 16);
    CmGenericAudioStreamDataPacket packet(true);
    EXPECT_EQ(2, ErrorCodeOf<CmAudioEncoderError>([&] { pcm->GetFrame(oneByte, packet, kWhole); }));
    // The failed call must leave the byte in the input, so that a caller can add more and try
    // again.
    EXPECT_EQ(1u, oneByte.GetSize());
    auto g726 = Initialised<CmUMCWrappedG726Encoder>(KitParams(AudioCodecG721, 0, 1, 8000, 16));
    // Seven samples are one short of the group of 8 that G.726 encodes at a time.
    CmRawAudioData fewSamples = Audio(Bytes(14), 1, 8000, 16);
    EXPECT_EQ(2, ErrorCodeOf<CmAudioEncoderError>([&] { g726->GetFrame(fewSamples, packet, kWhole); }));

    const struct
    {
        const char* name;
        UMC::AudioEncoder* encoder;
        UMC::AudioEncoderParams params;
    } refused[] = {
        {"g711 stereo", new CmUMCWrappedG711Encoder, KitParams(AudioCodecG711, 1, 2, 8000, 16)},
        {"g711 codec 2", new CmUMCWrappedG711Encoder, KitParams(AudioCodecPCMLaw, 1, 1, 8000, 16)},
        {"g711 8-bit", new CmUMCWrappedG711Encoder, KitParams(AudioCodecG711, 2, 1, 8000, 8)},
        {"pcm no channels", new CmUMCWrappedPCMAudioEncoder, KitParams(AudioCodecPCM, 0, 0, 8000, 16)},
        {"pcm 4-bit", new CmUMCWrappedPCMAudioEncoder, KitParams(AudioCodecPCM, 0, 1, 8000, 4)},
        {"g721 packing bit alone", new CmUMCWrappedG726Encoder, KitParams(AudioCodecG721, 0x8000, 1, 8000, 16)},
        {"g726 sub-format 5", new CmUMCWrappedG726Encoder, KitParams(AudioCodecG726, 5, 1, 8000, 16)},
    };
    for (const auto& c : refused)
    {
        // The table holds bare pointers from new; each row's encoder is owned from here and freed
        // when its pass through the loop ends.
        const std::unique_ptr<UMC::AudioEncoder> owned(c.encoder);
        UMC::AudioEncoderParams params = c.params;
        EXPECT_EQ(UMC::StsInitFailed, c.encoder->Init(&params)) << c.name;
        UMC::MediaData in;
        UMC::MediaData out;
        // Both buffers exist, so the null check passes and the result shows that the refused Init
        // left the encoder unusable.
        EXPECT_EQ(UMC::StsNotInitialized, c.encoder->GetFrame(&in, &out)) << c.name;
    }
}
} // namespace
} // namespace NmMediaProcessing
