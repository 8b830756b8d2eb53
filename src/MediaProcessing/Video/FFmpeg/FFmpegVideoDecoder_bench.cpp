#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/DxSurface/ImageDxSurfaceFactory.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"
#include "TestSupport/BenchScratchFolder.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// 300 frames of 1080p H.265 through the FFmpeg decoder into an image or a surface (over plain
// surfaces and over the image-backed ones of the software adapter), against libavcodec's own
// send/receive loop on the same packets, both on one thread; the ffmpeg command line decoding
// the same file gives the reference.
namespace
{
using namespace NmMediaProcessing;

constexpr int Frames = 300;

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream = NmTestSupport::EncodeBenchStream(
        "1920x1080", Frames, "-c:v libx265 -preset ultrafast -x265-params log-level=none", "hevc");
    return stream;
}

// The access units libavcodec's parser cuts.
const std::vector<NmTestSupport::SmLibavcodecUnit>& Units()
{
    static const std::vector<NmTestSupport::SmLibavcodecUnit> units = []
    {
        auto cut = NmTestSupport::LibavcodecParserUnits(AV_CODEC_ID_HEVC, Stream());
        if (cut.size() != Frames)
            std::abort();
        return cut;
    }();
    return units;
}

// Every unit through the decoder with `deliver` taking each call's output, then the drain.
template <class Output>
void DecodeAll(const SmVideoDecoderSettings& settings, Output& output, const std::shared_ptr<CmDxSurfacePool>& pool)
{
    CmFFmpegVideoDecoder decoder(VideoCodecH265, pool, nullptr);
    decoder.SetSettings(settings);
    int pictures = 0;
    const auto& units = Units();
    for (uint32_t i = 0; i < units.size(); ++i)
    {
        SmFrameInfo frame;
        frame.m_frameId = i;
        SmVideoDecodingResult result;
        decoder.Decode(units[i].m_bytes.data(), units[i].m_bytes.size(), frame, output, result);
        pictures += result.m_pictureProduced ? 1 : 0;
    }
    for (bool again = true; again;)
    {
        SmVideoDecodingResult result;
        decoder.Decode(nullptr, 0, SmFrameInfo(), output, result);
        pictures += result.m_pictureProduced ? 1 : 0;
        again = result.m_callAgain;
    }
    if (pictures != Frames)
        std::abort();
}

// Surfaces whose texture is written at once, or (`imageSurfaces`) the image-backed surfaces that
// the software adapter's pools hand out, which keep the picture until a GPU consumer needs it.
std::shared_ptr<CmDxSurfacePool> BenchPool(bool imageSurfaces = false)
{
    NmHardwareInformation::CmDX11Information information;
    const auto device = information.CreateDeviceByDX11Index(0);
    if (imageSurfaces)
        return CmDxSurfacePool::Create(std::make_shared<CmImageDxSurfaceFactory>(device));
    return CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(device));
}

void IntoImage(benchmark::State& state, bool imageSurfaces)
{
    Units();
    const auto pool = BenchPool(imageSurfaces);
    SmVideoDecoderSettings settings;
    settings.m_threadCount = 1;
    for (auto _ : state)
    {
        CmImage image;
        DecodeAll(settings, image, pool);
        benchmark::DoNotOptimize(image.GetWidth());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}

void FFmpegVideoDecoderIntoImage(benchmark::State& state)
{
    IntoImage(state, false);
}
BENCHMARK(FFmpegVideoDecoderIntoImage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void FFmpegVideoDecoderIntoImageOverImageSurfaces(benchmark::State& state)
{
    IntoImage(state, true);
}
BENCHMARK(FFmpegVideoDecoderIntoImageOverImageSurfaces)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same without the read-back into an image: the upload into the surface alone.
void IntoSurface(benchmark::State& state, bool imageSurfaces)
{
    Units();
    const auto pool = BenchPool(imageSurfaces);
    SmVideoDecoderSettings settings;
    settings.m_threadCount = 1;
    for (auto _ : state)
    {
        std::shared_ptr<CmDxSurface> surface;
        DecodeAll(settings, surface, pool);
        benchmark::DoNotOptimize(surface.get());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}

void FFmpegVideoDecoderIntoSurface(benchmark::State& state)
{
    IntoSurface(state, false);
}
BENCHMARK(FFmpegVideoDecoderIntoSurface)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void FFmpegVideoDecoderIntoImageSurface(benchmark::State& state)
{
    IntoSurface(state, true);
}
BENCHMARK(FFmpegVideoDecoderIntoImageSurface)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void LibavcodecSendReceive(benchmark::State& state)
{
    std::vector<std::pair<const uint8_t*, int>> packets;
    for (const auto& unit : Units())
        packets.emplace_back(unit.m_bytes.data(), static_cast<int>(unit.m_bytes.size()));
    for (auto _ : state)
        if (NmTestSupport::LibavcodecDecodeAll(AV_CODEC_ID_HEVC, packets) != Frames)
            std::abort();
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(LibavcodecSendReceive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void FfmpegCommandLine(benchmark::State& state)
{
    const std::string path = (NmTestSupport::BenchScratchFolder() / "hevc.hevc").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(Stream().data()), static_cast<std::streamsize>(Stream().size()));
    }
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i " + path + " -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            std::abort();
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(FfmpegCommandLine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
} // namespace
