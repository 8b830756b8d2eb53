#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "Platform/Direct3D11/D3D11Faults.h"

#include <benchmark/benchmark.h>

// A decoder's request for a 1920 x 1080 BGRA output surface: from a pool that has one free
// (taken and given back), against constructing and destroying a new surface each time. The
// counters say how many surfaces the pool had to create and how many textures stayed alive.

using namespace NmMediaProcessing;

namespace
{
constexpr uint64_t Width = 1920;
constexpr uint64_t Height = 1080;
constexpr uint32_t Bgra = DXGI_FORMAT_B8G8R8A8_UNORM;

std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> Device()
{
    NmHardwareInformation::CmDX11Information information;
    return information.CreateDeviceByDX11Index(0);
}

void PooledSurface(benchmark::State& state)
{
    auto pool = CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(Device()));
    pool->GetSurface(Width, Height, Bgra, 0, DxSurfaceDecoderOutput);
    const uint64_t textures = NmPlatform::CmD3D11Faults::LiveTextureCount();
    uint64_t created = 0;
    for (auto _ : state)
    {
        bool reused = false;
        std::shared_ptr<CmDxSurface> surface = pool->GetSurface(Width, Height, Bgra, 0, DxSurfaceDecoderOutput, reused);
        benchmark::DoNotOptimize(surface.get());
        created += reused ? 0 : 1;
    }
    state.counters["surfaces_created"] = static_cast<double>(created);
    state.counters["textures_added"] =
        static_cast<double>(NmPlatform::CmD3D11Faults::LiveTextureCount()) - static_cast<double>(textures);
}
BENCHMARK(PooledSurface);

void NewSurface(benchmark::State& state)
{
    const auto device = Device();
    for (auto _ : state)
    {
        CmDxSurface surface(Width, Height, Bgra, 0, device, DxSurfaceDecoderOutput);
        benchmark::DoNotOptimize(&surface);
    }
}
BENCHMARK(NewSurface);
} // namespace
