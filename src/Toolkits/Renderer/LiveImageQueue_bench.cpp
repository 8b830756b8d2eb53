// 1080p25 H.264 (50 and 250 pictures) through the live image queue to a 640 x 360 window
// (decoding, scaling to the window, the GPU stages and the composite renderer taking each image),
// against libavcodec decoding the same access units on one thread, and the ffmpeg command line
// decoding and scaling the same stream to nothing.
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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;

constexpr int64_t Start = 1'700'000'000'000;

// `frames` pictures of 1080p25 H.264, and the access units libavcodec's parser cuts from them.
struct SmStream
{
    std::vector<uint8_t> bytes;
    std::vector<NmTestSupport::SmLibavcodecUnit> units;
};

const SmStream& Stream(int64_t frames)
{
    static std::map<int64_t, SmStream> streams;
    SmStream& stream = streams[frames];
    if (stream.bytes.empty())
    {
        stream.bytes =
            NmTestSupport::EncodeBenchStream("1920x1080", static_cast<int>(frames), "-c:v libx264 -g 25 -bf 0", "h264");
        stream.units = NmTestSupport::LibavcodecParserUnits(AV_CODEC_ID_H264, stream.bytes);
        if (stream.units.size() != static_cast<size_t>(frames) || !stream.units.front().m_key)
            std::abort();
    }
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
    const int64_t frames = state.range(0);
    const auto& units = Stream(frames).units;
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
        if (shown < frames - 1)
            std::abort();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}

// The decoding alone, as the renderer's decoder does it by default: one thread.
void LibavcodecDecodeAlone(benchmark::State& state)
{
    const int64_t frames = state.range(0);
    std::vector<std::pair<const uint8_t*, int>> packets;
    for (const auto& unit : Stream(frames).units)
        packets.emplace_back(unit.m_bytes.data(), static_cast<int>(unit.m_bytes.size()));
    for (auto _ : state)
        if (NmTestSupport::LibavcodecDecodeAll(AV_CODEC_ID_H264, packets) != frames)
            std::abort();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}

void FfmpegTo640x360(benchmark::State& state)
{
    const int64_t frames = state.range(0);
    const std::vector<uint8_t>& bytes = Stream(frames).bytes;
    const std::string path = (NmTestSupport::BenchScratchFolder() / "live.h264").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -i " + path + " -vf scale=640:360 -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            std::abort();
    std::filesystem::remove(path);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}
} // namespace

BENCHMARK(LiveQueueTo640x360)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibavcodecDecodeAlone)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegTo640x360)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();
