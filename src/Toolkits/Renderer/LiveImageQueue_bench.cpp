// 1080p25 H.264 through the live image queue to a 640 x 360 window (decoding, scaling to the
// window, the GPU stages and the composite renderer taking each image), against the ffmpeg
// command line decoding and scaling the same stream to nothing.
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Renderer/ImageQueueLive.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;

constexpr int Frames = 50;
constexpr int64_t Start = 1'700'000'000'000;

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream =
        NmTestSupport::EncodeBenchStream("1920x1080", Frames, "-c:v libx264 -g 25 -bf 0", "h264");
    return stream;
}

// Frame `i` of the stream as the live mode hands it on, `shift` ms later than the stream's own.
std::unique_ptr<ImData> LiveFrame(const NmTestSupport::SmLibavcodecUnit& unit, int64_t time, int64_t sequenceBegin)
{
    NmGenericByteData::CmGenericVideoStreamDataPacket packet(true);
    if (!packet.Allocate(unit.m_bytes.size()) || !packet.SetPayload(unit.m_bytes.data(), unit.m_bytes.size()) ||
        !packet.SetCodec(10) || !packet.SetKeyFrame(unit.m_key) ||
        !packet.SetFrameTime(NmTimeStamp::CmTimeStamp(time)) ||
        !packet.SetSequenceBeginTime(NmTimeStamp::CmTimeStamp(sequenceBegin)))
        std::abort();
    const CmMediaData_NEW::byte_data_ptr_t bytes(new NmGenericByteData::CmGenericVideoStreamDataPacket(packet));
    return std::make_unique<CmMediaData_NEW>(bytes, bytes->GetPayload(), bytes->GetPayloadSize(),
                                             CmMediaData_NEW::property_set_ptr_t(), NmTimeStamp::CmTimeStamp(time),
                                             NmTimeStamp::CmTimeStamp(time));
}

void LiveQueueTo640x360(benchmark::State& state)
{
    static const auto units = NmTestSupport::LibavcodecParserUnits(AV_CODEC_ID_H264, Stream());
    if (units.size() != static_cast<size_t>(Frames) || !units.front().m_key)
        std::abort();
    ImRendererToolkit::SmImageRenderingParameters parameters;
    parameters.windowWidth = 640;
    parameters.windowHeight = 360;
    parameters.bufferLength = 200;
    CmImageQueueLive queue(parameters, 1, nullptr, CmImageQueueLive::EveryFrame);
    int64_t time = Start;
    for (auto _ : state)
    {
        // The stream goes on where the last turn ended, as a camera's would.
        int shown = 0;
        int64_t sequenceBegin = time;
        for (const auto& unit : units)
        {
            if (unit.m_key)
                sequenceBegin = time;
            queue.AddLiveData(LiveFrame(unit, time, sequenceBegin));
            time += 40;
            CmImageDetails image;
            while (queue.GetImage(image))
                shown += image.m_positionStatus == 0 ? 1 : 0;
        }
        queue.Pump();
        CmImageDetails image;
        while (queue.GetImage(image))
            shown += image.m_positionStatus == 0 ? 1 : 0;
        if (shown < Frames - 1)
            std::abort();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}

void FfmpegTo640x360(benchmark::State& state)
{
    const std::string path = (NmTestSupport::BenchScratchFolder() / "live.h264").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Stream().data()), static_cast<std::streamsize>(Stream().size()));
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -i " + path + " -vf scale=640:360 -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            std::abort();
    std::filesystem::remove(path);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}
} // namespace

BENCHMARK(LiveQueueTo640x360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegTo640x360)->Unit(benchmark::kMillisecond)->UseRealTime();
