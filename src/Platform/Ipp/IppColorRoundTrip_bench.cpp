// A 1080p BT.601 4:2:0 frame through BGRA and back: the one pass, without and with the packed
// pixels, against the two conversions it replaces; and the conversion to BGRA alone, which the
// decoder's surface form runs on every picture, also with neither picture nor target in the
// cache, as in the decoder, where each picture goes into another texture.
#include "Platform/Ipp/IppColorRoundTrip.h"
#include "Platform/Ipp/IppiColorConversion.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct SmFrame
{
    std::vector<Ipp8u> planes[3];
    const Ipp8u* src[3] = {};
    Ipp8u* dst[3] = {};
    int steps[3] = {kWidth, kWidth / 2, kWidth / 2};

    explicit SmFrame(unsigned seed)
    {
        std::mt19937 random(seed);
        for (int i = 0; i < 3; ++i)
        {
            planes[i].resize(static_cast<size_t>(steps[i]) * (i == 0 ? kHeight : kHeight / 2));
            for (Ipp8u& b : planes[i])
                b = static_cast<Ipp8u>(random());
            src[i] = dst[i] = planes[i].data();
        }
    }
};

void RoundTrip(benchmark::State& state, bool packed)
{
    const SmFrame source(1);
    SmFrame target(2);
    std::vector<Ipp8u> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        NmPlatform::ConvertYCbCr420ThroughBgra(source.src, source.steps, packed ? bgra.data() : nullptr, kWidth * 4,
                                               target.dst, target.steps, IppiSize{kWidth, kHeight});
        benchmark::DoNotOptimize(target.planes[0].data());
    }
}

void BM_RoundTripOnePass(benchmark::State& state)
{
    RoundTrip(state, false);
}
BENCHMARK(BM_RoundTripOnePass)->Unit(benchmark::kMicrosecond);

void BM_RoundTripOnePassWithBgra(benchmark::State& state)
{
    RoundTrip(state, true);
}
BENCHMARK(BM_RoundTripOnePassWithBgra)->Unit(benchmark::kMicrosecond);

void BM_RoundTripTwoConversions(benchmark::State& state)
{
    const SmFrame source(1);
    SmFrame target(2);
    std::vector<Ipp8u> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        ippiYCbCr420ToBGR_8u_P3C4R(source.src, source.steps, bgra.data(), kWidth * 4, IppiSize{kWidth, kHeight}, 255);
        ippiBGRToYCbCr420_8u_AC4P3R(bgra.data(), kWidth * 4, target.dst, target.steps, IppiSize{kWidth, kHeight});
        benchmark::DoNotOptimize(target.planes[0].data());
    }
}
BENCHMARK(BM_RoundTripTwoConversions)->Unit(benchmark::kMicrosecond);

void BM_YCbCr420ToBgra(benchmark::State& state)
{
    const SmFrame source(1);
    std::vector<Ipp8u> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        ippiYCbCr420ToBGR_8u_P3C4R(source.src, source.steps, bgra.data(), kWidth * 4, IppiSize{kWidth, kHeight}, 255);
        benchmark::DoNotOptimize(bgra.data());
    }
}
BENCHMARK(BM_YCbCr420ToBgra)->Unit(benchmark::kMicrosecond);

void BM_YCbCr420ToBgraOutOfCache(benchmark::State& state)
{
    // Together larger than any last-level cache, so each frame's bytes come from memory; the
    // targets have a texture's row pitch.
    constexpr int kFrames = 8;
    constexpr int kPitch = kWidth * 4 + 256;
    std::vector<SmFrame> sources;
    std::vector<std::vector<Ipp8u>> targets;
    for (int i = 0; i < kFrames; ++i)
    {
        sources.emplace_back(static_cast<unsigned>(i + 1));
        targets.emplace_back(static_cast<size_t>(kPitch) * kHeight);
    }
    int next = 0;
    for (auto _ : state)
    {
        ippiYCbCr420ToBGR_8u_P3C4R(sources[next].src, sources[next].steps, targets[next].data(), kPitch,
                                   IppiSize{kWidth, kHeight}, 255);
        benchmark::DoNotOptimize(targets[next].data());
        next = (next + 1) % kFrames;
    }
}
BENCHMARK(BM_YCbCr420ToBgraOutOfCache)->Unit(benchmark::kMicrosecond);
} // namespace
