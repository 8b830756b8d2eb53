/*
 * Checks the resampler through its public calls: which targets the constructor takes, which bytes
 * come out for given bytes, when waiting history asks for another call, and what a refused input
 * leaves behind. Helpers turn vectors into raw audio and back, so expectations are plain vectors.
 * Conversions at one rate are compared with literal values. Conversions between rates are compared
 * with the single-channel rate resampler, so they show how channels are routed, not whether the
 * filter itself is right.
 */
#include "MediaProcessing/Audio/GenericAudio/GenericAudioResampler.h"

#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/AudioFfmpegTestSupport.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using NmMediaProcessing::CmAudioResamplerError;
using NmMediaProcessing::CmGenericAudioResampler;
using NmMediaProcessing::CmGenericRateResampler;
using NmMediaProcessing::CmRawAudioData;

namespace
{
struct SmFormat
{
    uint64_t channels;
    uint64_t rate;
    uint64_t bits;
};

CmRawAudioData Audio(const SmFormat& format, const std::vector<uint8_t>& bytes)
{
    CmRawAudioData data(format.channels, format.rate, format.bits);
    data.Append(bytes.data(), bytes.size());
    return data;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    // memcpy must not get the null pointer that an empty vector may return, even for 0 bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<int16_t> Samples16(const CmRawAudioData& data)
{
    // The division drops an odd last byte: 5 bytes give 2 samples.
    std::vector<int16_t> samples(data.GetSize() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), data.GetData(), samples.size() * 2);
    return samples;
}

std::vector<uint8_t> Bytes(const CmRawAudioData& data)
{
    return std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize());
}

// Channel `channel` of interleaved 16-bit samples.
std::vector<int16_t> Channel(const std::vector<int16_t>& samples, size_t channels, size_t channel)
{
    std::vector<int16_t> out;
    // Starts at the channel's own index and steps a frame at a time: {1, 2, 3, 4} with 2 channels
    // and channel 1 gives {2, 4}.
    for (size_t i = channel; i < samples.size(); i += channels)
        out.push_back(samples[i]);
    return out;
}

// Gives the reference for one channel. The resampler starts with equal rates and builds the needed
// filter when input arrives at another rate. No flush follows, so samples still in its history are
// missing here, as they are after a single Resample call.
std::vector<int16_t> RateResampled(const std::vector<int16_t>& mono, uint64_t inputRate, uint64_t outputRate)
{
    CmGenericRateResampler resampler(outputRate, outputRate);
    CmRawAudioData output;
    resampler.ChangeRate(Audio({1, inputRate, 16}, Bytes16(mono)), output);
    return Samples16(output);
}
} // namespace

TEST(GenericAudioResampler, AcceptsOnlyTargetsItCanProduce)
{
    struct SmCase
    {
        SmFormat target;
        const char* message; // null: accepted
    };
    // Both sides of each limit appear: 255 and 256 channels, 2800 and 2799 Hz, 192000 and 192001
    // Hz. 4294967295 would be -1 in a 32-bit int and 255 in a byte, so the check has to see the
    // full value. The row of zeros fixes the order: channels are reported first.
    const SmCase cases[] = {
        {{0, 8000, 16}, "Cannot resample to 0 channels!"},
        {{256, 8000, 16}, "Cannot resample to more than 255 channels!"},
        {{4294967295, 8000, 16}, "Cannot resample to more than 255 channels!"},
        {{255, 8000, 16}, nullptr},
        {{1, 0, 16}, "Cannot resample to a sampling rate of 0!"},
        {{1, 192001, 16}, "Cannot resample to a sampling rate above 192kHz!"},
        {{1, 2799, 16}, "Cannot resample to a sampling rate below 2800Hz!"},
        {{1, 8000, 0}, "Cannot resample to 0 bit sample precision!"},
        {{0, 0, 0}, "Cannot resample to 0 channels!"},
        {{1, 2800, 16}, nullptr},
        {{6, 192000, 8}, nullptr},
    };
    for (const SmCase& c : cases)
    {
        try
        {
            CmGenericAudioResampler resampler(c.target.channels, c.target.rate, c.target.bits);
            // The message is streamed only when the check fails, so a null one is never printed.
            EXPECT_EQ(nullptr, c.message) << "accepted " << c.message;
        }
        catch (const CmAudioResamplerError& error)
        {
            EXPECT_STREQ(c.message, error.GetMessage().c_str());
            EXPECT_EQ(0u, error.GetErrorCode());
            EXPECT_NE(std::string::npos,
                      error.GetLocation().find("NmMediaProcessing::CmGenericAudioResampler::CmGenericAudioResampler"));
        }
    }
}

