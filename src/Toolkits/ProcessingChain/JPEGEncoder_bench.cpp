// The JPEG encoder element on 1920x1080 pictures, against TurboJPEG compressing the same BGRA
// pixels at the same quality and 4:2:0 sampling.
#include "Toolkits/ProcessingChain/JPEGEncoder.h"

#include "MediaProcessing/Image/Image.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/DataItems/ImageData.h"

#include <turbojpeg.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr uint64_t Width = 1920;
constexpr uint64_t Height = 1080;
constexpr int Quality = 75;

NmMediaProcessing::CmImage Picture()
{
    NmMediaProcessing::CmImage image;
    image.AllocateWithDefaultAlignment(Width, Height, NmMediaProcessing::BGRA);
    auto& plane = image.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < Height; ++y)
        for (uint64_t x = 0; x < Width; ++x)
        {
            uint8_t* pixel = plane.GetData() + y * plane.GetRowStride() + 4 * x;
            pixel[0] = static_cast<uint8_t>(x * 3 + y);
            pixel[1] = static_cast<uint8_t>(x + y * 2);
            pixel[2] = static_cast<uint8_t>((x ^ y) * 5);
            pixel[3] = 255;
        }
    return image;
}

void JpegEncoderElement(benchmark::State& state)
{
    NmToolkit::CmJPEGEncoder element(
        NmXerces::CmXmlWrapper()
            .LoadXml(state.range(0) != 0 ? "<jpeg_encoder/>" : "<jpeg_encoder normalize='false'/>")
            ->GetRootNode());
    element.ReadSettings();
    NmToolkit::CmImageData item(Picture(), NmToolkit::CmPropertySet());
    for (auto _ : state)
    {
        NmToolkit::ImData* output = nullptr;
        element.Transform(&item, output);
        if (output == nullptr)
            std::abort();
        benchmark::DoNotOptimize(output);
        delete output;
    }
}

void TurboJpegCompress2(benchmark::State& state)
{
    const NmMediaProcessing::CmImage image = Picture();
    const auto& plane = image.Allocator().GetPlane(0);
    tjhandle handle = tjInitCompress();
    for (auto _ : state)
    {
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        if (tjCompress2(handle, plane.GetData(), static_cast<int>(Width), static_cast<int>(plane.GetRowStride()),
                        static_cast<int>(Height), TJPF_BGRA, &buffer, &size, TJSAMP_420, Quality, 0) != 0)
            std::abort();
        benchmark::DoNotOptimize(buffer);
        tjFree(buffer);
    }
    tjDestroy(handle);
}
} // namespace

BENCHMARK(JpegEncoderElement)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(TurboJpegCompress2)->Unit(benchmark::kMillisecond);
