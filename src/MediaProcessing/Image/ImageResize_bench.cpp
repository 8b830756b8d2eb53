/*
 * Times one synthetic frame being scaled down by three libraries, so that like filters can be
 * compared on the same pixels. Each registered function only picks a pixel layout and a filter and
 * hands them to one of the shared runners. A runner builds its source picture, and whatever
 * target, context or scratch memory it prepares itself, before the timed loop, so that setup stays
 * out of the measurement. After the loop it reports the number of source pixels processed.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageResize.h"

#include <benchmark/benchmark.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

extern "C"
{
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Scaling a 1920 x 1080 frame down to 640 x 360 and 1280 x 720, packed BGRA and planar 4:2:0,
// against libyuv's scalers (bilinear and box) and libswscale's (bilinear, area, Lanczos). The
// arguments are the target width and height. Ours: bilinear and super-sampling through the resize
// transformation as the library uses it (flags 0 and prefer quality), Lanczos through the plane
// helper, since the transformation takes super-sampling whenever both sides shrink.

using namespace NmMediaProcessing;

namespace
{
constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;

// Smooth content with some detail, as decoded camera pictures have.
CmImage Picture(color_format_t format)
{
    // The generator is seeded with a constant, so for a given format each benchmark scales the
    // same bytes and timings from different runs stay comparable.
    std::mt19937 random(7);
    CmImage image;
    image.Allocate(kWidth, kHeight, format, 0);
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(i);
        // Values lie between 128 - 60 = 68 and 128 + 60 + 15 = 203, so the cast to a byte never
        // wraps. The 3 * y term shifts the wave from row to row, which gives slanted stripes. Only
        // width times pixel stride bytes of a row are written, not the padding up to the row
        // stride.
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            for (uint64_t b = 0; b < plane.GetWidth() * plane.GetPixelStride(); ++b)
                plane.GetData()[y * plane.GetRowStride() + b] =
                    static_cast<uint8_t>(128 + 60 * std::sin(0.01 * static_cast<double>(y * 3 + b)) + random() % 16);
    }
    image.GetAttributes().m_subColorFormat = format == BGRA ? NotApplicable : BT601;
    return image;
}

// Allocates the picture a scaler writes into, in the size given by the benchmark arguments. The
// runners that call it do so before their loop, so this allocation is not timed.
CmImage Target(color_format_t format, const benchmark::State& state)
{
    CmImage image;
    image.Allocate(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)), format, 0);
    return image;
}

// Collects plane addresses and row strides in the array form that the C scalers take. It borrows
// the memory: the image must outlive it and must not be allocated anew, or the pointers dangle.
struct SmPlanes
{
    explicit SmPlanes(CmImage& image)
    {
        for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
        {
            data[i] = image.Allocator().GetWriteablePlane(i).GetData();
            steps[i] = static_cast<int>(image.Allocator().GetPlane(i).GetRowStride());
        }
    }
    uint8_t* data[3] = {};
    int steps[3] = {};
};

void Pixels(benchmark::State& state)
{
    // Counts source pixels, 1920 * 1080 = 2073600 per iteration, whatever the target size is. The
    // rates of the two target sizes therefore share one base. It has to run after the loop, when
    // the iteration count is final.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWidth * kHeight));
}

void Ours(benchmark::State& state, color_format_t format, uint32_t flags)
{
    const CmImage source = Picture(format);
    // Starts out empty, unlike the targets of the other runners, so any allocation Execute makes
    // for the result falls inside the timed loop.
    CmImage destination;
    CmImageResize resize(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)), true, true);
    resize.AddFlags(flags);
    for (auto _ : state)
        resize.Execute(source, destination);
    Pixels(state);
}

void OursLanczos(benchmark::State& state, color_format_t format)
{
    const CmImage source = Picture(format);
    CmImage destination = Target(format, state);
    const auto& from = source.Allocator();
    auto& to = destination.Allocator();
    uint64_t size = 0;
    // The planes are resized one after the other and can share one scratch buffer, so it gets the
    // size of the most demanding plane. Sizing it from the last plane alone could leave it too
    // small for the luma plane of a 4:2:0 picture.
    for (uint64_t i = 0; i < from.GetNumberOfPlanes(); ++i)
    {
        uint64_t plane = 0;
        CmImageBufferHelpers::CalculateResizeBufferSize(from.GetPlane(i), to.GetPlane(i), 1, IPPI_INTER_LANCZOS, false,
                                                        plane);
        size = std::max(size, plane);
    }
    std::vector<uint8_t> buffer(size);
    for (auto _ : state)
        for (uint64_t i = 0; i < from.GetNumberOfPlanes(); ++i)
            CmImageBufferHelpers::Resize(from.GetPlane(i), to.GetWriteablePlane(i), IPPI_INTER_LANCZOS, false,
                                         buffer.data());
    Pixels(state);
}

// libyuv names its ARGB layout after a little-endian 32-bit word, which lies in memory as B, G, R,
// A. The BGRA picture can therefore be passed without conversion.
void LibyuvBgra(benchmark::State& state, libyuv::FilterMode mode)
{
    CmImage source = Picture(BGRA);
    CmImage destination = Target(BGRA, state);
    SmPlanes s(source);
    SmPlanes d(destination);
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(libyuv::ARGBScale(s.data[0], s.steps[0], static_cast<int>(kWidth),
                                                   static_cast<int>(kHeight), d.data[0], d.steps[0], w, h, mode));
    Pixels(state);
}

void LibyuvI420(benchmark::State& state, libyuv::FilterMode mode)
{
    CmImage source = Picture(YCbCr420_Planar);
    CmImage destination = Target(YCbCr420_Planar, state);
    SmPlanes s(source);
    SmPlanes d(destination);
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    // The sizes passed are those of the luma plane; libyuv derives the half-size chroma planes
    // from them.
    for (auto _ : state)
        benchmark::DoNotOptimize(libyuv::I420Scale(s.data[0], s.steps[0], s.data[1], s.steps[1], s.data[2], s.steps[2],
                                                   static_cast<int>(kWidth), static_cast<int>(kHeight), d.data[0],
                                                   d.steps[0], d.data[1], d.steps[1], d.data[2], d.steps[2], w, h,
                                                   mode));
    Pixels(state);
}

// The two format arguments must describe the same memory layout, as one allocates the pictures and
// the other tells libswscale how to read them. Source and target share the pixel format, so only
// the size changes.
void Swscale(benchmark::State& state, color_format_t format, AVPixelFormat pixelFormat, int flags)
{
    CmImage source = Picture(format);
    CmImage destination = Target(format, state);
    SmPlanes s(source);
    SmPlanes d(destination);
    // Created once outside the loop, because building the filter tables would otherwise be timed
    // with each frame.
    SwsContext* context = sws_getContext(static_cast<int>(kWidth), static_cast<int>(kHeight), pixelFormat,
                                         static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                         pixelFormat, flags, nullptr, nullptr, nullptr);
    // Row 0 and the full 1080 rows hand over the whole frame as a single slice.
    for (auto _ : state)
        sws_scale(context, s.data, s.steps, 0, static_cast<int>(kHeight), d.data, d.steps);
    sws_freeContext(context);
    Pixels(state);
}

void BgraBilinear(benchmark::State& state)
{
    Ours(state, BGRA, 0);
}
void BgraSuperSampling(benchmark::State& state)
{
    Ours(state, BGRA, TransformationPreferQuality);
}
void BgraLanczos(benchmark::State& state)
{
    OursLanczos(state, BGRA);
}
void BgraLibyuvBilinear(benchmark::State& state)
{
    LibyuvBgra(state, libyuv::kFilterBilinear);
}
void BgraLibyuvBox(benchmark::State& state)
{
    LibyuvBgra(state, libyuv::kFilterBox);
}
void BgraSwscaleBilinear(benchmark::State& state)
{
    Swscale(state, BGRA, AV_PIX_FMT_BGRA, SWS_BILINEAR);
}
void BgraSwscaleArea(benchmark::State& state)
{
    Swscale(state, BGRA, AV_PIX_FMT_BGRA, SWS_AREA);
}
void BgraSwscaleLanczos(benchmark::State& state)
{
    Swscale(state, BGRA, AV_PIX_FMT_BGRA, SWS_LANCZOS);
}

void I420Bilinear(benchmark::State& state)
{
    Ours(state, YCbCr420_Planar, 0);
}
void I420SuperSampling(benchmark::State& state)
{
    Ours(state, YCbCr420_Planar, TransformationPreferQuality);
}
void I420Lanczos(benchmark::State& state)
{
    OursLanczos(state, YCbCr420_Planar);
}
void I420LibyuvBilinear(benchmark::State& state)
{
    LibyuvI420(state, libyuv::kFilterBilinear);
}
void I420LibyuvBox(benchmark::State& state)
{
    LibyuvI420(state, libyuv::kFilterBox);
}
void I420SwscaleBilinear(benchmark::State& state)
{
    Swscale(state, YCbCr420_Planar, AV_PIX_FMT_YUV420P, SWS_BILINEAR);
}
void I420SwscaleArea(benchmark::State& state)
{
    Swscale(state, YCbCr420_Planar, AV_PIX_FMT_YUV420P, SWS_AREA);
}
void I420SwscaleLanczos(benchmark::State& state)
{
    Swscale(state, YCbCr420_Planar, AV_PIX_FMT_YUV420P, SWS_LANCZOS);
}
} // namespace

// The two targets exercise different ratios: 1920 / 640 is exactly 3, while 1920 / 1280 is 1.5,
// where target pixels do not line up with whole source pixels.
#define QM_RESIZE_BENCHMARK(name) BENCHMARK(name)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMicrosecond)

// Registered in groups of comparable filters: bilinear, then the averaging ones (super-sampling,
// box, area), then Lanczos, for which libyuv has no filter mode.
QM_RESIZE_BENCHMARK(BgraBilinear);
QM_RESIZE_BENCHMARK(BgraLibyuvBilinear);
QM_RESIZE_BENCHMARK(BgraSwscaleBilinear);
QM_RESIZE_BENCHMARK(BgraSuperSampling);
QM_RESIZE_BENCHMARK(BgraLibyuvBox);
QM_RESIZE_BENCHMARK(BgraSwscaleArea);
QM_RESIZE_BENCHMARK(BgraLanczos);
QM_RESIZE_BENCHMARK(BgraSwscaleLanczos);
QM_RESIZE_BENCHMARK(I420Bilinear);
QM_RESIZE_BENCHMARK(I420LibyuvBilinear);
QM_RESIZE_BENCHMARK(I420SwscaleBilinear);
QM_RESIZE_BENCHMARK(I420SuperSampling);
QM_RESIZE_BENCHMARK(I420LibyuvBox);
QM_RESIZE_BENCHMARK(I420SwscaleArea);
QM_RESIZE_BENCHMARK(I420Lanczos);
QM_RESIZE_BENCHMARK(I420SwscaleLanczos);