TEST(GenericAudioResampler, ConvertsPrecisionAndChannelsAtTheSameRate)
{
    struct SmCase
    {
        const char* name;
        SmFormat input;
        std::vector<uint8_t> in;
        SmFormat target;
        std::vector<uint8_t> out;
    };
    const std::vector<uint8_t> mono16 = Bytes16({0, -32768, 32767, 1234});
    // Samples widen from 8 bits as value * 257 - 32768, so 1 becomes -32511, and narrow as (value
    // + 32768 + 128) / 257, so -129 gives 32767 / 257 = 127. From 24 bits they are rounded to the
    // nearest step of 256, ties upward, and clamped: -128 gives 0, -129 gives -1, 0x7fffff gives
    // 32767. The 8-bit stereo row mixes at 16 bits: 10 and 20 become -30198 and -27628, their mean
    // is -28913, and that narrows to 15.
    const SmCase cases[] = {
        {"unchanged", {1, 8000, 16}, mono16, {1, 8000, 16}, mono16},
        {"8 to 16 bits", {1, 8000, 8}, {128, 0, 255, 1}, {1, 8000, 16}, Bytes16({128, -32768, 32767, -32511})},
        {"16 to 8 bits", {1, 8000, 16}, Bytes16({0, -32768, 32767, -129}), {1, 8000, 8}, {128, 0, 255, 127}},
        {"24 to 16 bits",
         {1, 8000, 24},
         {0x00, 0x80, 0x00, 0xff, 0xff, 0x7f, 0x80, 0xff, 0xff, 0x7f, 0xff, 0xff},
         {1, 8000, 16},
         Bytes16({128, 32767, 0, -1})},
        {"24 bits passing through", {2, 8000, 24}, {1, 2, 3, 4, 5, 6}, {2, 8000, 24}, {1, 2, 3, 4, 5, 6}},
        {"stereo to mono: truncated mean",
         {2, 8000, 16},
         Bytes16({100, -101, 3, 4, -3, -4}),
         {1, 8000, 16},
         Bytes16({0, 3, -3})},
        {"8-bit stereo to 8-bit mono", {2, 8000, 8}, {0, 255, 10, 20}, {1, 8000, 8}, {128, 15}},
        {"stereo to 5 channels repeats the mono mix",
         {2, 8000, 16},
         Bytes16({10, 20, -7, -8}),
         {5, 8000, 16},
         Bytes16({15, 15, 15, 15, 15, -7, -7, -7, -7, -7})},
        {"mono to stereo", {1, 8000, 16}, Bytes16({5, 6}), {2, 8000, 16}, Bytes16({5, 5, 6, 6})},
        {"mono 8 bit to stereo 16 bit", {1, 8000, 8}, {0, 255}, {2, 8000, 16}, Bytes16({-32768, -32768, 32767, 32767})},
        // The bytes of a partial frame at the end are dropped, never converted past the result.
        {"24-bit stereo with a partial frame",
         {2, 8000, 24},
         {0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00},
         {2, 8000, 16},
         Bytes16({1, 2})},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmGenericAudioResampler resampler(c.target.channels, c.target.rate, c.target.bits);
        const CmRawAudioData input = Audio(c.input, c.in);
        CmRawAudioData output;
        resampler.Resample(input, output);
        EXPECT_EQ(c.out, Bytes(output));
        EXPECT_EQ(c.target.channels, output.GetNumberOfChannels());
        EXPECT_EQ(c.target.rate, output.GetSamplingRate());
        EXPECT_EQ(c.target.bits, output.GetBitsPerSample());
        EXPECT_TRUE(resampler.NeedsResampling(CmRawAudioData(c.target.channels, 16000, c.target.bits)));
        // Input and target share the rate, so the call above leaves no history and the answer
        // rests on channels and bits alone.
        EXPECT_EQ(c.input.channels != c.target.channels || c.input.bits != c.target.bits,
                  resampler.NeedsResampling(input));
    }
}

