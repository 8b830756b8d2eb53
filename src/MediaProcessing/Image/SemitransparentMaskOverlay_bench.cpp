#include "MediaProcessing/Image/SemitransparentMaskOverlay.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

// Motion cells tinted onto a 1920 x 1080 BGRA frame: a 16 x 16 mask with half its cells set,
// colour (100, 255, 100) at opacity 191, against pixman compositing the same colour (as a solid
// of alpha 191) OVER the frame through an a8 mask of the same cells. Ours in place (the frame is
// both source and destination) and into a destination kept from frame to frame.

using namespace NmMediaProcessing;

namespace
{
constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;
constexpr uint64_t kCells = 16;
constexpr uint8_t kOpacity = 191;

bool IsSet(uint64_t column, uint64_t row)
{
    return (column + row) % 2 == 0;
}

CmImage Frame()
{
    std::mt19937 random(3);
    CmImage image;
    image.Allocate(kWidth, kHeight, BGRA, 0);
    const auto& plane = image.Allocator().GetWriteablePlane(0);
    for (uint64_t i = 0; i < plane.GetSizeInBytes(); ++i)
        plane.GetData()[i] = static_cast<uint8_t>(random());
    return image;
}

CmImage Cells()
{
    CmImage mask;
    mask.Allocate(kCells, kCells, Gray, 0);
    const auto& plane = mask.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < kCells; ++y)
        for (uint64_t x = 0; x < kCells; ++x)
            plane.GetPixelAddress(x, y)[0] = IsSet(x, y) ? 1 : 0;
    return mask;
}

void Tint(benchmark::State& state)
{
    CmImage frame = Frame();
    CmSemitransparentMaskOverlay overlay(Cells(), 100, 255, 100, kOpacity);
    for (auto _ : state)
    {
        overlay.Execute(frame, frame);
        benchmark::DoNotOptimize(frame.Allocator().GetPlane(0).GetData());
    }
}

void TintIntoDestination(benchmark::State& state)
{
    const CmImage frame = Frame();
    CmImage destination;
    CmSemitransparentMaskOverlay overlay(Cells(), 100, 255, 100, kOpacity);
    for (auto _ : state)
    {
        overlay.Execute(frame, destination);
        benchmark::DoNotOptimize(destination.Allocator().GetPlane(0).GetData());
    }
}

void TintPixman(benchmark::State& state)
{
    CmImage frame = Frame();
    const auto& plane = frame.Allocator().GetWriteablePlane(0);
    pixman_image_t* destination =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(plane.GetData()),
                                 static_cast<int>(plane.GetRowStride()));
    // pixman's colours are premultiplied, sixteen bits a channel.
    const auto premultiplied = [](unsigned value) { return static_cast<uint16_t>(value * kOpacity / 255 * 257); };
    const pixman_color_t colour{premultiplied(100), premultiplied(255), premultiplied(100), kOpacity * 257};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    const int maskStride = (kWidth + 3) / 4 * 4;
    std::vector<uint32_t> maskBits(maskStride / 4 * kHeight);
    auto* maskBytes = reinterpret_cast<uint8_t*>(maskBits.data());
    for (uint64_t y = 0; y < kHeight; ++y)
        for (uint64_t x = 0; x < kWidth; ++x)
            maskBytes[y * maskStride + x] = IsSet(x * kCells / kWidth, y * kCells / kHeight) ? 255 : 0;
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, maskBits.data(), maskStride);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, destination, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(plane.GetData());
    }
    pixman_image_unref(mask);
    pixman_image_unref(solid);
    pixman_image_unref(destination);
}
} // namespace

BENCHMARK(Tint)->Unit(benchmark::kMicrosecond);
BENCHMARK(TintIntoDestination)->Unit(benchmark::kMicrosecond);
BENCHMARK(TintPixman)->Unit(benchmark::kMicrosecond);
