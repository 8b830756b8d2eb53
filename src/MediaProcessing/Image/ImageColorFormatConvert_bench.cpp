/*
 * Times the project's converter, libyuv and libswscale on the same format changes of one full-HD
 * frame, so that their rates can be set side by side. Each benchmark function names a format pair
 * and hands it to one of three drivers, which build the pictures, run the conversion in the timed
 * loop and report pixels as the items processed. Filling the source and creating the scaler
 * context stay outside the loop. The peers get plane addresses and steps read once beforehand,
 * while the converter gets whole images, so whatever it does around the pixel work counts in its
 * time.
 */
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>

extern "C"
{
#include <libswscale/swscale.h>
}

#include <random>

// The conversions of a decoded picture on one 1920 x 1080 frame, against libyuv's routines and
// libswscale for the same work. libyuv names byte orders from the other end: its RAW is our
// RGB24 (red first), its RGB24 our BGR24, its ARGB our BGRA.

using namespace NmMediaProcessing;

namespace
{
constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;

CmImage Picture(color_format_t format, color_subformat_t sub)
{
    // The seed is fixed, so two calls with the same format give the same bytes, and the contenders
    // for one conversion read equal input.
    std::mt19937 random(7);
    CmImage image;
    image.Allocate(kWidth, kHeight, format, 0);
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(i);
        // Runs over the plane's whole size in bytes, which takes in any padding at the row ends,
        // not just the visible pixels.
        for (uint64_t b = 0; b < plane.GetSizeInBytes(); ++b)
            plane.GetData()[b] = static_cast<uint8_t>(random());
    }
    image.GetAttributes().m_subColorFormat = sub;
    return image;
}

// The planes' addresses and steps, as the peers take them.
struct SmPlanes
{
    // Holds borrowed addresses: the image must outlive this object and keep its planes. The arrays
    // have three entries, so the image may have three planes at most; with fewer, the rest stay
    // null and zero.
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
    // Call it after the timed loop, when the iteration count is final. One iteration counts as
    // 1920 * 1080 = 2073600 items, so the reported item rate is pixels per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWidth * kHeight));
}

// Ours: the converter, its destination reused from frame to frame as a decoder's is.
void Ours(benchmark::State& state, color_format_t from, color_subformat_t sub, color_format_t to)
{
    const CmImage source = Picture(from, sub);
    // Starts empty, so the first iteration also has to give it planes. It is declared outside the
    // loop so that later iterations find the planes of the one before.
    CmImage destination;
    CmImageColorFormatConvert convert(to, BT601, 0);
    for (auto _ : state)
        convert.Execute(source, destination);
    Pixels(state);
}

// Both pictures exist before timing starts. The BT601 tags do not reach the peer, which sees just
// addresses and steps. The call's return value goes through DoNotOptimize so that the compiler has
// to produce it in each iteration.
template <class Call> void Libyuv(benchmark::State& state, color_format_t from, color_format_t to, Call call)
{
    CmImage source = Picture(from, BT601);
    CmImage destination = Picture(to, BT601);
    SmPlanes s(source);
    SmPlanes d(destination);
    for (auto _ : state)
        benchmark::DoNotOptimize(call(s, d));
    Pixels(state);
}

void Swscale(benchmark::State& state, color_format_t from, AVPixelFormat in, color_format_t to, AVPixelFormat out)
{
    CmImage source = Picture(from, BT601);
    CmImage destination = Picture(to, BT601);
    SmPlanes s(source);
    SmPlanes d(destination);
    // Input and output sizes are equal, so the context changes the format without scaling the
    // picture. It is made once, serves each iteration and is released after the loop.
    SwsContext* context =
        sws_getContext(kWidth, kHeight, in, kWidth, kHeight, out, SWS_BILINEAR, nullptr, nullptr, nullptr);
    for (auto _ : state)
        sws_scale(context, s.data, s.steps, 0, kHeight, d.data, d.steps);
    sws_freeContext(context);
    Pixels(state);
}

// libyuv takes its sizes as int, hence these copies of the unsigned constants.
constexpr int W = static_cast<int>(kWidth);
constexpr int H = static_cast<int>(kHeight);

void Rgb24To420(benchmark::State& state)
{
    Ours(state, RGB24, NotApplicable, YCbCr420_Planar);
}
void Rgb24To420Libyuv(benchmark::State& state)
{
    Libyuv(state, RGB24, YCbCr420_Planar,
           [](SmPlanes& s, SmPlanes& d)
           {
               return libyuv::RAWToI420(s.data[0], s.steps[0], d.data[0], d.steps[0], d.data[1], d.steps[1], d.data[2],
                                        d.steps[2], W, H);
           });
}
void Rgb24To420LibyuvBlueFirst(benchmark::State& state)
{
    // The source bytes are the same red-first ones as above, read here as blue-first. Red and blue
    // therefore trade places in the result, which does not matter because just the time is
    // measured.
    Libyuv(state, RGB24, YCbCr420_Planar,
           [](SmPlanes& s, SmPlanes& d)
           {
               return libyuv::RGB24ToI420(s.data[0], s.steps[0], d.data[0], d.steps[0], d.data[1], d.steps[1],
                                          d.data[2], d.steps[2], W, H);
           });
}
void Rgb24To420Swscale(benchmark::State& state)
{
    Swscale(state, RGB24, AV_PIX_FMT_RGB24, YCbCr420_Planar, AV_PIX_FMT_YUV420P);
}

