// Privacy-mask blur and fill of a whole 1080p BGRA frame against libyuv doing the same work:
// a box mean of 135 x 135 (ARGBBlur's radius 67) and a constant fill (ARGBRect).
#include "Platform/Ipp/IppiCopy.h"
#include "Platform/Ipp/IppiFilter.h"

#include <benchmark/benchmark.h>

#include <libyuv/planar_functions.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kMask = 135;
// 135 / 2 gives 67, and 67 + 1 + 67 is 135 again, so the window has a true centre pixel.
constexpr int kHalf = kMask / 2;

std::vector<uint8_t> Noise(size_t bytes)
{
    // The fixed seed gives the same bytes on every run, which keeps timings comparable.
    std::mt19937 random(7);
    std::vector<uint8_t> data(bytes);
    for (auto& b : data)
        b = static_cast<uint8_t>(random());
    return data;
}

// The source carries the replicated border the blur reads around the frame.
void BM_FilterBoxBGRA(benchmark::State& state)
{
    // With 67 extra pixels on either side a row is 2054 pixels, or 8216 bytes; 67 extra rows above
    // and below make 1214 rows.
    const int sourceStep = (kWidth + 2 * kHalf) * 4;
    const std::vector<uint8_t> source = Noise(static_cast<size_t>(sourceStep) * (kHeight + 2 * kHalf));
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        // The pointer skips 67 rows and 67 pixels to the frame's first pixel. With the anchor at
        // the mask's centre, reads reach 67 pixels beyond each edge and stay inside the buffer.
        ippiFilterBox_8u_C4R(source.data() + kHalf * sourceStep + kHalf * 4, sourceStep, frame.data(), kWidth * 4,
                             IppiSize{kWidth, kHeight}, IppiSize{kMask, kMask}, IppiPoint{kHalf, kHalf});
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_FilterBoxBGRA)->Unit(benchmark::kMillisecond);

void BM_LibyuvARGBBlur(benchmark::State& state)
{
    const std::vector<uint8_t> source = Noise(static_cast<size_t>(kWidth) * kHeight * 4);
    std::vector<uint8_t> frame(source.size());
    // Running sums for four channels per pixel, with one row more than the frame has.
    std::vector<int32_t> sums(static_cast<size_t>(kWidth) * 4 * (kHeight + 1));
    for (auto _ : state)
    {
        // The first two kWidth * 4 strides count bytes; the one after the sums counts int32
        // elements.
        libyuv::ARGBBlur(source.data(), kWidth * 4, frame.data(), kWidth * 4, sums.data(), kWidth * 4, kWidth, kHeight,
                         kHalf);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_LibyuvARGBBlur)->Unit(benchmark::kMillisecond);

void BM_SetBGRA(benchmark::State& state)
{
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        // Each BGRA pixel is written as one 32-bit word. In little-endian memory 0xff0000ff is the
        // bytes ff 00 00 ff, an opaque blue. The step still counts bytes.
        ippiSet_32s_C1R(static_cast<Ipp32s>(0xff0000ffu), reinterpret_cast<Ipp32s*>(frame.data()), kWidth * 4,
                        IppiSize{kWidth, kHeight});
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_SetBGRA)->Unit(benchmark::kMicrosecond);

void BM_LibyuvARGBRect(benchmark::State& state)
{
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        // Same colour word and same full-frame area as the ippiSet benchmark, so the two timings
        // compare.
        libyuv::ARGBRect(frame.data(), kWidth * 4, 0, 0, kWidth, kHeight, 0xff0000ffu);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_LibyuvARGBRect)->Unit(benchmark::kMicrosecond);
} // namespace
