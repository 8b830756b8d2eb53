/*
 * Checks the decoder factory's refusals and the generic decoder's handling of empty and foreign
 * packets, sequence gaps, format changes and limits. Packets are built in memory. PCM comes out as
 * it went in, so its output can be compared with the payload byte for byte, while G.726 carries
 * state from packet to packet and so shows whether a decoder was reset.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCAudioTestSupport.h"
#include "MediaProcessing/Audio/AudioCoding/AudioDecoderFactory.h"
#include "MediaProcessing/Audio/AudioCoding/GenericAudioDecoder.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmUMCAudioTest;
using NmGenericByteData::CmGenericAudioStreamDataPacket;
using NmTimeStamp::CmTimeSpan;

const CmGenericAudioDecodeParameters kNoLimit;

std::unique_ptr<CmGenericAudioStreamDataPacket> Packet(const Bytes& payload, uint32_t codec, uint16_t subFormat,
                                                       uint16_t sequence, uint32_t channels = 1, uint64_t rate = 8000,
                                                       uint32_t bits = 16)
{
    auto packet = std::make_unique<CmGenericAudioStreamDataPacket>(true);
    Fill(*packet, payload.data(), payload.size(), codec, subFormat, channels, rate, bits);
    packet->SetSequenceNumber(sequence);
    return packet;
}

// The i / 251 term shifts the pattern from block to block, so pieces swapped or lost at a
// 65536-byte border show: byte 0 is 0, but byte 65536 is 261 mod 256 = 5.
Bytes Counting(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Every refusal must carry code 2 and its exact message: PCM with no channels, G.711 with two,
// G.726 at 16000 Hz, MPEG-1 with sub-format 3, then two codecs for which the factory has no
// decoder.
TEST(AudioDecoderFactory, RefusesFormatsWithoutADecoder)
{
    const struct
    {
        SmAudioStreamFormat format;
        const char* message;
    } cases[] = {
        {{AudioCodecPCM, 0, 0, 8000, 16}, "Error getting initialization parameters of pcm decoder!"},
        {{AudioCodecG711, AudioSubFormatMuLaw, 2, 8000, 16},
         "Error getting initialization parameters of g711 decoder!"},
        {{AudioCodecG726, 3, 1, 16000, 16}, "Error getting initialization parameters of g726 decoder!"},
        {{AudioCodecMPEG1, 3, 2, 44100, 16}, "Error getting initialization parameters of MPEG1 audio decoder!"},
        {{AudioCodecG722, 0, 1, 16000, 16}, "Unknown codec found!"},
        {{AudioCodecUnknown, 0, 1, 8000, 16}, "Unknown codec found!"},
    };
    for (const auto& c : cases)
    {
        try
        {
            CmAudioDecoderFactory::CreateDecoder(c.format);
            ADD_FAILURE() << c.message;
        }
        catch (const CmAudioDecoderError& e)
        {
            EXPECT_EQ(2u, e.GetErrorCode());
            EXPECT_EQ(c.message, e.GetMessage());
        }
    }
    // A G.711 stream of two channels decodes when marked as codec 2.
    EXPECT_NE(nullptr, CmAudioDecoderFactory::CreateDecoder({AudioCodecPCMLaw, AudioSubFormatMuLaw, 2, 8000, 16}));
    EXPECT_NE(nullptr, CmAudioDecoderFactory::CreateDecoder({AudioCodecMPEG4AAC, 0, 2, 48000, 16}));
}

// The first packet leaves bytes in the output and a format in the decoder. The empty packet must
// then clear the bytes and put the fixed mono 8000 Hz format on the output, yet leave the
// decoder's own stream format alone.
TEST(GenericAudioDecoder, EmptyAndForeignPackets)
{
    CmGenericAudioDecoder decoder(kNoLimit);
    bool more = true;
    CmRawAudioData output(2, 44100, 24);
    decoder.Decode(*Packet(Counting(8), AudioCodecPCM, 0, 1), output, more);
    const SmAudioStreamFormat format = decoder.GetStreamFormat();
    CmGenericAudioStreamDataPacket empty(true);
    decoder.Decode(empty, output, more);
    EXPECT_FALSE(more);
    EXPECT_EQ(0u, output.GetSize());
    EXPECT_EQ(1u, output.GetNumberOfChannels());
    EXPECT_EQ(8000u, output.GetSamplingRate());
    EXPECT_EQ(16u, output.GetBitsPerSample());
    EXPECT_EQ(format, decoder.GetStreamFormat());

    // Also generic byte data but no audio stream packet, so the cast in Decode gives null and code
    // 1 is thrown.
    NmGenericByteData::CmGenericVideoStreamDataPacket video(true);
    EXPECT_EQ(1, ErrorCodeOf<CmAudioDecoderError>([&] { decoder.Decode(video, output, more); }));
}

// Three 20 ms G.726 packets given sequence numbers: whether the decoder was reset before each
// shows in its output, which then equals a fresh decoder's.
TEST(GenericAudioDecoder, GapsInTheSequenceResetTheDecoder)
{
    // 0.06 s at 8000 Hz are 480 samples; at 4 bits each they make 240 bytes, or three payloads of
    // 80.
    const Bytes stream = Lavfi("sine=frequency=600", 8000, 1, 0.06, "-acodec g726 -code_size 4 -f g726");
    ASSERT_EQ(240u, stream.size());
    std::vector<Bytes> payloads;
    for (size_t at = 0; at < 240; at += 80)
        payloads.emplace_back(stream.begin() + static_cast<int64_t>(at),
                              stream.begin() + static_cast<int64_t>(at) + 80);
    auto decodeEach = [&](const std::vector<uint16_t>& sequence, bool freshEach)
    {
        std::vector<Bytes> outputs;
        CmGenericAudioDecoder decoder(kNoLimit);
        for (size_t i = 0; i < payloads.size(); ++i)
        {
            // Drops the codec decoder, so the payload is decoded without the state left by the one
            // before.
            if (freshEach)
                decoder.Reset();
            CmRawAudioData output;
            bool more = false;
            decoder.Decode(*Packet(payloads[i], AudioCodecG726, 0x8003, sequence[i]), output, more);
            outputs.push_back(Held(output));
        }
        return outputs;
    };
    const std::vector<Bytes> continuous = decodeEach({1, 2, 3}, false);
    const std::vector<Bytes> fresh = decodeEach({1, 2, 3}, true);
    // If carried state made no difference to the third packet, the comparisons below could not
    // tell a reset from none.
    ASSERT_NE(continuous[2], fresh[2]);
    // A skipped number, a wrap from 65535 to 0, which is no gap, and a repeated number, which is
    // one. The first flag of a row is never read, as the first packet meets a new decoder anyway.
    const struct
    {
        std::vector<uint16_t> sequence;
        std::vector<bool> reset;
    } cases[] = {
        {{7, 8, 10}, {true, false, true}},
        {{65534, 65535, 0}, {true, false, false}},
        {{5, 6, 6}, {true, false, true}},
    };
    for (const auto& c : cases)
    {
        const std::vector<Bytes> outputs = decodeEach(c.sequence, false);
        for (size_t i = 1; i < outputs.size(); ++i)
            EXPECT_EQ(c.reset[i] ? fresh[i] : continuous[i], outputs[i])
                << "packet " << i << " of " << c.sequence[0] << ", " << c.sequence[1] << ", " << c.sequence[2];
    }
}

// The numbers 1 and 2 follow on, so only the changed sub-format can bring the new decoder. 80
// bytes at 4 bits a sample are 160 samples or 320 bytes; at 3 bits, 26 groups of 8 samples are 416
// bytes.
TEST(GenericAudioDecoder, ANewFormatMakesANewDecoder)
{
    CmGenericAudioDecoder decoder(kNoLimit);
    const Bytes payload = Counting(80);
    CmRawAudioData output;
    bool more = false;
    decoder.Decode(*Packet(payload, AudioCodecG726, 3, 1), output, more);
    EXPECT_EQ(320u, output.GetSize());
    // 24 kbit/s: 26 whole groups of 3 bytes.
    CmRawAudioData second;
    decoder.Decode(*Packet(payload, AudioCodecG726, 2, 2), second, more);
    EXPECT_EQ(2u * 8 * 26, second.GetSize());
    EXPECT_EQ(2u, decoder.GetStreamFormat().m_subFormat);
}

// 20 ms of 16-bit mono at 8000 Hz are 320 bytes, so 1000 bytes take calls of 320, 320, 320 and 40.
// With one limit at zero the whole 200000 bytes come in one call. In the last row the cap is 4000
// bytes, the smaller of 16000 and 4000, and is not reached.
TEST(GenericAudioDecoder, LimitsCapOneCallOnlyWhenBothAreSet)
{
    const struct
    {
        const char* name;
        uint64_t maximumSize;
        int64_t maximumMilliseconds;
        uint64_t payload;
        std::vector<uint64_t> sizes;
    } cases[] = {
        {"no limits", 0, 0, 200000, {200000}},
        {"duration only", 0, 20, 200000, {200000}},
        {"size only", 320, 0, 200000, {200000}},
        {"20 ms and 320 bytes", 320, 20, 1000, {320, 320, 320, 40}},
        {"20 ms and a larger size", 100000, 20, 1000, {320, 320, 320, 40}},
        {"limit above the payload", 4000, 1000, 1000, {1000}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmGenericAudioDecoder decoder(
            CmGenericAudioDecodeParameters(c.maximumSize, CmTimeSpan(0, 0, 0, 0, c.maximumMilliseconds)));
        const Bytes payload = Counting(c.payload);
        const auto packet = Packet(payload, AudioCodecPCM, 0, 1);
        Bytes decoded;
        std::vector<uint64_t> sizes;
        bool more = true;
        // Ten calls at most, so a more flag that never clears fails the size check instead of
        // looping for ever.
        for (int call = 0; more && call < 10; ++call)
        {
            CmRawAudioData output;
            decoder.Decode(*packet, output, more);
            sizes.push_back(output.GetSize());
            const Bytes held = Held(output);
            decoded.insert(decoded.end(), held.begin(), held.end());
        }
        EXPECT_EQ(c.sizes, sizes);
        EXPECT_EQ(payload, decoded);
    }
}

// The second payload is longer than two pieces of 65536 bytes and must land in order behind the
// 1000 bytes already held.
TEST(GenericAudioDecoder, UnlimitedOutputKeepsWhatItHeld)
{
    CmGenericAudioDecoder decoder(kNoLimit);
    const Bytes first = Counting(1000);
    CmRawAudioData output;
    bool more = false;
    decoder.Decode(*Packet(first, AudioCodecPCM, 0, 1), output, more);
    const Bytes second = Counting(150001);
    decoder.Decode(*Packet(second, AudioCodecPCM, 0, 2), output, more);
    Bytes expected = first;
    // The odd last byte is no whole sample and stays undecoded.
    expected.insert(expected.end(), second.begin(), second.end() - 1);
    EXPECT_FALSE(more);
    EXPECT_EQ(expected, Held(output));
}
} // namespace
} // namespace NmMediaProcessing
