/*
 * Tests a sample rate converter for 16-bit mono audio: how many samples each call gives out,
 * whether block sizes affect the result, how it compares with libswresample, and what it refuses.
 * Mono cuts a block from a signal, Feed sends a signal block by block, and Flush sends an empty
 * buffer to bring out what the filter still holds; WholeStream joins these for one stream. The
 * resampler carries history from call to call, so order matters: the end of a stream is missing
 * until a flush or a change of the input rate.
 */
#include "MediaProcessing/Audio/GenericAudio/GenericRateResampler.h"

#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/AudioFfmpegTestSupport.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Audio/GenericAudio/SwrReferenceTestSupport.h"
#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using NmMediaProcessing::CmAudioResamplerError;
using NmMediaProcessing::CmGenericRateResampler;
using NmMediaProcessing::CmRawAudioData;

namespace
{
// Takes the samples in [begin, end) as a 16-bit mono buffer. An empty range gives a format without
// bytes, which ChangeRate takes as a flush.
CmRawAudioData Mono(const std::vector<int16_t>& samples, uint64_t rate, size_t begin = 0, size_t end = SIZE_MAX)
{
    end = std::min(end, samples.size());
    CmRawAudioData data(1, rate, 16);
    if (end > begin)
        data.Append(samples.data() + begin, (end - begin) * 2);
    return data;
}

std::vector<int16_t> Samples(const CmRawAudioData& data)
{
    std::vector<int16_t> samples(data.GetSize() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), data.GetData(), samples.size() * 2);
    return samples;
}

// Feeds `signal` at `rate` in blocks of `block` samples and appends every output to `out`.
void Feed(CmGenericRateResampler& resampler, const std::vector<int16_t>& signal, uint64_t rate, size_t block,
          std::vector<int16_t>& out)
{
    // Nothing is flushed here, so the tail of the signal still waits in the resampler afterwards.
    for (size_t begin = 0; begin < signal.size(); begin += block)
    {
        CmRawAudioData output;
        resampler.ChangeRate(Mono(signal, rate, begin, begin + block), output);
        const std::vector<int16_t> part = Samples(output);
        out.insert(out.end(), part.begin(), part.end());
    }
}

// Ends the stream with an input that has no bytes, and appends the tail that the resampler then
// gives out.
void Flush(CmGenericRateResampler& resampler, uint64_t rate, std::vector<int16_t>& out)
{
    CmRawAudioData output;
    resampler.ChangeRate(CmRawAudioData(1, rate, 16), output);
    EXPECT_EQ(16u, output.GetBitsPerSample());
    const std::vector<int16_t> part = Samples(output);
    out.insert(out.end(), part.begin(), part.end());
}

std::vector<int16_t> WholeStream(const std::vector<int16_t>& signal, uint64_t inputRate, uint64_t outputRate,
                                 size_t block)
{
    // Both rates start as the output rate, so the first block brings the real input rate and the
    // resampler has to switch to it while fresh, with nothing to flush.
    CmGenericRateResampler resampler(outputRate, outputRate);
    std::vector<int16_t> out;
    Feed(resampler, signal, inputRate, block, out);
    Flush(resampler, inputRate, out);
    return out;
}

struct SmRates
{
    int in;
    int out;
};
// 8000 to 12000 Hz has three phases, so positions fall between input samples.
const SmRates kRates[] = {{16000, 8000}, {8000, 16000}, {44100, 48000}, {48000, 8000}, {8000, 12000}};

std::string Name(const SmRates& rates)
{
    return std::to_string(rates.in) + " -> " + std::to_string(rates.out);
}

// Noise with nothing above 0.9 of the lower Nyquist frequency, where the two filters differ.
std::vector<int16_t> BandLimitedNoise(const SmRates& rates, int samples)
{
    // 0.9 of half the lower rate is 9/20 of that rate: for 16000 -> 8000 Hz the edge is 3600 Hz,
    // against a Nyquist frequency of 4000 Hz.
    const int edge = 9 * std::min(rates.in, rates.out) / 20;
    // True for bins whose frequency, b*sr/(2*nb), lies below the edge; the others are set to zero.
    // The commas carry a backslash because FFmpeg filter graphs use a bare comma to separate
    // filters.
    const std::string keep = "lt(b*sr/(2*nb)\\," + std::to_string(edge) + ")";
    return NmMediaProcessing::NmAudioFfmpegTest::Lavfi("anoisesrc=seed=3:amplitude=0.5", rates.in, samples,
                                                       "afftfilt=real='if(" + keep + "\\,re\\,0)':imag='if(" + keep +
                                                           "\\,im\\,0)'");
}

