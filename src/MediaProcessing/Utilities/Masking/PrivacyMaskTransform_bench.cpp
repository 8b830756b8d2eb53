// A whole 1080p BGRA frame masked by one cell, against libyuv doing the same work in one run:
// a blur at level 50 (k = 135, ARGBBlur's radius 67) and a solid fill (ARGBRect). Then a steady
// frame of the Direct3D 11 transform on the software device beside the CPU transform, with the
// same mask of blurred and solid cells.
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransform.h"
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransformDx.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"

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
// A box of radius 67 spans 2 * 67 + 1 = 135 pixels, the kernel of level 50 on 1080 lines (1080 / 4
// * 0.5). A change of kHeight or of the level needs a new radius, or the two blurs no longer do
// the same work.
constexpr int kRadius = 67;

// The generator has a fixed seed, so each benchmark that calls this starts from the same bytes.
// Alpha is random as well.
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

// A grid of one cell whose selector is 1 puts the whole picture under a single method.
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

// Execute masks the frame in place, so from the second iteration on the input is the previous
// result. Building the transform and the frame stays outside the timed loop.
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
    // ARGBBlur works from a table of running sums: four 32-bit sums per pixel, one for each
    // channel, and one row more than the picture has. Its stride is passed in 32-bit elements,
    // kWidth * 4, not in bytes.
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
        // The colour is a 32-bit word with alpha in the top byte; in little-endian memory
        // 0xff0000ff is the bytes ff 00 00 ff, an opaque pixel with only its first colour channel
        // full.
        libyuv::ARGBRect(plane.GetData(), static_cast<int>(plane.GetRowStride()), 0, 0, static_cast<int>(kWidth),
                         static_cast<int>(kHeight), 0xff0000ffu);
        benchmark::DoNotOptimize(plane.GetData());
    }
}
BENCHMARK(BM_LibyuvARGBRect)->Unit(benchmark::kMicrosecond);

// A 640 x 360 frame whose mask blurs a quarter of its cells at level 20, another quarter at
// level 50, and fills a quarter in black.
constexpr uint32_t kSmallWidth = 640;
constexpr uint32_t kSmallHeight = 360;

SmPrivacyMaskSettings MixedMask()
{
    CmPrivacyMaskGridDefinition grid(8, 8);
    grid.AddBlurryMethod(1, false, 20);
    grid.AddBlurryMethod(2, false, 50);
    grid.AddSolidMethod(3, false, 0, 0, 0);
    // The selectors run 0 1 2 3 0 1 2 3 along the first two rows and move on by one column every
    // two rows, so each value gets 16 of the 64 cells. Selector 0 leaves the last quarter
    // unmasked.
    for (uint64_t r = 0; r < 8; ++r)
        for (uint64_t c = 0; c < 8; ++c)
            grid.SetCell(r, c, static_cast<uint8_t>((r / 2 + c) % 4));
    return SmPrivacyMaskSettings(grid);
}

void BM_MaskCpuSmallFrame(benchmark::State& state)
{
    CmPrivacyMaskTransform transform(MixedMask(), false);
    CmImage frame;
    frame.Allocate(kSmallWidth, kSmallHeight, BGRA, 0);
    for (auto _ : state)
    {
        transform.Execute(frame);
        benchmark::DoNotOptimize(frame.Allocator().GetPlane(0).GetData());
    }
}
BENCHMARK(BM_MaskCpuSmallFrame)->Unit(benchmark::kMillisecond);

void BM_MaskDxSmallFrame(benchmark::State& state)
{
    NmHardwareInformation::CmDX11Information information;
    const auto device = information.CreateDeviceByDX11Index(0);
    const auto input = std::make_shared<CmDxSurface>(kSmallWidth, kSmallHeight, DXGI_FORMAT_B8G8R8A8_UNORM, 0, device,
                                                     DxSurfaceRenderTarget);
    auto helper = std::make_shared<CmDxTransformationHelper>();
    helper->SetSurfacePool(input);
    helper->SetTargetSize(kSmallWidth, kSmallHeight);
    CmPrivacyMaskTransformDx transform(helper, MixedMask(), false);
    // Kept across iterations: the run before the loop fills it, and later ones can reuse it since
    // the target size does not change. The input is a separate surface, so each iteration masks
    // the same pixels.
    std::shared_ptr<CmDxSurface> output;
    transform.Execute(input, output); // the stencils are built once
    for (auto _ : state)
    {
        transform.Execute(input, output);
        benchmark::DoNotOptimize(output.get());
    }
}
BENCHMARK(BM_MaskDxSmallFrame)->Unit(benchmark::kMillisecond);
} // namespace
