/*
 * Checks the PCM, G.711, G.726 and MPEG-1 audio decoders both through the packet call that fills a
 * CmRawAudioData and through the kit calls beneath it. A stream format first goes through the
 * decoder class's GetInitParameters, the resulting kit parameters initialise an instance, and
 * packets built by Fill are then decoded into an output whose free room bounds each call. Where
 * samples are compared with a reference, ffmpeg has decoded the same coded bytes; the other tests
 * compare sizes, parameters, error codes or two runs of one decoder. The packet call returns
 * nonzero while the packet holds more, and the decoder keeps the position between such calls.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCAudioTestSupport.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedG711Decoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedG726Decoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedMPEG1AudioDecoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedPCMAudioDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace NmMediaProcessing
{
namespace
{
using namespace NmUMCAudioTest;
using NmGenericByteData::CmGenericAudioStreamDataPacket;

SmAudioStreamFormat Format(uint32_t codec, uint16_t subFormat, uint64_t channels, uint64_t rate, uint64_t bits)
{
    return SmAudioStreamFormat{codec, subFormat, channels, rate, bits};
}

// A decoder of `Decoder`'s kind initialised for `format`; null (and a failure) when refused.
template <class Decoder> std::unique_ptr<Decoder> Initialised(const SmAudioStreamFormat& format)
{
    UMC::AudioDecoderParams params;
    // The ASSERT macros of gtest do not compile in a function that returns a value, so a refusal
    // is recorded here and the code still goes on to Init and returns the instance.
    EXPECT_TRUE(Decoder::GetInitParameters(format, params));
    auto decoder = std::make_unique<Decoder>();
    EXPECT_EQ(UMC::StsOk, decoder->Init(&params));
    return decoder;
}

TEST(UMCWrappedDecoders, G711PacketsDecodeAsFfmpegDecodesTheSameBytes)
{
    for (const auto& [law, subFormat] : {std::pair{"mulaw", AudioSubFormatMuLaw}, {"alaw", AudioSubFormatALaw}})
    {
        SCOPED_TRACE(law);
        const Bytes codes = Lavfi("sine=frequency=700", 8000, 1, 1.0, std::string("-acodec pcm_") + law + " -f " + law);
        // One second at 8000 Hz with one byte per sample. The size must be exact because the loop
        // below reads 160 bytes at each step: 50 full packets and no tail.
        ASSERT_EQ(8000u, codes.size());
        const Bytes expected =
            NmTestSupport::FfmpegBytes(codes, std::string("-f ") + law + " -ar 8000 -ac 1", "-f s16le");
        // The 16 bits are those of the decoded samples, not of the 8-bit codes; the rules test
        // below shows 8 being refused.
        auto decoder = Initialised<CmUMCWrappedG711Decoder>(Format(AudioCodecG711, subFormat, 1, 8000, 16));
        // Each code byte becomes one 16-bit sample, so 8000 codes need 16000 bytes. All packets
        // decode behind one another into this one buffer.
        CmRawAudioData output(1, 8000, 16, 2 * codes.size());
        // One packet per 20 ms.
        for (size_t at = 0; at < codes.size(); at += 160)
        {
            CmGenericAudioStreamDataPacket packet(true);
            Fill(packet, codes.data() + at, 160, AudioCodecG711, subFormat, 1, 8000, 16);
            EXPECT_EQ(0u, decoder->GetFrame(packet, output));
        }
        EXPECT_EQ(expected, Held(output));
    }
}

TEST(UMCWrappedDecoders, G726PacketsOfBothPackingsDecodeAsFfmpegDecodesThem)
{
    const Bytes tone = Lavfi("sine=frequency=600", 8000, 1, 0.5, "-f s16le");
    for (int bits = 2; bits <= 5; ++bits)
        for (const bool msbFirst : {true, false})
        {
            const std::string format = msbFirst ? "g726" : "g726le";
            SCOPED_TRACE(format + " " + std::to_string(bits) + " bits");
            const std::string codeSize = " -code_size " + std::to_string(bits);
            const Bytes stream = NmTestSupport::FfmpegBytes(tone, "-f s16le -ar 8000 -ac 1",
                                                            "-acodec " + format + codeSize + " -f " + format);
            // Half a second is 4000 samples, and 4000 codes of `bits` bits fill 500 * bits bytes:
            // 2000 for 4-bit codes.
            ASSERT_EQ(500u * bits, stream.size());
            const Bytes expected =
                NmTestSupport::FfmpegBytes(stream, "-f " + format + " -sample_rate 8000" + codeSize, "-f s16le");
            // The low part of the sub-format is the code width less one and bit 15 selects the
            // packing, so 4-bit codes packed from the most significant bit give 0x8003.
            const uint16_t subFormat = static_cast<uint16_t>((bits - 1) | (msbFirst ? AudioSubFormatMsbFirst : 0));
            auto decoder = Initialised<CmUMCWrappedG726Decoder>(Format(AudioCodecG726, subFormat, 1, 8000, 16));
            CmRawAudioData output(1, 8000, 16, 8000);
            // 20 * bits bytes hold 160 codes, which is 20 ms. Eight codes fill exactly `bits`
            // bytes, so a packet cut here never splits a group of eight, and each call can use up
            // its packet and return 0.
            for (size_t at = 0; at < stream.size(); at += 20 * bits)
            {
                CmGenericAudioStreamDataPacket packet(true);
                Fill(packet, stream.data() + at, 20 * bits, AudioCodecG726, subFormat, 1, 8000, 16);
                EXPECT_EQ(0u, decoder->GetFrame(packet, output));
            }
            EXPECT_EQ(expected, Held(output));
        }
}

// ADPCM decodes each code against a predictor that adapts as it goes, so the same packet gives
// other samples when it follows earlier data. The test uses this to see whether the reset took
// effect.
TEST(UMCWrappedDecoders, G726ResetStartsAFreshPredictor)
{
    const Bytes stream = Lavfi("sine=frequency=600", 8000, 1, 0.1, "-acodec g726 -code_size 4 -f g726");
    const SmAudioStreamFormat format = Format(AudioCodecG726, 0x8003, 1, 8000, 16);
    CmGenericAudioStreamDataPacket packet(true);
    Fill(packet, stream.data(), stream.size(), AudioCodecG726, 0x8003, 1, 8000, 16);
    auto fresh = Initialised<CmUMCWrappedG726Decoder>(format);
    // A byte holds two 4-bit codes and so yields two 16-bit samples, which is 4 bytes of output
    // for each byte of input.
    CmRawAudioData first(1, 8000, 16, 4 * stream.size());
    fresh->GetFrame(packet, first);
    CmRawAudioData second(1, 8000, 16, 4 * stream.size());
    fresh->GetFrame(packet, second);
    // This shows that the predictor carries over between packets. Without it the comparison after
    // the reset would also pass for a decoder whose reset did nothing.
    EXPECT_NE(Held(first), Held(second));
    fresh->ResetDecoder();
    CmRawAudioData afterReset(1, 8000, 16, 4 * stream.size());
    fresh->GetFrame(packet, afterReset);
    EXPECT_EQ(Held(first), Held(afterReset));
}

TEST(UMCWrappedDecoders, Mp2PacketsOfOneFrameDecodeAsFfmpegDecodesThem)
{
    // 128 kbit/s at 48 kHz: 384-byte frames without padding.
    const Bytes stream = Lavfi("sine=frequency=1000", 48000, 2, 0.5, "-acodec mp2 -b:a 128k -f mp2");
    // The loop below cuts the stream every 384 bytes, so it must be a whole number of frames: 144
    // * 128000 / 48000 = 384.
    ASSERT_EQ(0u, stream.size() % 384);
    // The mp3 demuxer of ffmpeg also reads Layer II streams, hence the format name that differs
    // from the encoder's.
    const Bytes expected = NmTestSupport::FfmpegBytes(stream, "-f mp3", "-f s16le");
    auto decoder =
        Initialised<CmUMCWrappedMPEG1AudioDecoder>(Format(AudioCodecMPEG1, AudioSubFormatLayerII, 2, 48000, 16));
    CmRawAudioData output(2, 48000, 16, 2 * expected.size());
    for (size_t at = 0; at < stream.size(); at += 384)
    {
        CmGenericAudioStreamDataPacket packet(true);
        Fill(packet, stream.data() + at, 384, AudioCodecMPEG1, AudioSubFormatLayerII, 2, 48000, 16);
        EXPECT_EQ(0u, decoder->GetFrame(packet, output));
    }
    EXPECT_EQ(expected, Held(output));

    // Two frames in one packet take two calls; half a frame is too little.
    decoder->ResetDecoder();
    // Layer II synthesis keeps filter history from frame to frame. The reset above clears it, so
    // the two frames can be compared with the very start of the expected samples.
    CmGenericAudioStreamDataPacket two(true);
    Fill(two, stream.data(), 768, AudioCodecMPEG1, AudioSubFormatLayerII, 2, 48000, 16);
    // A frame decodes to 1152 samples for each of 2 channels at 2 bytes, 4608 bytes in all, so
    // this room of 9216 bytes is filled exactly by two frames.
    CmRawAudioData frames(2, 48000, 16, 8 * 1152);
    // The first call decodes one frame and returns 1 because the second is still in the packet;
    // the same packet must be passed again to get it.
    EXPECT_EQ(1u, decoder->GetFrame(two, frames));
    EXPECT_EQ(0u, decoder->GetFrame(two, frames));
    EXPECT_EQ(Bytes(expected.begin(), expected.begin() + 2 * 4 * 1152), Held(frames));
    decoder->ResetDecoder();
    CmGenericAudioStreamDataPacket half(true);
    Fill(half, stream.data(), 192, AudioCodecMPEG1, AudioSubFormatLayerII, 2, 48000, 16);
    EXPECT_EQ(3, ErrorCodeOf<CmAudioDecoderError>([&] { decoder->GetFrame(half, frames); }));
}

TEST(UMCWrappedDecoders, ParameterRulesAcceptOnlyTheirFormats)
{
    // Each row is put to all four decoder classes, so a format that one accepts is also shown to
    // be refused by the other three.
    const struct
    {
        SmAudioStreamFormat format;
        bool pcm;
        bool g711;
        bool g726;
        // The default lets the rows for the other codecs leave this column out.
        bool mpeg1 = false;
    } cases[] = {
        {Format(AudioCodecMPEG1, AudioSubFormatLayerI, 2, 44100, 16), false, false, false, true},
        {Format(AudioCodecMPEG1, AudioSubFormatLayerII, 1, 32000, 16), false, false, false, true},
        {Format(AudioCodecMPEG1, 3, 2, 44100, 16), false, false, false, false},
        {Format(AudioCodecMPEG1, AudioSubFormatLayerII, 2, 44100, 8), false, false, false, false},
        {Format(AudioCodecPCM, 0, 2, 44100, 24), true, false, false},
        {Format(AudioCodecPCM, 0, 0, 44100, 16), false, false, false},
        {Format(AudioCodecPCM, 0, 1, 0, 16), false, false, false},
        {Format(AudioCodecG711, AudioSubFormatMuLaw, 1, 8000, 16), false, true, false},
        // Codec 3 is mono only; the same stream marked codec 2 decodes.
        {Format(AudioCodecG711, AudioSubFormatALaw, 2, 8000, 16), false, false, false},
        {Format(AudioCodecPCMLaw, AudioSubFormatALaw, 2, 8000, 16), false, true, false},
        {Format(AudioCodecPCMLaw, 3, 1, 8000, 16), false, false, false},
        {Format(AudioCodecG711, AudioSubFormatMuLaw, 1, 8000, 8), false, false, false},
        {Format(AudioCodecG726, 3, 1, 8000, 16), false, false, true},
        {Format(AudioCodecG726, 0x8004, 1, 8000, 16), false, false, true},
        {Format(AudioCodecG726, 5, 1, 8000, 16), false, false, false},
        {Format(AudioCodecG726, 3, 1, 16000, 16), false, false, false},
        {Format(AudioCodecG726, 3, 2, 8000, 16), false, false, false},
        // G.721 takes a sub-format of 0 as 4 bits, but not the packing bit alone.
        {Format(AudioCodecG721, 0, 1, 8000, 16), false, false, true},
        {Format(AudioCodecG721, 0x8000, 1, 8000, 16), false, false, false},
        {Format(AudioCodecG723, 2, 1, 8000, 16), false, false, true},
        {Format(AudioCodecG723, 3, 1, 8000, 16), false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.format.m_codec) + "/" + std::to_string(c.format.m_subFormat) + " " +
                     std::to_string(c.format.m_channels) + " ch " + std::to_string(c.format.m_bitsPerSample) + " bit");
        UMC::AudioDecoderParams params;
        EXPECT_EQ(c.pcm, CmUMCWrappedPCMAudioDecoder::GetInitParameters(c.format, params));
        EXPECT_EQ(c.g711, CmUMCWrappedG711Decoder::GetInitParameters(c.format, params));
        EXPECT_EQ(c.g726, CmUMCWrappedG726Decoder::GetInitParameters(c.format, params));
        EXPECT_EQ(c.mpeg1, CmUMCWrappedMPEG1AudioDecoder::GetInitParameters(c.format, params));
    }
    UMC::AudioDecoderParams params;
    // From here on the derived kit parameters are checked. Stream type and subtype both carry the
    // mark 0x100000, so codec 1 becomes 0x100001 and sub-format 0 becomes 0x100000. The PCM bit
    // rate is 16000 * 2 * 16 = 512000.
    ASSERT_TRUE(CmUMCWrappedPCMAudioDecoder::GetInitParameters(Format(AudioCodecPCM, 0, 2, 16000, 16), params));
    EXPECT_EQ(0x100001u, params.m_info.m_streamType);
    EXPECT_EQ(0x100000u, params.m_info.m_streamSubtype);
    EXPECT_EQ(512000u, params.m_info.m_bitrate);
    EXPECT_EQ(3u, params.m_info.m_channelMask);
    ASSERT_TRUE(CmUMCWrappedG711Decoder::GetInitParameters(Format(AudioCodecPCMLaw, 2, 2, 8000, 16), params));
    EXPECT_EQ(0x100002u, params.m_info.m_streamType);
    EXPECT_EQ(0x100002u, params.m_info.m_streamSubtype);
    // The kit parameters describe the coded side: 8 bits per code although the format said 16. The
    // bit rate is 8000 * 8 = 64000 for this stereo stream, without the channel count that enters
    // the PCM figure.
    EXPECT_EQ(8u, params.m_info.m_bitPerSample);
    EXPECT_EQ(64000u, params.m_info.m_bitrate);
    // With codec 7 a sub-format of 2 means 5-bit codes, where codec 9 would count it as 3 bits.
    // The rate follows as 8000 * 5 = 40000, and the packing bit survives in the subtype beside the
    // mark: 0x100000 | 0x8002.
    ASSERT_TRUE(CmUMCWrappedG726Decoder::GetInitParameters(Format(AudioCodecG723, 0x8002, 1, 8000, 16), params));
    EXPECT_EQ(0x100007u, params.m_info.m_streamType);
    EXPECT_EQ(0x108002u, params.m_info.m_streamSubtype);
    EXPECT_EQ(5u, params.m_info.m_bitPerSample);
    EXPECT_EQ(40000u, params.m_info.m_bitrate);
}

TEST(UMCWrappedDecoders, KitInitialisationRefusesWhatItCannotDecode)
{
    CmUMCWrappedG711Decoder g711;
    CmUMCWrappedPCMAudioDecoder pcm;
    CmUMCWrappedG726Decoder g726;
    // Encoder parameters share the kit's base type with decoder parameters, so Init accepts the
    // pointer and must tell the kind apart at run time.
    UMC::AudioEncoderParams otherKind;
    UMC::AudioDecoderParams unmarked;
    unmarked.m_info = {3, 1, 1, 8000, 8, 4, 64000};
    for (UMC::AudioDecoder* decoder : {static_cast<UMC::AudioDecoder*>(&g711), static_cast<UMC::AudioDecoder*>(&pcm),
                                       static_cast<UMC::AudioDecoder*>(&g726)})
    {
        EXPECT_EQ(UMC::StsNullPointer, decoder->Init(nullptr));
        EXPECT_EQ(UMC::StsInvalidParams, decoder->Init(&otherKind));
        UMC::MediaData in;
        UMC::MediaData out;
        EXPECT_EQ(UMC::StsNotInitialized, decoder->GetFrame(&in, &out));
        // The decoder is still uninitialised here, so this result shows that null arguments are
        // reported ahead of the missing initialisation.
        EXPECT_EQ(UMC::StsNullPointer, decoder->GetFrame(nullptr, &out));
    }
    // Unmarked G.711 parameters pass through the mark removal unchanged.
    EXPECT_EQ(UMC::StsOk, g711.Init(&unmarked));
    // These parameters name codec 3, which neither the PCM nor the G.726 decoder takes.
    EXPECT_EQ(UMC::StsInitFailed, pcm.Init(&unmarked));
    EXPECT_EQ(UMC::StsInitFailed, g726.Init(&unmarked));
    // The refused Init above left no coder state behind, and Reset reports that as a failure.
    EXPECT_EQ(UMC::StsFailed, g726.Reset());
    UMC::AudioDecoderParams info;
    EXPECT_EQ(UMC::StsOk, g711.GetInfo(&info));
    // After Init the info describes decoded audio: 16 bits per sample, and a suggested output of 2
    // bytes, which is one mono sample.
    EXPECT_EQ(16u, info.m_info.m_bitPerSample);
    EXPECT_EQ(2u, info.m_suggestedOutputSize);
}

// A packet decoded call by call with `room` bytes of output room each time: the bytes each call
// adds, and the error code that ends it (-1 for none).
struct SmCalls
{
    std::vector<uint64_t> added;
    int64_t error = -1;
    // The defaulted comparison covers the sizes, their order and the final error at once, so one
    // EXPECT_EQ checks a whole run.
    friend bool operator==(const SmCalls&, const SmCalls&) = default;
};

SmCalls DecodeInPieces(ImAudioDecoder& decoder, const CmGenericAudioStreamDataPacket& packet, uint64_t room)
{
    SmCalls calls;
    // The limit ends the loop for a decoder that keeps reporting more without getting to the end
    // of the packet.
    for (int call = 0; call < 10; ++call)
    {
        // A new output for each call makes its size the bytes of that call alone. Stereo and
        // 24-bit rows use this mono 16-bit one too, since just the size is read.
        CmRawAudioData output(1, 8000, 16, room);
        uint32_t more = 0;
        calls.error = ErrorCodeOf<CmAudioDecoderError>([&] { more = decoder.GetFrame(packet, output); });
        // Leaving before the push keeps a failed call out of the list: five bytes of stereo A-law
        // give {8} from the first call and error 3 from the second.
        if (calls.error != -1)
            break;
        calls.added.push_back(output.GetSize());
        if (more == 0)
            break;
    }
    return calls;
}

TEST(UMCWrappedDecoders, PacketsDecodePieceByPieceWithinTheOutputRoom)
{
    // The sizes follow from whole units. G.726 at 4 bits turns 4 bytes into 8 samples, or 16
    // bytes: a room of 300 takes 18 such groups for 288 bytes, and the 28 bytes left give 7 groups
    // for 112. PCM in 24-bit stereo has 6-byte frames, so 7 bytes give 6 and the odd byte then
    // fails. G.711 with room for 200 bytes takes 100 codes, then the other 60.
    const struct
    {
        const char* name;
        SmAudioStreamFormat format;
        uint64_t payload;
        uint64_t room;
        // A row that gives no number after the sizes keeps the error at -1, meaning that its last
        // call ended the packet normally.
        SmCalls calls;
    } cases[] = {
        {"g711 in one call", Format(AudioCodecG711, AudioSubFormatMuLaw, 1, 8000, 16), 160, 320, {{320}}},
        {"g711 in 200-byte pieces", Format(AudioCodecG711, AudioSubFormatMuLaw, 1, 8000, 16), 160, 200, {{200, 120}}},
        {"g711 stereo odd byte", Format(AudioCodecPCMLaw, AudioSubFormatALaw, 2, 8000, 16), 5, 100, {{8}, 3}},
        {"g711 no room", Format(AudioCodecG711, AudioSubFormatALaw, 1, 8000, 16), 10, 1, {{}, 3}},
        {"pcm 24-bit stereo remainder", Format(AudioCodecPCM, 0, 2, 8000, 24), 7, 100, {{6}, 3}},
        {"g726 32 kbit/s", Format(AudioCodecG726, 3, 1, 8000, 16), 100, 400, {{400}}},
        {"g726 32 kbit/s in pieces", Format(AudioCodecG726, 3, 1, 8000, 16), 100, 300, {{288, 112}}},
        {"g726 short payload", Format(AudioCodecG726, 3, 1, 8000, 16), 3, 400, {{}, 3}},
        {"g726 40 kbit/s no room", Format(AudioCodecG726, 4, 1, 8000, 16), 10, 15, {{}, 3}},
        {"pcm room for one frame", Format(AudioCodecPCM, 0, 2, 8000, 16), 12, 7, {{4, 4, 4}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ImAudioDecoder> decoder;
        if (c.format.m_codec == AudioCodecPCM)
            decoder = Initialised<CmUMCWrappedPCMAudioDecoder>(c.format);
        else if (c.format.m_codec == AudioCodecG726)
            decoder = Initialised<CmUMCWrappedG726Decoder>(c.format);
        else
            decoder = Initialised<CmUMCWrappedG711Decoder>(c.format);
        Bytes payload(c.payload);
        // Sizes are all that is compared, so the payload needs no meaningful codes.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(i * 37 + 1);
        CmGenericAudioStreamDataPacket packet(true);
        Fill(packet, payload.data(), payload.size(), c.format.m_codec, c.format.m_subFormat,
             static_cast<uint32_t>(c.format.m_channels), c.format.m_samplingRate,
             static_cast<uint32_t>(c.format.m_bitsPerSample));
        EXPECT_EQ(c.calls, DecodeInPieces(*decoder, packet, c.room));
        // After a failure or the packet's end the next call starts at the packet start again.
        const SmCalls again = DecodeInPieces(*decoder, packet, c.room);
        EXPECT_EQ(c.calls, again);
    }
}

TEST(UMCWrappedDecoders, PiecesContinueWhereThePreviousCallStopped)
{
    Bytes codes(160);
    // The codes are all different, so a piece that repeats or skips part of the packet changes the
    // samples.
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<uint8_t>(i);
    auto decoder = Initialised<CmUMCWrappedG711Decoder>(Format(AudioCodecG711, AudioSubFormatALaw, 1, 8000, 16));
    CmGenericAudioStreamDataPacket packet(true);
    Fill(packet, codes.data(), codes.size(), AudioCodecG711, AudioSubFormatALaw, 1, 8000, 16);
    CmRawAudioData whole(1, 8000, 16, 320);
    EXPECT_EQ(0u, decoder->GetFrame(packet, whole));
    // The complete decode above ended the packet, so this call starts at its beginning. A room of
    // 200 bytes takes 100 of the 160 codes, and the call returns 1.
    CmRawAudioData pieces(1, 8000, 16, 200);
    EXPECT_EQ(1u, decoder->GetFrame(packet, pieces));
    // The remaining 60 codes need 120 bytes. The samples already held must stay in place, as the
    // comparison below covers both pieces together.
    pieces.Reserve(120, true);
    EXPECT_EQ(0u, decoder->GetFrame(packet, pieces));
    EXPECT_EQ(Held(whole), Held(pieces));
}
} // namespace
} // namespace NmMediaProcessing