TEST(GenericAudioResampler, ResamplesEveryTargetChannelOnItsOwn)
{
    const std::vector<int16_t> left = NmMediaProcessing::NmAudioFfmpegTest::Lavfi("sine=frequency=500", 16000, 1000);
    const std::vector<int16_t> right = NmMediaProcessing::NmAudioFfmpegTest::Lavfi("sine=frequency=1300", 16000, 1000);
    std::vector<int16_t> stereo;
    std::vector<int16_t> mix;
    for (size_t i = 0; i < left.size(); ++i)
    {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
        // The sum is formed in int, where two 16-bit samples cannot overflow, and the division
        // truncates towards zero as the mixer does.
        mix.push_back(static_cast<int16_t>((left[i] + right[i]) / 2));
    }
    const CmRawAudioData input = Audio({2, 16000, 16}, Bytes16(stereo));

    // Stereo stays stereo, each channel through its own filter.
    CmGenericAudioResampler toStereo(2, 8000, 16);
    CmRawAudioData output;
    toStereo.Resample(input, output);
    const std::vector<int16_t> out = Samples16(output);
    EXPECT_EQ(RateResampled(left, 16000, 8000), Channel(out, 2, 0));
    EXPECT_EQ(RateResampled(right, 16000, 8000), Channel(out, 2, 1));
    // The empty audio is already in the target format, so only history left by the call above can
    // make this true.
    EXPECT_TRUE(toStereo.NeedsResampling(Audio({2, 8000, 16}, {})));

    // Three channels from the mono mix, resampled and 8 bits.
    CmGenericAudioResampler toThree(3, 8000, 8);
    toThree.Resample(input, output);
    const std::vector<int16_t> mono = RateResampled(mix, 16000, 8000);
    ASSERT_EQ(mono.size() * 3, output.GetSize());
    // All three channels carry the same resampled mix, narrowed with rounding: a mono sample of 0
    // gives 32896 / 257 = 128 in each.
    for (size_t i = 0; i < mono.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            ASSERT_EQ((mono[i] + 32768 + 128) / 257, output.GetData()[3 * i + k]) << i;

    // A reset drops the history: the target format passes unchanged again.
    toStereo.Reset();
    const CmRawAudioData atTarget = Audio({2, 8000, 16}, Bytes16({1, 2, 3, 4}));
    EXPECT_FALSE(toStereo.NeedsResampling(atTarget));
    // A fresh filter would hold back both frames, as they are fewer than its 129 samples of right
    // context; equal bytes show that no filter ran.
    toStereo.Resample(atTarget, output);
    EXPECT_EQ(Bytes16({1, 2, 3, 4}), Bytes(output));
}

TEST(GenericAudioResampler, RefusesInputItCannotConvertAndLeavesTheOutputAlone)
{
    struct SmCase
    {
        SmFormat input;
        SmFormat target;
        const char* message;
    };
    // Targets of 12 and 24 bits get through the constructor and are refused only by Resample.
    // Going from 24 to 8 bits is refused too, although 24 to 16 and 16 to 8 each work alone.
    const SmCase cases[] = {
        {{0, 8000, 16}, {1, 8000, 16}, "Error resampling data. The input contains an illegal value"},
        {{1, 0, 16}, {1, 8000, 16}, "Error resampling data. The input contains an illegal value"},
        {{1, 8000, 0}, {1, 8000, 16}, "Error resampling data. The input contains an illegal value"},
        {{1, 8000, 32}, {1, 8000, 16}, "Only supports changing sample precision from 8, 16 or 24 bits per sample"},
        {{1, 8000, 16}, {1, 8000, 12}, "Only supports changing sample precision to 8, 16 or 24 bits per sample"},
        {{1, 8000, 16}, {1, 8000, 24}, "Illegal or unsupported resampling input or target bits per sample!"},
        {{2, 8000, 24}, {1, 8000, 24}, "Illegal or unsupported resampling input or target bits per sample!"},
        {{1, 8000, 24}, {1, 8000, 8}, "Illegal or unsupported resampling input or target bits per sample!"},
    };
    for (const SmCase& c : cases)
    {
        CmGenericAudioResampler resampler(c.target.channels, c.target.rate, c.target.bits);
        // The old content has a rate and bytes that differ from each row's target and input, so a
        // partial write would show after the catch.
        CmRawAudioData output = Audio({1, 44100, 8}, {9, 9});
        try
        {
            resampler.Resample(Audio(c.input, std::vector<uint8_t>(12, 1)), output);
            ADD_FAILURE() << "resampled: " << c.message;
        }
        catch (const CmAudioResamplerError& error)
        {
            EXPECT_EQ(c.message, error.GetMessage());
            EXPECT_EQ(1u, error.GetErrorCode());
        }
        EXPECT_EQ((std::vector<uint8_t>{9, 9}), Bytes(output)) << c.message;
        EXPECT_EQ(44100u, output.GetSamplingRate());
    }
}
