#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <random>
#include <vector>

// Writing a decoded 1920 x 1080 4:2:0 picture into a BGRA surface (the software device takes the
// conversion in the texture's own rows) against libyuv converting the same planes into a plain
// buffer. libyuv's ARGB is our BGRA byte order.

using namespace NmMediaProcessing;

namespace
{
constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;

CmImage Picture()
{
    std::mt19937 random(7);
    CmImage image;
    image.Allocate(kWidth, kHeight, YCbCr420_Planar, 0);
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(i);
        for (uint64_t b = 0; b < plane.GetSizeInBytes(); ++b)
            plane.GetData()[b] = static_cast<uint8_t>(random());
    }
    image.GetAttributes().m_subColorFormat = BT601;
    return image;
}

void Pixels(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWidth * kHeight));
}

void CopyFromImage(benchmark::State& state)
{
    const CmImage image = Picture();
    NmHardwareInformation::CmDX11Information information;
    CmDxSurface surface(kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, 0, information.CreateDeviceByDX11Index(0),
                        DxSurfaceShaderInput);
    for (auto _ : state)
        surface.CopyFromImage(image);
    Pixels(state);
}

// The staging path's write-back alone (a device without in-place writes): the staging-to-texture
// copy, which a GPU does without the processor.
void MapWriteBack(benchmark::State& state)
{
    NmHardwareInformation::CmDX11Information information;
    CmDxSurface surface(kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, 0, information.CreateDeviceByDX11Index(0),
                        DxSurfaceShaderInput);
    for (auto _ : state)
    {
        surface.Map(false);
        surface.Unmap(true);
    }
    Pixels(state);
}

void LibyuvI420ToARGB(benchmark::State& state)
{
    CmImage image = Picture();
    const auto& y = image.Allocator().GetPlane(0);
    const auto& u = image.Allocator().GetPlane(1);
    const auto& v = image.Allocator().GetPlane(2);
    std::vector<uint8_t> argb(kWidth * kHeight * 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(libyuv::I420ToARGB(
            y.GetData(), static_cast<int>(y.GetRowStride()), u.GetData(), static_cast<int>(u.GetRowStride()),
            v.GetData(), static_cast<int>(v.GetRowStride()), argb.data(), static_cast<int>(kWidth * 4),
            static_cast<int>(kWidth), static_cast<int>(kHeight)));
    Pixels(state);
}
} // namespace

BENCHMARK(CopyFromImage)->Unit(benchmark::kMillisecond);
BENCHMARK(MapWriteBack)->Unit(benchmark::kMillisecond);
BENCHMARK(LibyuvI420ToARGB)->Unit(benchmark::kMillisecond);
