/*
 * Times motion measurement on synthetic frames and reports the pixels processed. Each benchmark
 * builds its two pictures before the timed loop, so that only the comparison is measured, and sets
 * the pixel count after it. The region and level-grid functions take the colour format as an
 * argument bound at registration, which gives each a Gray and a BGRA run.
 */
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGrid.h"
#include "MediaProcessing/Utilities/MotionDetection/SimpleRegionDetector.h"

#include <benchmark/benchmark.h>
#include <libyuv/compare.h>

#include <cmath>
#include <random>

// Measuring motion between two 1920 x 1080 Gray planes: region detection over the whole frame
// and an 8 x 6 level-grid update, against libyuv's sum of squared differences over the same
// planes, the cheapest whole-frame comparison there is. The BGRA weighted kernels beside them.

using namespace NmMediaProcessing;

namespace
{
constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;

// Smooth content with noise, and a second picture moved by a few pixels in part.
CmImage Picture(color_format_t format, int shift)
{
    // The seed is fixed per shift, so runs repeat exactly. Shifts 0 and 5 give seeds 11 and 16, so
    // the noise differs over the whole picture, not just in the moved band.
    std::mt19937 random(static_cast<unsigned>(11 + shift));
    CmImage image;
    image.Allocate(kWidth, kHeight, format, 0);
    image.GetAttributes().m_subColorFormat = format == Gray ? BT601 : NotApplicable;
    const auto& plane = image.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < plane.GetHeight(); ++y)
        for (uint64_t b = 0; b < plane.GetWidth() * plane.GetPixelStride(); ++b)
        {
            // With 1080 rows the shift applies to rows 361 to 539.
            const int moved = y > kHeight / 3 && y < kHeight / 2 ? shift : 0;
            // The sum stays within 68 and just under 200 (128 plus or minus 60, plus noise of 0 to
            // 11), so it fits a byte.
            plane.GetData()[y * plane.GetRowStride() + b] = static_cast<uint8_t>(
                128 + 60 * std::sin(0.01 * static_cast<double>(y * 3 + b + moved)) + random() % 12);
        }
    return image;
}

void Pixels(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWidth * kHeight));
}

void BM_DetectExt(benchmark::State& state, color_format_t format)
{
    const CmImage previous = Picture(format, 0);
    const CmImage current = Picture(format, 5);
    const CmSimpleRegionDetector detector(CmSimpleImageRegion(), 0.9);
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.DetectExt(previous, current));
    Pixels(state);
}

void BM_LevelGridUpdate(benchmark::State& state, color_format_t format)
{
    const CmImage previous = Picture(format, 0);
    const CmImage current = Picture(format, 5);
    // No compressor is needed, as only a compressed Serialize uses it.
    CmMotionLevelGrid grid(nullptr);
    // A cell has 240 x 180 = 43200 pixels, too many for 1 byte, so the first pass replaces the
    // initial implementation and later passes reuse the new one.
    for (auto _ : state)
        grid.Update(previous, current, 8, 6, 0.9);
    Pixels(state);
}

void BM_LibyuvSumSquareError(benchmark::State& state)
{
    const CmImage previous = Picture(Gray, 0);
    const CmImage current = Picture(Gray, 5);
    const auto& a = previous.Allocator().GetPlane(0);
    const auto& b = current.Allocator().GetPlane(0);
    // Gray has one byte per pixel, so the width in pixels is also the row length in bytes.
    for (auto _ : state)
        benchmark::DoNotOptimize(libyuv::ComputeSumSquareErrorPlane(
            a.GetData(), static_cast<int>(a.GetRowStride()), b.GetData(), static_cast<int>(b.GetRowStride()),
            static_cast<int>(kWidth), static_cast<int>(kHeight)));
    Pixels(state);
}
} // namespace

BENCHMARK(BM_LibyuvSumSquareError)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DetectExt, Gray, Gray)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelGridUpdate, Gray, Gray)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DetectExt, Bgra, BGRA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelGridUpdate, Bgra, BGRA)->Unit(benchmark::kMillisecond);
