/*
 * Times JPEG decoding and encoding of one 1080p picture, through the codec's classes and through
 * TurboJPEG directly. The raw planes are made once and shared; the JPEG is compressed from them
 * once, so both decoders read the same bytes and both encoders start from the same samples. Any
 * failing call aborts the program, so a broken run can't pass for a fast one.
 */
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/VideoCodecJPEG/JPEGTestSupport.h"
#include "MediaProcessing/Video/VideoCodecJPEG/SimpleJPEGEncoder.h"
#include "MediaProcessing/Video/VideoCodecJPEG/VideoDecoderJPEG.h"
#include "TestSupport/BenchVideoStream.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// A 1080p 4:2:0 picture of the test pattern decoded into a CmImage and encoded from one, each
// beside TurboJPEG's own planar calls on the same bytes and planes (accurate DCT on both sides,
// as the codec uses it).
namespace
{
using namespace NmMediaProcessing;

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Quality = 85;

const std::vector<uint8_t>& Planes()
{
    // Kept in a static, so the external encoder runs once per process. One 4:2:0 frame is 1920 *
    // 1080 * 3 / 2 = 3110400 bytes, the three planes packed one after the other.
    static const std::vector<uint8_t> planes =
        NmTestSupport::EncodeBenchStream("1920x1080", 1, "-c:v rawvideo -pix_fmt yuv420p", "rawvideo");
    return planes;
}

const std::vector<uint8_t>& Jpeg()
{
    static const std::vector<uint8_t> jpeg = []
    {
        tjhandle handle = tjInitCompress();
        // Luma fills 2073600 bytes and each chroma plane a quarter of that, 518400, so the second
        // chroma plane begins at 5/4 of the luma size, byte 2592000.
        const uint8_t* planes[3] = {Planes().data(), Planes().data() + Width * Height,
                                    Planes().data() + Width * Height * 5 / 4};
        const int strides[3] = {Width, Width / 2, Width / 2};
        // A null buffer leaves the allocation to TurboJPEG. The memory is then the library's and
        // has to go back through tjFree, hence the copy into a vector.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        if (tjCompressFromYUVPlanes(handle, planes, Width, strides, Height, TJSAMP_420, &buffer, &size, Quality,
                                    TJFLAG_ACCURATEDCT) != 0)
            std::abort();
        std::vector<uint8_t> bytes(buffer, buffer + size);
        tjFree(buffer);
        tjDestroy(handle);
        return bytes;
    }();
    return jpeg;
}

void DecodeIntoImage(benchmark::State& state)
{
    // Decoder, image and result are set up before the loop, so their construction isn't timed and
    // each pass reuses them.
    CmVideoDecoderJPEG decoder(NmJPEGTest::Pool(), nullptr);
    CmImage image;
    SmVideoDecodingResult result;
    for (auto _ : state)
    {
        // Success alone isn't enough: the result must also say that a picture came out, or the
        // loop would time decoding that yields nothing.
        if (!decoder.Decode(Jpeg().data(), Jpeg().size(), SmFrameInfo(), image, result) || !result.m_pictureProduced)
            std::abort();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(DecodeIntoImage)->Unit(benchmark::kMillisecond);

void TurboJpegDecompressToYUVPlanes(benchmark::State& state)
{
    tjhandle handle = tjInitDecompress();
    // Allocated once and written over in each pass, so the loop measures decompression without
    // allocation.
    std::vector<uint8_t> planes(Width * Height * 3 / 2);
    unsigned char* targets[3] = {planes.data(), planes.data() + Width * Height, planes.data() + Width * Height * 5 / 4};
    int strides[3] = {Width, Width / 2, Width / 2};
    for (auto _ : state)
    {
        if (tjDecompressToYUVPlanes(handle, Jpeg().data(), Jpeg().size(), targets, Width, strides, Height,
                                    TJFLAG_ACCURATEDCT) != 0)
            std::abort();
        benchmark::DoNotOptimize(planes.data());
    }
    tjDestroy(handle);
}
BENCHMARK(TurboJpegDecompressToYUVPlanes)->Unit(benchmark::kMillisecond);

void EncodeImage(benchmark::State& state)
{
    CmImage image;
    image.AllocateWithDefaultAlignment(Width, Height, YCbCr420_Planar);
    image.GetAttributes().m_subColorFormat = JFIF;
    const uint8_t* source = Planes().data();
    for (uint64_t plane = 0; plane < 3; ++plane)
    {
        // The source rows are packed while the image may pad its own, so each row is copied to an
        // address the plane supplies. The source pointer isn't reset between planes: after 1080
        // luma rows it stands at the first chroma plane.
        const auto& target = image.Allocator().GetWriteablePlane(plane);
        for (uint64_t y = 0; y < target.GetHeight(); ++y, source += target.GetWidth())
            std::memcpy(target.GetPixelAddress(0, y), source, target.GetWidth());
    }
    CmSimpleJPEGEncoder encoder;
    uint8_t* data = nullptr;
    uint64_t size = 0;
    for (auto _ : state)
    {
        if (!encoder.Encode(image, Quality, data, size, false))
            std::abort();
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(EncodeImage)->Unit(benchmark::kMillisecond);

void TurboJpegCompressFromYUVPlanes(benchmark::State& state)
{
    tjhandle handle = tjInitCompress();
    const uint8_t* planes[3] = {Planes().data(), Planes().data() + Width * Height,
                                Planes().data() + Width * Height * 5 / 4};
    const int strides[3] = {Width, Width / 2, Width / 2};
    // The largest size a JPEG of these dimensions can need. TJFLAG_NOREALLOC forbids the library
    // to grow the buffer, so it must be this big from the start.
    unsigned long capacity = tjBufSize(Width, Height, TJSAMP_420);
    unsigned char* buffer = tjAlloc(static_cast<int>(capacity));
    for (auto _ : state)
    {
        // The call overwrites this with the compressed size, so each pass starts again from the
        // full capacity.
        unsigned long size = capacity;
        if (tjCompressFromYUVPlanes(handle, planes, Width, strides, Height, TJSAMP_420, &buffer, &size, Quality,
                                    TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC) != 0)
            std::abort();
        benchmark::DoNotOptimize(buffer);
    }
    tjFree(buffer);
    tjDestroy(handle);
}
BENCHMARK(TurboJpegCompressFromYUVPlanes)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
