// A whole 1080p BGRA frame masked by one cell, against libyuv doing the same work in one run:
// a blur at level 50 (k = 135, ARGBBlur's radius 67) and a solid fill (ARGBRect).
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransform.h"

#include <benchmark/benchmark.h>

#include <libyuv/planar_functions.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace NmMediaProcessing;

namespace
{
constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;
constexpr int kRadius = 67;

CmImage Frame()
{
    CmImage frame;
    frame.Allocate(kWidth, kHeight, BGRA, 0);
    std::mt19937 random(7);
    auto& plane = frame.Allocator().GetWriteablePlane(0);
    for (uint64_t i = 0; i < plane.GetSizeInBytes(); ++i)
        plane.GetData()[i] = static_cast<uint8_t>(random());
    return frame;
}

CmPrivacyMaskTransform WholeFrame(bool blurry)
{
    CmPrivacyMaskGridDefinition grid(1, 1);
    if (blurry)
        grid.AddBlurryMethod(1, false, 50);
    else
        grid.AddSolidMethod(1, false, 255, 0, 0);
    grid.SetCell(0, 0, 1);
    return CmPrivacyMaskTransform(SmPrivacyMaskSettings(grid), false);
}

void Mask(benchmark::State& state, bool blurry)
{
    CmPrivacyMaskTransform transform = WholeFrame(blurry);
    CmImage frame = Frame();
    for (auto _ : state)
    {
        transform.Execute(frame);
        benchmark::DoNotOptimize(frame.Allocator().GetPlane(0).GetData());
    }
}

void BM_MaskBlurBGRA(benchmark::State& state)
{
    Mask(state, true);
}
BENCHMARK(BM_MaskBlurBGRA)->Unit(benchmark::kMillisecond);

void BM_LibyuvARGBBlur(benchmark::State& state)
{
    const CmImage source = Frame();
    const auto& in = source.Allocator().GetPlane(0);
    std::vector<uint8_t> frame(in.GetSizeInBytes());
    std::vector<int32_t> sums(kWidth * 4 * (kHeight + 1));
    for (auto _ : state)
    {
        libyuv::ARGBBlur(in.GetData(), static_cast<int>(in.GetRowStride()), frame.data(),
                         static_cast<int>(in.GetRowStride()), sums.data(), static_cast<int>(kWidth * 4),
                         static_cast<int>(kWidth), static_cast<int>(kHeight), kRadius);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_LibyuvARGBBlur)->Unit(benchmark::kMillisecond);

void BM_MaskFillBGRA(benchmark::State& state)
{
    Mask(state, false);
}
BENCHMARK(BM_MaskFillBGRA)->Unit(benchmark::kMicrosecond);

void BM_LibyuvARGBRect(benchmark::State& state)
{
    CmImage frame = Frame();
    auto& plane = frame.Allocator().GetWriteablePlane(0);
    for (auto _ : state)
    {
        libyuv::ARGBRect(plane.GetData(), static_cast<int>(plane.GetRowStride()), 0, 0, static_cast<int>(kWidth),
                         static_cast<int>(kHeight), 0xff0000ffu);
        benchmark::DoNotOptimize(plane.GetData());
    }
}
BENCHMARK(BM_LibyuvARGBRect)->Unit(benchmark::kMicrosecond);
} // namespace
