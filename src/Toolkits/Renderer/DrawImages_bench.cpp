/*
 * Measures two ways of placing sixteen pictures into one large buffer and reports both as pixels
 * per second. The Direct3D run sets up an adapter, a context and filled source surfaces outside
 * the timed loop, then draws and flushes one frame per iteration. The libyuv run copies the same
 * number of pixels to the same places in ordinary memory. Both take their rectangles from Place
 * and their item count from Pixels, which keeps the two figures comparable.
 */
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Toolkits/Renderer/Dx11GraphicsContext.h"

#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>

#include <memory>
#include <random>
#include <vector>

// A frame of sixteen 640 x 360 BGRA pictures drawn into their places of a 4 x 4 back buffer, as
// the composite renderer draws each frame (copy into the place, the back buffer's Direct3D 9 and
// 11 faces for the rendering information), against libyuv copying the same rectangles between
// plain buffers.

using namespace NmToolkit;

namespace
{
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int32_t kColumns = 4;
constexpr int32_t kPictures = 16;
// Each cell is two pixels wider and higher than its picture, leaving a border of one pixel on each
// side: 4 * 642 = 2568 wide and 4 * 362 = 1448 high.
constexpr int32_t kBufferWidth = kColumns * (kWidth + 2);
constexpr int32_t kBufferHeight = kPictures / kColumns * (kHeight + 2);

void Pixels(benchmark::State& state)
{
    // One item is one pixel, 3,686,400 per iteration. The cast comes first so that the whole
    // product is computed in 64 bits.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures * kWidth * kHeight);
}

// Cells run row by row. Index 5 is column 1, row 1: x = 642 + 1 = 643, y = 362 + 1 = 363, giving
// {643, 363, 1283, 723} with exclusive far edges.
SmRenderRect Place(int32_t index)
{
    const int32_t x = index % kColumns * (kWidth + 2) + 1;
    const int32_t y = index / kColumns * (kHeight + 2) + 1;
    return {x, y, x + kWidth, y + kHeight};
}

void DrawImages(benchmark::State& state)
{
    // The context picks its Direct3D 9 adapter by the name of an output, so the adapter needs one
    // attached before it is injected.
    NmPlatform::SmD3D11Adapter adapter = NmPlatform::CmD3D11Faults::BasicRenderDriver();
    DXGI_OUTPUT_DESC output{};
    NmPlatform::CmD3D11Faults::SetText(output.DeviceName, u"\\\\.\\DISPLAY1");
    output.DesktopCoordinates = {0, 0, 1920, 1080};
    adapter.m_outputs.push_back(output);
    NmPlatform::CmD3D11Faults::InjectAdapters({adapter});
    {
        // The inner block destroys the surfaces and the context before the injected adapters are
        // cleared below.
        CmDx11GraphicsContext context({10, 10});
        const uint32_t backBuffer = context.CreateBackBuffer({kBufferWidth, kBufferHeight});
        // The sources are made on the back buffer's own device.
        const auto device = context.GetBackBufferSurface(backBuffer)->DeviceInfo();
        // A fixed seed gives the same pixels in each run.
        std::mt19937 random(3);
        std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
        for (uint8_t& byte : pixels)
            byte = static_cast<uint8_t>(random());
        std::vector<std::shared_ptr<NmMediaProcessing::CmDxSurface>> surfaces;
        for (int32_t i = 0; i < kPictures; ++i)
        {
            surfaces.push_back(std::make_shared<NmMediaProcessing::CmDxSurface>(kWidth, kHeight, 87, 0, device, 3));
            surfaces.back()->Map(false);
            NmMediaProcessing::SmDxSurfaceMappingPlane plane = surfaces.back()->MappingData()[0];
            // Rows are copied one at a time because the mapped row pitch may be larger than the
            // 2560 bytes of a picture row.
            for (int32_t y = 0; y < kHeight; ++y)
                std::copy_n(pixels.data() + size_t(y) * kWidth * 4, kWidth * 4, plane.m_data + y * plane.m_rowPitch);
            surfaces.back()->Unmap(true);
        }
        for (auto _ : state)
        {
            for (int32_t i = 0; i < kPictures; ++i)
            {
                benchmark::DoNotOptimize(context.DrawSurface(surfaces[size_t(i)], Place(i), backBuffer));
                benchmark::DoNotOptimize(context.GetD3D9Surface(backBuffer));
                benchmark::DoNotOptimize(context.GetBackBufferSurface(backBuffer)->Texture().get());
            }
            // One flush per frame, inside the timed loop, so its cost counts.
            context.FlushBackBuffer(backBuffer);
        }
    }
    NmPlatform::CmD3D11Faults::Clear();
    Pixels(state);
}
BENCHMARK(DrawImages)->Unit(benchmark::kMicrosecond);

void LibyuvARGBCopy(benchmark::State& state)
{
    // Both buffers are written when constructed, before timing starts.
    std::vector<uint8_t> source(size_t{kWidth} * kHeight * 4 * kPictures, 7);
    std::vector<uint8_t> target(size_t{kBufferWidth} * kBufferHeight * 4);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kPictures; ++i)
        {
            const SmRenderRect place = Place(i);
            // Strides are in bytes, while the target offset is counted in pixels and then
            // multiplied by 4. Picture 0 starts at (1 * 2568 + 1) * 4 = 10276.
            libyuv::ARGBCopy(source.data() + size_t(i) * kWidth * kHeight * 4, kWidth * 4,
                             target.data() + (size_t(place.top) * kBufferWidth + size_t(place.left)) * 4,
                             kBufferWidth * 4, kWidth, kHeight);
        }
        benchmark::DoNotOptimize(target.data());
    }
    Pixels(state);
}
BENCHMARK(LibyuvARGBCopy)->Unit(benchmark::kMicrosecond);
} // namespace