// The signal-to-noise ratio in dB of `ours` (divided by the filter's gain of 0.98) against
// `reference`, at the lag within 3 samples that fits best, over the middle 4000 samples (clear of the edges, and of
// the noise filter's start, which lets some higher frequencies through).
double SnrAgainst(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, int* bestLag)
{
    // `bestLag` is written only when a lag beats this start value. A silent reference gives minus
    // infinity for each lag and leaves it as the caller set it.
    double best = -1e9;
    const int middle = static_cast<int>(reference.size()) / 2;
    const int begin = std::max(300, middle - 2000);
    const int end = std::min(static_cast<int>(reference.size()) - 300, middle + 2000);
    for (int lag = -3; lag <= 3; ++lag)
    {
        double signal = 0.0;
        double noise = 0.0;
        for (int i = begin; i < end; ++i)
        {
            const int j = i + lag;
            if (j < 0 || j >= static_cast<int>(ours.size()))
                continue;
            // Without the division, the 2% gain error alone would hold the ratio to about 34 dB,
            // below the 50 dB that AgreesWithLibswresample asks for.
            const double difference = ours[static_cast<size_t>(j)] / 0.98 - reference[static_cast<size_t>(i)];
            signal += static_cast<double>(reference[static_cast<size_t>(i)]) * reference[static_cast<size_t>(i)];
            noise += difference * difference;
        }
        const double snr = 10.0 * std::log10(signal / std::max(noise, 1e-9));
        if (snr > best)
        {
            best = snr;
            *bestLag = lag;
        }
    }
    return best;
}
} // namespace

TEST(GenericRateResampler, FramesOutputAsTheHistoryAllows)
{
    struct SmCase
    {
        SmRates rates;
        size_t first;
        size_t firstOutput;
        size_t flushOutput;
    };
    // A position comes out once it lies below the input length less the 129 samples held back. For
    // 8000 -> 16000 Hz that is 871 samples at two positions each, 1742, and the flush adds 129 * 2
    // = 258. For 44100 -> 48000 Hz, output 948 sits at 948 * 44100 / 48000 = 870.975, still below
    // 871, which makes 949 counting output 0.
    const SmCase cases[] = {
        // 1000 - 129 input samples' worth: positions 0, 2, ..., 870; the flush brings the rest.
        {{16000, 8000}, 1000, 436, 64},
        // Shorter than the history: nothing yet.
        {{16000, 8000}, 128, 0, 64},
        {{8000, 16000}, 1000, 1742, 258},
        // 1089 in all: the positions below 1000 input samples.
        {{44100, 48000}, 1000, 949, 140},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(Name(c.rates) + ", " + std::to_string(c.first));
        CmGenericRateResampler resampler(c.rates.out, c.rates.out);
        EXPECT_TRUE(resampler.IsFresh());
        CmRawAudioData output;
        resampler.ChangeRate(Mono(std::vector<int16_t>(c.first, 100), c.rates.in), output);
        EXPECT_EQ(c.firstOutput * 2, output.GetSize());
        EXPECT_EQ(static_cast<uint64_t>(c.rates.out), output.GetSamplingRate());
        EXPECT_EQ(1u, output.GetNumberOfChannels());
        EXPECT_FALSE(resampler.IsFresh());
        resampler.ChangeRate(CmRawAudioData(1, c.rates.in, 16), output);
        EXPECT_EQ(c.flushOutput * 2, output.GetSize());
        EXPECT_TRUE(resampler.IsFresh());
        // A fresh resampler answers an empty buffer with an empty one.
        resampler.ChangeRate(CmRawAudioData(1, c.rates.in, 16), output);
        EXPECT_TRUE(output.IsEmpty());
        EXPECT_EQ(static_cast<uint64_t>(c.rates.out), output.GetSamplingRate());
    }
}

