// Live 1080p H.264 through the chain elements that decode it, each beside the ffmpeg command line
// doing the same work on one thread: "video_decoder", "image_filled_resize" (640 x 480) and
// "jpeg_encoder" against decoding, scaling and encoding to MJPEG; "stream_motion_detection"
// against decoding alone. All report the time per frame.
#include "Toolkits/ProcessingChain/ImageTransformElements.h"
#include "Toolkits/ProcessingChain/JPEGEncoder.h"
#include "Toolkits/ProcessingChain/StreamMotionDetectionTransform.h"
#include "Toolkits/ProcessingChain/VideoDecoder.h"

#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"
#include "TestSupport/TestSourceToolkit.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace NmToolkit;

// The clip's length and also the number of frames one iteration handles, so each benchmark counts
// its items as iterations times this value.
constexpr int Frames = 100;
// Frame n of a replay carries the time Start + 40 * n.
constexpr int64_t Start = 1'700'000'000'000;

// Encoded on the first call and kept for the life of the program, so the replay sources and the
// ffmpeg runs work on the same bytes. That first call falls in a benchmark's set-up, which keeps
// the encoding out of the timed loops.
const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream =
        NmTestSupport::EncodeBenchStream("1920x1080", Frames, "-c:v libx264 -g 25 -bf 2", "h264");
    return stream;
}

// The stream's packets handed out live, round and round, each a new item with a later time.
class CmReplaySource : public CmTestSourceToolkit
{
public:
    CmReplaySource()
    {
        for (const auto& unit : NmTestSupport::LibavcodecParserUnits(AV_CODEC_ID_H264, Stream()))
            m_units.push_back(unit);
        // One unit has to be one frame; with another count the per-frame figures would not
        // describe the work done.
        if (m_units.size() != static_cast<size_t>(Frames))
            std::abort();
    }

    // Never runs dry and ignores the timeout. Each call allocates a new item and keeps no pointer
    // to it.
    bool GetLiveData(ImData*& data, int64_t) override
    {
        // Only the index wraps, m_next itself counts on: at m_next 100 unit 0 goes out again with
        // the time Start + 4000, so the times keep rising over the seam.
        const auto& unit = m_units[m_next % m_units.size()];
        auto* packet = new NmGenericByteData::CmGenericVideoStreamDataPacket(true);
        // Takes the packet over before it is filled; the raw pointer stays in use for the packet
        // type's own setters.
        const CmMediaData_NEW::byte_data_ptr_t bytes(packet);
        if (!packet->Allocate(unit.m_bytes.size()) || !packet->SetPayload(unit.m_bytes.data(), unit.m_bytes.size()) ||
            !packet->SetCodec(10) || !packet->SetKeyFrame(unit.m_key) ||
            !packet->SetFrameTime(NmTimeStamp::CmTimeStamp(Start + 40 * static_cast<int64_t>(m_next))))
            std::abort();
        ++m_next;
        // The item gets the packet together with a pointer to the payload inside it. Its own two
        // times stay at Start; only the frame time in the packet advances.
        data = new CmMediaData_NEW(bytes, packet->GetPayload(), packet->GetPayloadSize(),
                                   CmMediaData_NEW::property_set_ptr_t(new CmPropertySet()),
                                   NmTimeStamp::CmTimeStamp(Start), NmTimeStamp::CmTimeStamp(Start));
        return true;
    }

private:
    std::vector<NmTestSupport::SmLibavcodecUnit> m_units;
    uint64_t m_next = 0;
};

// The decoder element over the replay source, which stands where a chain puts its input.
class CmBenchDecoder : public CmVideoDecoder
{
public:
    // One decoding thread, to match the -threads 1 of the command line.
    CmBenchDecoder()
        : CmVideoDecoder(NmXerces::CmXmlWrapper().LoadXml("<video_decoder number_of_threads='1'/>")->GetRootNode())
    {
        // The input is registered and the settings are read before the stream starts.
        m_liveInputs.push_back(&m_source);
        ReadSettings();
        StartLiveStream(nullptr);
    }
    ~CmBenchDecoder() override
    {
        // The base class destructor runs only after m_source is destroyed, so the stream is
        // stopped and the pointer to the source dropped while the source still exists.
        StopLiveStream();
        m_liveInputs.clear();
    }

private:
    CmReplaySource m_source;
};

