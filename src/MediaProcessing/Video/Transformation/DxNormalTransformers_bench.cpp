/*
 * Times the conversion of one NV12 picture to BGRA in two ways, by the transformer bundle and by
 * libswscale, with the same generated picture and the same target sizes. Each benchmark prepares
 * its input and its converter before the timed loop, so the loop holds just the repeated
 * conversion.
 */
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/Transformation/DxNormalTransformers.h"

#include <benchmark/benchmark.h>

// The libswscale headers declare C functions without C linkage of their own, so a C++ program
// would not link without this block.
extern "C"
{
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

// NV12 1920 x 1080 decoder output to BGRA at full size and at 640 x 360: the transformer bundle
// on the software device against libswscale (bilinear at full size, area when scaling down).
namespace
{
using namespace NmMediaProcessing;

constexpr int Width = 1920;
constexpr int Height = 1080;

std::vector<uint8_t> Picture()
{
    // A full luma plane and chroma of half that size: 1920 x 1080 x 3 / 2 is 3110400 bytes.
    std::vector<uint8_t> nv12(size_t{Width} * Height * 3 / 2);
    // A fixed formula, so both benchmarks and every run convert the same bytes.
    for (size_t i = 0; i < nv12.size(); ++i)
        nv12[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    return nv12;
}

void Bundle(benchmark::State& state)
{
    const int targetWidth = static_cast<int>(state.range(0));
    const int targetHeight = static_cast<int>(state.range(1));
    NmHardwareInformation::CmDX11Information information;
    const auto device = information.CreateDeviceByDX11Index(0);
    const std::vector<uint8_t> nv12 = Picture();
    auto input = std::make_shared<CmDxSurface>(Width, Height, DXGI_FORMAT_NV12, 0, device, DxSurfaceDecoderOutput);
    input->Map(false);
    std::vector<SmDxSurfaceMappingPlane>& planes = input->MappingData();
    // Copied row by row because the mapped rows may be wider than the picture. Rows 0 to 1079 go
    // to plane 0; the 540 chroma rows follow in plane 1, where row 1080 becomes row 0.
    for (int y = 0; y < Height * 3 / 2; ++y)
    {
        const SmDxSurfaceMappingPlane& plane = planes[y < Height ? 0 : 1];
        std::memcpy(plane.m_data + size_t(y < Height ? y : y - Height) * plane.m_rowPitch, &nv12[size_t(y) * Width],
                    Width);
    }
    input->Unmap(true);
    CmDxNormalTransformers bundle;
    bundle.SetTargetSize({targetWidth, targetHeight});
    for (auto _ : state)
    {
        // Transform replaces the pointer it is given. Starting from `input` each time keeps the
        // work the same; the previous result would already have the target's size and format and
        // be returned at once.
        std::shared_ptr<CmDxSurface> surface = input;
        bundle.Transform(surface);
        benchmark::DoNotOptimize(surface.get());
    }
}

void SwScale(benchmark::State& state)
{
    const int targetWidth = static_cast<int>(state.range(0));
    const int targetHeight = static_cast<int>(state.range(1));
    const int flags = targetWidth == Width ? SWS_BILINEAR : SWS_AREA;
    SwsContext* context = sws_getContext(Width, Height, AV_PIX_FMT_NV12, targetWidth, targetHeight, AV_PIX_FMT_BGRA,
                                         flags, nullptr, nullptr, nullptr);
    const std::vector<uint8_t> nv12 = Picture();
    // Four bytes per pixel with no padding between rows.
    std::vector<uint8_t> bgra(size_t(targetWidth) * targetHeight * 4);
    const uint8_t* source[2] = {nv12.data(), nv12.data() + size_t{Width} * Height};
    const int sourceStride[2] = {Width, Width};
    uint8_t* destination[1] = {bgra.data()};
    const int destinationStride[1] = {targetWidth * 4};
    for (auto _ : state)
    {
        sws_scale(context, source, sourceStride, 0, Height, destination, destinationStride);
        benchmark::DoNotOptimize(bgra.data());
    }
    sws_freeContext(context);
}
} // namespace

BENCHMARK(Bundle)->Args({1920, 1080})->Args({640, 360})->Unit(benchmark::kMillisecond);
BENCHMARK(SwScale)->Args({1920, 1080})->Args({640, 360})->Unit(benchmark::kMillisecond);