TEST(GenericRateResampler, PassesInputAtTheOutputRateOnlyWhileFresh)
{
    const std::vector<int16_t> tone = NmMediaProcessing::NmAudioFfmpegTest::Lavfi("sine=frequency=1000", 8000, 400);
    CmGenericRateResampler resampler(8000, 8000);
    CmRawAudioData output;
    resampler.ChangeRate(Mono(tone, 8000), output);
    EXPECT_EQ(tone, Samples(output));
    EXPECT_TRUE(resampler.IsFresh());

    // Once history waits, the same input goes through the filter at 1:1 until a flush.
    resampler.ChangeRate(Mono(std::vector<int16_t>(200, 50), 16000), output);
    resampler.ChangeRate(Mono(tone, 8000), output);
    // The tone arrived at a new input rate while 16000 Hz history was waiting. Passing it through
    // would leave no history, so not being fresh shows that it went through the filter.
    EXPECT_FALSE(resampler.IsFresh());
    EXPECT_NE(tone, Samples(output));
}

TEST(GenericRateResampler, GivesTheSameStreamWhateverTheBlocks)
{
    for (const SmRates& rates : kRates)
    {
        SCOPED_TRACE(Name(rates));
        const std::vector<int16_t> signal = BandLimitedNoise(rates, 3000);
        ASSERT_EQ(3000u, signal.size());
        const std::vector<int16_t> whole = WholeStream(signal, rates.in, rates.out, signal.size());
        // Single samples, sizes around the 129 samples held back, and large blocks. 128 and 129 do
        // not divide 3000, so their last blocks hold 56 and 33 samples.
        for (size_t block : {1, 128, 129, 1000})
        {
            const std::vector<int16_t> blocks = WholeStream(signal, rates.in, rates.out, block);
            // Has to stop the test on a mismatch, since the loop indexes both vectors up to
            // whole.size(). Samples may differ by one 16-bit step, the lengths not at all.
            ASSERT_EQ(whole.size(), blocks.size()) << block;
            for (size_t i = 0; i < whole.size(); ++i)
                ASSERT_LE(std::abs(whole[i] - blocks[i]), 1) << "block " << block << ", sample " << i;
        }
    }
}

TEST(GenericRateResampler, FlushesTheOldStreamFirstWhenTheInputRateChanges)
{
    const std::vector<int16_t> first = NmMediaProcessing::NmAudioFfmpegTest::Lavfi("sine=frequency=500", 8000, 1500);
    const std::vector<int16_t> second = NmMediaProcessing::NmAudioFfmpegTest::Lavfi("sine=frequency=700", 16000, 2500);
    const std::vector<int16_t> firstAlone = WholeStream(first, 8000, 12000, first.size());
    const std::vector<int16_t> secondAlone = WholeStream(second, 16000, 12000, second.size());

    // 129 splits both signals into many blocks. 100000 exceeds both lengths, so the whole second
    // signal goes into the call that changes the rate, and the Feed after it has nothing left to
    // send.
    for (size_t block : {129, 100000})
    {
        CmGenericRateResampler resampler(12000, 12000);
        std::vector<int16_t> firstPart;
        // No flush follows: the tail of this stream must still be waiting when the rate changes.
        Feed(resampler, first, 8000, block, firstPart);
        // The call of the change: the flushed tail of the 8000 Hz stream, then the start of the
        // 16000 Hz one.
        CmRawAudioData change;
        resampler.ChangeRate(Mono(second, 16000, 0, block), change);
        std::vector<int16_t> joined = firstPart;
        const std::vector<int16_t> changeSamples = Samples(change);
        joined.insert(joined.end(), changeSamples.begin(), changeSamples.end());
        Feed(resampler,
             std::vector<int16_t>(second.begin() + static_cast<long>(std::min(block, second.size())), second.end()),
             16000, block, joined);
        Flush(resampler, 16000, joined);

        std::vector<int16_t> expected = firstAlone;
        expected.insert(expected.end(), secondAlone.begin(), secondAlone.end());
        ASSERT_EQ(expected.size(), joined.size()) << block;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_LE(std::abs(expected[i] - joined[i]), 1) << "block " << block << ", sample " << i;
    }
}

