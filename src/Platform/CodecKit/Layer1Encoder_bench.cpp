#include "Platform/CodecKit/Layer1Encoder.h"
#include "Platform/CodecKit/Layer1TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

// Layer I encoding of 2 s of each signal at each sampling rate, channel count and bit rate of
// the layer, timed; each case also reports the decoded signal's SNR (libavcodec's mp1 decoder,
// through the codec kit) in dB as "snr_db" and the encoding speed as seconds of audio a second.
namespace
{
using NmLayer1Test::EmSignal;

constexpr double Seconds = 2.0;

void BM_Layer1Encode(benchmark::State& state)
{
    const auto signal = static_cast<EmSignal>(state.range(0));
    const auto rate = static_cast<uint32_t>(state.range(1));
    const auto channels = static_cast<uint32_t>(state.range(2));
    const auto bitRate = static_cast<uint32_t>(state.range(3) * 1000);
    state.SetLabel(std::string(NmLayer1Test::Name(signal)) + " " + std::to_string(rate) + " Hz " +
                   (channels == 1 ? "mono" : "stereo") + " " + std::to_string(bitRate / 1000) + " kbit/s");
    const NmLayer1Test::samples_t input = NmLayer1Test::Signal(signal, rate, channels, Seconds);
    std::vector<uint8_t> stream;
    for (auto _ : state)
    {
        stream = NmLayer1Test::EncodeLayer1(input, rate, channels, bitRate);
        benchmark::DoNotOptimize(stream.data());
    }
    state.counters["snr_db"] = NmLayer1Test::SnrDb(input, NmLayer1Test::DecodeMpeg1(stream, 1), channels);
    state.counters["audio_seconds"] =
        benchmark::Counter(Seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Cases(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t signal = 0; signal < 3; ++signal)
        for (int64_t rate : {32000, 44100, 48000})
            for (int64_t channels : {1, 2})
                for (int64_t kbit = 32; kbit <= 448; kbit += 32)
                    // Stereo at 32 kbit/s above 32000 Hz has no room for its allocations.
                    if (UMC::Layer1Encoder::Supports(static_cast<uint32_t>(rate), static_cast<uint32_t>(channels),
                                                     static_cast<uint32_t>(kbit * 1000), true))
                        benchmark->Args({signal, rate, channels, kbit});
}

BENCHMARK(BM_Layer1Encode)->Apply(Cases)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