void BgraTo420(benchmark::State& state)
{
    Ours(state, BGRA, NotApplicable, YCbCr420_Planar);
}
void BgraTo420Libyuv(benchmark::State& state)
{
    Libyuv(state, BGRA, YCbCr420_Planar,
           [](SmPlanes& s, SmPlanes& d)
           {
               return libyuv::ARGBToI420(s.data[0], s.steps[0], d.data[0], d.steps[0], d.data[1], d.steps[1], d.data[2],
                                         d.steps[2], W, H);
           });
}
void BgraTo420Swscale(benchmark::State& state)
{
    Swscale(state, BGRA, AV_PIX_FMT_BGRA, YCbCr420_Planar, AV_PIX_FMT_YUV420P);
}

void I420ToRgb24(benchmark::State& state)
{
    Ours(state, YCbCr420_Planar, BT601, RGB24);
}
void I420ToRgb24Libyuv(benchmark::State& state)
{
    Libyuv(state, YCbCr420_Planar, RGB24,
           [](SmPlanes& s, SmPlanes& d)
           {
               return libyuv::I420ToRAW(s.data[0], s.steps[0], s.data[1], s.steps[1], s.data[2], s.steps[2], d.data[0],
                                        d.steps[0], W, H);
           });
}
void I420ToRgb24LibyuvBlueFirst(benchmark::State& state)
{
    // Writes blue first into a picture labelled RGB24; as the result is not looked at, the label
    // has no effect on the timing.
    Libyuv(state, YCbCr420_Planar, RGB24,
           [](SmPlanes& s, SmPlanes& d)
           {
               return libyuv::I420ToRGB24(s.data[0], s.steps[0], s.data[1], s.steps[1], s.data[2], s.steps[2],
                                          d.data[0], d.steps[0], W, H);
           });
}
void I420ToRgb24Swscale(benchmark::State& state)
{
    Swscale(state, YCbCr420_Planar, AV_PIX_FMT_YUV420P, RGB24, AV_PIX_FMT_RGB24);
}

void I420ToBgra(benchmark::State& state)
{
    Ours(state, YCbCr420_Planar, BT601, BGRA);
}
void I420ToBgraLibyuv(benchmark::State& state)
{
    Libyuv(state, YCbCr420_Planar, BGRA,
           [](SmPlanes& s, SmPlanes& d)
           {
               return libyuv::I420ToARGB(s.data[0], s.steps[0], s.data[1], s.steps[1], s.data[2], s.steps[2], d.data[0],
                                         d.steps[0], W, H);
           });
}
void I420ToBgraSwscale(benchmark::State& state)
{
    Swscale(state, YCbCr420_Planar, AV_PIX_FMT_YUV420P, BGRA, AV_PIX_FMT_BGRA);
}

void I420ToI422(benchmark::State& state)
{
    Ours(state, YCbCr420_Planar, BT601, YCbCr422_Planar);
}
void I420ToI422Libyuv(benchmark::State& state)
{
    // Luma keeps its size; each chroma plane grows from 540 rows to 1080 at an unchanged width of
    // 960.
    Libyuv(state, YCbCr420_Planar, YCbCr422_Planar,
           [](SmPlanes& s, SmPlanes& d)
           {
               return libyuv::I420ToI422(s.data[0], s.steps[0], s.data[1], s.steps[1], s.data[2], s.steps[2], d.data[0],
                                         d.steps[0], d.data[1], d.steps[1], d.data[2], d.steps[2], W, H);
           });
}
void I420ToI422Swscale(benchmark::State& state)
{
    Swscale(state, YCbCr420_Planar, AV_PIX_FMT_YUV420P, YCbCr422_Planar, AV_PIX_FMT_YUV422P);
}

void Nv12ToI420(benchmark::State& state)
{
    Ours(state, NV12, BT601, YCbCr420_Planar);
}
void Nv12ToI420Libyuv(benchmark::State& state)
{
    // NV12 keeps Cb and Cr as pairs in its second plane, so the source gives two addresses and the
    // destination three.
    Libyuv(state, NV12, YCbCr420_Planar,
           [](SmPlanes& s, SmPlanes& d)
           {
               return libyuv::NV12ToI420(s.data[0], s.steps[0], s.data[1], s.steps[1], d.data[0], d.steps[0], d.data[1],
                                         d.steps[1], d.data[2], d.steps[2], W, H);
           });
}
void Nv12ToI420Swscale(benchmark::State& state)
{
    Swscale(state, NV12, AV_PIX_FMT_NV12, YCbCr420_Planar, AV_PIX_FMT_YUV420P);
}
} // namespace

BENCHMARK(Rgb24To420);
BENCHMARK(Rgb24To420Libyuv);
BENCHMARK(Rgb24To420LibyuvBlueFirst);
BENCHMARK(Rgb24To420Swscale);
BENCHMARK(BgraTo420);
BENCHMARK(BgraTo420Libyuv);
BENCHMARK(BgraTo420Swscale);
BENCHMARK(I420ToRgb24);
BENCHMARK(I420ToRgb24Libyuv);
BENCHMARK(I420ToRgb24LibyuvBlueFirst);
BENCHMARK(I420ToRgb24Swscale);
BENCHMARK(I420ToBgra);
BENCHMARK(I420ToBgraLibyuv);
BENCHMARK(I420ToBgraSwscale);
BENCHMARK(I420ToI422);
BENCHMARK(I420ToI422Libyuv);
BENCHMARK(I420ToI422Swscale);
BENCHMARK(Nv12ToI420);
BENCHMARK(Nv12ToI420Libyuv);
BENCHMARK(Nv12ToI420Swscale);