TEST(GenericRateResampler, AgreesWithLibswresample)
{
    for (const SmRates& rates : kRates)
    {
        SCOPED_TRACE(Name(rates));
        const int samples = rates.in; // one second
        const std::vector<std::vector<int16_t>> signals = {
            NmMediaProcessing::NmAudioFfmpegTest::Lavfi("sine=frequency=1000", rates.in, samples),
            BandLimitedNoise(rates, samples)};
        for (const std::vector<int16_t>& signal : signals)
        {
            const std::vector<int16_t> ours = WholeStream(signal, rates.in, rates.out, 1000);
            const std::vector<int16_t> reference =
                NmMediaProcessing::NmSwrReference::Resample(signal, rates.in, rates.out);
            int lag = 0;
            const double snr = SnrAgainst(ours, reference, &lag);
            EXPECT_GE(snr, 50.0) << "lag " << lag;
            // Both place their first output sample at the first input sample.
            EXPECT_EQ(0, lag);
            // Both produce one second of output, give or take the filters' edges.
            EXPECT_NEAR(static_cast<double>(rates.out), static_cast<double>(ours.size()), 2.0);
        }
    }
}

TEST(GenericRateResampler, RefusesInputAndRatesItCannotServe)
{
    CmGenericRateResampler resampler(8000, 8000);
    CmRawAudioData output(1, 8000, 16);
    // These two bytes are in the output before each refused call and must still be there after it,
    // so a refusal may not touch the output.
    output.Append("\x01\x02", 2);
    struct SmCase
    {
        CmRawAudioData input;
        const char* message;
    };
    CmRawAudioData eightBit(1, 16000, 8);
    eightBit.Append("\x01\x02", 2);
    CmRawAudioData stereo(2, 16000, 16);
    stereo.Append("\x01\x02\x03\x04", 4);
    // The stereo buffer is 16-bit, so it gets past the sample check and fails on its channels. The
    // last two hold no bytes, yet a rate or channel count of 0 is refused instead of being taken
    // as a flush.
    const SmCase cases[] = {
        {eightBit, "Input samples must be 16 bit signed"},
        {stereo, "The input must be mono"},
        {CmRawAudioData(1, 0, 16, 4), "Input samples must be 16 bit signed"},
        {CmRawAudioData(0, 16000, 16), "Input samples must be 16 bit signed"}, // no buffer while fresh
    };
    for (const SmCase& c : cases)
    {
        try
        {
            resampler.ChangeRate(c.input, output);
            ADD_FAILURE() << "resampled: " << c.message;
        }
        catch (const CmAudioResamplerError& error)
        {
            EXPECT_EQ(c.message, error.GetMessage());
            EXPECT_EQ(1u, error.GetErrorCode());
        }
        EXPECT_EQ(2u, output.GetSize()) << c.message;
    }

    // No filter for rates beyond 32 bits, or for more than 128 input samples per output sample.
    for (const auto& [in, out] : {std::pair<uint64_t, uint64_t>{1ull << 32, 8000}, {1000000, 7000}})
    {
        try
        {
            // 1ull << 32 is the first value that needs 33 bits, and 1000000 / 7000 is about 143
            // input samples per output sample, over the limit of 128.
            CmGenericRateResampler unusable(in, out);
            ADD_FAILURE() << in << " -> " << out;
        }
        catch (const CmAudioResamplerError& error)
        {
            EXPECT_EQ("Failed to pre-initialize resampling state", error.GetMessage());
            EXPECT_EQ(3u, error.GetErrorCode());
        }
    }
    // A stream that changes to such a rate keeps the filter it has.
    CmGenericRateResampler changing(8000, 8000);
    changing.ChangeRate(Mono(std::vector<int16_t>(300, 1), 16000), output);
    EXPECT_THROW(changing.ChangeRate(Mono(std::vector<int16_t>(300, 1), 2000000), output), CmAudioResamplerError);
    // Fresh after the flush of the change: positions 0, 2, ..., 170 of the new block.
    changing.ChangeRate(Mono(std::vector<int16_t>(300, 1), 16000), output);
    // 300 - 129 = 171 input samples cover 86 even positions. Had the first block still been
    // waiting, 150 would come out: 600 - 129 = 471 covers 236 positions, 86 of them already
    // delivered.
    EXPECT_EQ(86u * 2, output.GetSize());
}

TEST(GenericRateResampler, ReportsAFailedStateAllocationAsBadAlloc)
{
    NmPlatform::CmIppFaultScope faults;
    // One failure is armed. The first construction uses it up and must report std::bad_alloc, not
    // the CmAudioResamplerError of an unusable rate pair; the second, with the same rates, must
    // succeed.
    NmPlatform::CmIppFaults::InjectAllocationFailures(1);
    EXPECT_THROW(CmGenericRateResampler(16000, 8000), std::bad_alloc);
    EXPECT_NO_THROW(CmGenericRateResampler(16000, 8000));
}
