/*
 * Times the rate resampler and libswresample on the same generated signal, so that their figures
 * for one pair of rates can be compared. Each iteration builds a new resampler, converts the whole
 * signal and flushes, so building the filter is part of the measured time, while the signal is
 * made outside the loop.
 */
#include "MediaProcessing/Audio/GenericAudio/GenericRateResampler.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Audio/GenericAudio/SwrReferenceTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

// Resampling 60 s of mono 16-bit audio, 48 kHz to 8 kHz and 8 kHz to 16 kHz, in one call and a
// flush, by the rate resampler and by libswresample with the same filter span. The arguments are
// the input and the output rate.

using namespace NmMediaProcessing;

namespace
{
std::vector<int16_t> Signal(int rate)
{
    // The fixed seed gives both benchmarks the same samples. A sine of 8000 plus noise of
    // deviation 1000 stays far inside 16 bits, so the cast has ample room.
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 1000.0);
    std::vector<int16_t> samples(static_cast<size_t>(rate) * 60);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / rate) + noise(random));
    return samples;
}

void BM_RateResampler(benchmark::State& state)
{
    const int in = static_cast<int>(state.range(0));
    const int out = static_cast<int>(state.range(1));
    const std::vector<int16_t> signal = Signal(in);
    CmRawAudioData input(1, static_cast<uint64_t>(in), 16);
    input.Append(signal.data(), signal.size() * 2);
    const CmRawAudioData flush(1, static_cast<uint64_t>(in), 16);
    for (auto _ : state)
    {
        // Both rates start as the output rate, so the filter for `in` is built by the first
        // ChangeRate call, inside the timed part.
        CmGenericRateResampler resampler(static_cast<uint64_t>(out), static_cast<uint64_t>(out));
        CmRawAudioData output;
        resampler.ChangeRate(input, output);
        resampler.ChangeRate(flush, output);
        benchmark::DoNotOptimize(output.GetData());
    }
    // Items are input samples: at 48000 Hz an iteration counts 2880000.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(signal.size()));
}

void BM_Swr(benchmark::State& state)
{
    const int in = static_cast<int>(state.range(0));
    const int out = static_cast<int>(state.range(1));
    const std::vector<int16_t> signal = Signal(in);
    std::vector<int16_t> output;
    for (auto _ : state)
    {
        NmSwrReference::CmSwrResampler resampler(in, out);
        output.clear();
        resampler.Convert(signal, output);
        resampler.Convert({}, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(signal.size()));
}
} // namespace

BENCHMARK(BM_RateResampler)->Args({48000, 8000})->Args({8000, 16000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swr)->Args({48000, 8000})->Args({8000, 16000})->Unit(benchmark::kMillisecond);
