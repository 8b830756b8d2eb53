/*
 * Runs packets through the whole transcoder and checks what comes out. The main test has ffmpeg
 * encode a sine wave, cuts the stream into packets and transcodes them in order, then compares the
 * PCM with ffmpeg's own decoding and resampling of the same stream. The comparison is a
 * signal-to-noise ratio, since two resamplers need not agree bit for bit. The smaller tests feed
 * one packet each: one shorter than the frame size and one that cannot be decoded.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCAudioTestSupport.h"
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Audio/AudioCoding/GenericAudioTranscoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace NmMediaProcessing
{
namespace
{
using namespace NmUMCAudioTest;
using NmGenericByteData::CmGenericAudioStreamDataPacket;
using NmTimeStamp::CmTimeSpan;

// Joins byte pairs with the low byte first, so 0x34 0x12 becomes 0x1234; an odd last byte is
// ignored.
std::vector<int16_t> Samples(const Bytes& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Signal over difference in dB of interleaved stereo `actual` against `reference`, over the
// middle half (clear of the resamplers' edges), at the lag within 40 frames that fits best. The
// resampler's filter passes 0.98 of the signal.
double SignalToNoise(const std::vector<int16_t>& reference, const std::vector<int16_t>& actual)
{
    double best = -1e9;
    // Dividing and multiplying by 2 rounds down to an even index, so the range starts on a left
    // sample. For 15360 samples it runs from 3840 up to 11520.
    const int64_t begin = static_cast<int64_t>(reference.size()) / 4 / 2 * 2;
    const int64_t end = static_cast<int64_t>(reference.size()) * 3 / 4;
    // Lags count samples, two per frame, so 80 is 40 frames. The step of 2 keeps left compared
    // with left and right with right.
    for (int64_t lag = -80; lag <= 80; lag += 2)
    {
        double signal = 0;
        double noise = 0;
        for (int64_t i = begin; i < end; ++i)
        {
            const int64_t j = i + lag;
            // Skipping before either sum is touched keeps signal and noise over the same samples.
            if (j < 0 || j >= static_cast<int64_t>(actual.size()))
                continue;
            const double difference = actual[static_cast<size_t>(j)] / 0.98 - reference[static_cast<size_t>(i)];
            signal += double(reference[static_cast<size_t>(i)]) * reference[static_cast<size_t>(i)];
            noise += difference * difference;
        }
        // The floor of 1.0 avoids a division by zero when both signals are identical. If no sample
        // overlapped, the logarithm of 0 is minus infinity and best keeps its old value.
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

TEST(GenericAudioTranscoder, EachCodecToPcm16kStereoAsFfmpegResamples)
{
    // packetBytes holds 20 ms for the first four cases: 160 samples of 3 bits make 60 bytes for
    // G.726, and 960 stereo frames of 4 bytes make 3840 for PCM. The mp2 packet is one frame of
    // 1152 samples, 24 ms, which at 128 kbit/s is 384 bytes.
    const struct
    {
        const char* name;
        uint32_t codec;
        uint16_t subFormat;
        uint32_t channels;
        int rate;
        std::string encode;
        std::string format;
        size_t packetBytes;
    } cases[] = {
        {"mulaw", AudioCodecG711, AudioSubFormatMuLaw, 1, 8000, "-acodec pcm_mulaw -f mulaw", "-f mulaw -ar 8000 -ac 1",
         160},
        {"alaw", AudioCodecG711, AudioSubFormatALaw, 1, 8000, "-acodec pcm_alaw -f alaw", "-f alaw -ar 8000 -ac 1",
         160},
        {"g726le 24 kbit/s", AudioCodecG726, 2, 1, 8000, "-acodec g726le -code_size 3 -f g726le",
         "-f g726le -code_size 3 -sample_rate 8000", 60},
        {"pcm 48 kHz stereo", AudioCodecPCM, 0, 2, 48000, "-f s16le", "-f s16le -ar 48000 -ac 2", 3840},
        {"mp2", AudioCodecMPEG1, AudioSubFormatLayerII, 2, 48000, "-acodec mp2 -b:a 128k -f mp2", "-f mp3", 384},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Mono goes to both channels at full level (ffmpeg's own upmix lowers it by 3 dB).
        const std::string upmix = c.channels == 1 ? "-af 'pan=stereo|c0=c0|c1=c0' " : "";
        const Bytes stream = Lavfi("sine=frequency=440", c.rate, static_cast<int>(c.channels), 0.48, c.encode);
        const std::vector<int16_t> expected =
            Samples(NmTestSupport::FfmpegBytes(stream, c.format, upmix + "-ar 16000 -ac 2 -f s16le"));
        // Frame size 0 and an empty duration select draining, so a call returns with more cleared.
        CmGenericAudioTranscoder transcoder(CmPCMEncoderParameters(2, 16000, 16, 0, CmTimeSpan()));
        Bytes transcoded;
        // An incomplete packet at the end of the stream is left out.
        for (size_t at = 0; at + c.packetBytes <= stream.size(); at += c.packetBytes)
        {
            CmGenericAudioStreamDataPacket packet(true);
            Fill(packet, stream.data() + at, c.packetBytes, c.codec, c.subFormat, c.channels, c.rate, 16);
            // Numbers follow each other without a gap, as a gap is a reason for decoders to forget
            // their state.
            packet.SetSequenceNumber(static_cast<uint16_t>(at / c.packetBytes));
            bool more = true;
            // The limit of four calls keeps a transcoder that goes on asking for more from hanging
            // the test.
            for (int call = 0; more && call < 4; ++call)
            {
                CmGenericAudioStreamDataPacket output(true);
                transcoder.Transcode(packet, output, more);
                EXPECT_EQ(AudioCodecPCM, output.GetCodec());
                EXPECT_EQ(16000u, output.GetSamplingRate());
                transcoded.insert(transcoded.end(), output.GetPayload(), output.GetPayload() + output.GetPayloadSize());
            }
        }
        const std::vector<int16_t> actual = Samples(transcoded);
        // Leaves a tenth for samples held back in the codecs and resampler. It also stops the test
        // before the ratio is taken over too little audio.
        ASSERT_GT(actual.size(), expected.size() * 9 / 10);
        // 40 dB means the difference has at most 1/10000 of the signal's power.
        EXPECT_GE(SignalToNoise(expected, actual), 40.0);
    }
}

TEST(GenericAudioTranscoder, TooLittleForTheEncoderWaitsForTheNextInput)
{
    // 20 ms a packet out, 10 ms a packet in.
    CmGenericAudioTranscoder transcoder(CmPCMEncoderParameters(1, 8000, 16, 320, CmTimeSpan()));
    // 80 A-law bytes decode to 80 samples of 16 bits, which are the 160 bytes expected below, half
    // of the 320-byte frame size.
    const Bytes half(80, 0xd5);
    CmGenericAudioStreamDataPacket packet(true);
    Fill(packet, half.data(), half.size(), AudioCodecG711, AudioSubFormatALaw, 1, 8000, 16);
    bool more = true;
    CmGenericAudioStreamDataPacket output(true);
    transcoder.Transcode(packet, output, more);
    EXPECT_FALSE(more);
    EXPECT_EQ(160u, output.GetPayloadSize());
}

TEST(GenericAudioTranscoder, UndecodableInputIsADecodingError)
{
    CmGenericAudioTranscoder transcoder(CmPCMEncoderParameters(1, 8000, 16, 0, CmTimeSpan()));
    const Bytes payload(10);
    CmGenericAudioStreamDataPacket packet(true);
    Fill(packet, payload.data(), payload.size(), AudioCodecG722, 0, 1, 16000, 16);
    CmGenericAudioStreamDataPacket output(true);
    bool more = false;
    // Code 0 is DecodingFailed in the transcoder's own numbering.
    EXPECT_EQ(0, ErrorCodeOf<CmAudioTranscoderError>([&] { transcoder.Transcode(packet, output, more); }));
    // The failure reaches the caller as an exception only and is not also kept as the last error.
    EXPECT_FALSE(transcoder.HasLastError());
}
} // namespace
} // namespace NmMediaProcessing