std::shared_ptr<NmXerces::CmXmlNodeWrapper> Node(const std::string& xml)
{
    return NmXerces::CmXmlWrapper().LoadXml(xml)->GetRootNode();
}

void DecodeResizeEncodeChain(benchmark::State& state)
{
    CmBenchDecoder decoder;
    CmImgFilledResize resize(Node("<image_filled_resize width='640' height='480'/>"));
    CmJPEGEncoder encoder(Node("<jpeg_encoder/>"));
    resize.ReadSettings();
    encoder.ReadSettings();
    // The elements are built once, outside the timing, and the decoder is not restarted between
    // iterations: a later one goes on where the last stopped.
    for (auto _ : state)
        for (int i = 0; i < Frames; ++i)
        {
            ImData* picture = nullptr;
            // A frame without a picture ends the run, because it would still be counted as a
            // processed item below.
            if (!decoder.GetLiveData(picture, -1) || picture == nullptr)
                std::abort();
            ImData* resized = nullptr;
            resize.Transform(picture, resized);
            ImData* encoded = nullptr;
            encoder.Transform(resized, encoded);
            if (encoded == nullptr || encoded->GetDataSize() == 0)
                std::abort();
            delete encoded;
            // Transform may hand its input back as the output; deleting both pointers would then
            // free the same picture twice.
            if (resized != picture)
                delete resized;
            delete picture;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}

// The element at its defaults over the replay source.
class CmBenchMotion : public CmStreamMotionDetectionTransform
{
public:
    CmBenchMotion()
        : CmStreamMotionDetectionTransform(Node("<stream_motion_detection/>"), false)
    {
        // Same order as in CmBenchDecoder: input, settings, start; the destructor likewise stops
        // the stream before m_source goes.
        m_liveInputs.push_back(&m_source);
        ReadSettings();
        StartLiveStream(nullptr);
    }
    ~CmBenchMotion() override
    {
        StopLiveStream();
        m_liveInputs.clear();
    }

private:
    CmReplaySource m_source;
};

void MotionDetectionElement(benchmark::State& state)
{
    CmBenchMotion element;
    for (auto _ : state)
        for (int i = 0; i < Frames; ++i)
        {
            ImData* item = nullptr;
            if (!element.GetLiveData(item, -1) || item == nullptr)
                std::abort();
            delete item;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}

// The ffmpeg command line over the stream with `arguments` after the input.
void Ffmpeg(benchmark::State& state, const std::string& arguments)
{
    const std::string path = (NmTestSupport::BenchScratchFolder() / "stream.h264").string();
    // The temporary stream closes at the end of this statement, so the file is completely written
    // before ffmpeg opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Stream().data()), static_cast<std::streamsize>(Stream().size()));
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i " + path + " " + arguments + " -f null -";
    // Each iteration starts a new process, so its start and the opening of the file are part of
    // the measured time.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            std::abort();
    // With an error code the removal does not throw, so a file left behind does not spoil a
    // finished measurement.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}

void FfmpegDecodeScaleEncode(benchmark::State& state)
{
    Ffmpeg(state, "-vf scale=640:480 -c:v mjpeg -q:v 3");
}

void FfmpegDecode(benchmark::State& state)
{
    // With no filter or encoder named, the null output drops the decoded frames.
    Ffmpeg(state, "");
}
} // namespace

// Wall clock time, because ffmpeg works in a child process whose processor time does not show in
// this one's.
BENCHMARK(DecodeResizeEncodeChain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegDecodeScaleEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MotionDetectionElement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
