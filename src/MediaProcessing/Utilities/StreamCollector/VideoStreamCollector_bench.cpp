// Collecting 60 s of 1080p H.264 (25 frames a second, a key frame about every second) from its
// stream packets into one block per GOP, against libavcodec's H.264 parser (av_parser_parse2) over
// the same bytes. The stream is encoded once at start-up and cut into packets by the same parser,
// outside the measurement.
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollector.h"

#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using CmCollector = NmMediaProcessing::CmVideoStreamCollector<NmMediaProcessing::SmVideoStreamConverterTraits>;

// Packets aborts unless the parser cuts the stream into exactly this many frames, and
// LibavcodecParser measures with the same number.
constexpr int Frames = 1500;
constexpr int64_t StartMs = 1'700'000'000'000;

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream = NmTestSupport::EncodeBenchStream(
        "1920x1080", Frames, "-pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 2 -g 25 -b:v 8M", "h264");
    return stream;
}

// Set while Packets builds its static, so it reads 0 until Packets has been called once.
size_t g_keyFrames = 0; // the encoder decides; one block each

// The stream's frames as video stream packets (codec 10), 40 ms apart.
const std::vector<std::vector<uint8_t>>& Packets()
{
    static const std::vector<std::vector<uint8_t>> packets = []
    {
        std::vector<std::vector<uint8_t>> cut;
        int64_t begin = StartMs;
        for (const auto& unit : NmTestSupport::LibavcodecParserUnits(AV_CODEC_ID_H264, Stream()))
        {
            // Computed before the packet joins the list, so the first frame gets StartMs and the
            // 26th StartMs + 1000.
            const int64_t time = StartMs + 40 * static_cast<int64_t>(cut.size());
            // A packet carries the time of the latest key frame as its sequence begin time, so
            // begin has to change before the key frame's own packet is written.
            if (unit.m_key)
            {
                begin = time;
                ++g_keyFrames;
            }
            NmGenericByteData::CmGenericVideoStreamDataPacket packet(true);
            if (!packet.Allocate(unit.m_bytes.size()) || !packet.SetPayload(unit.m_bytes.data(), unit.m_bytes.size()) ||
                !packet.SetCodec(10) || !packet.SetSequenceNumber(static_cast<uint16_t>(cut.size())) ||
                !packet.SetKeyFrame(unit.m_key) || !packet.SetFrameTime(NmTimeStamp::CmTimeStamp(time)) ||
                !packet.SetSequenceBeginTime(NmTimeStamp::CmTimeStamp(begin)))
                std::abort();
            cut.emplace_back(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
        }
        if (cut.size() != Frames)
        {
            std::fprintf(stderr, "cut %zu\n", cut.size());
            std::abort();
        }
        return cut;
    }();
    return packets;
}

void StreamCollectorH264(benchmark::State& state)
{
    // Called ahead of the loop, so that encoding and cutting fall outside the measured iterations.
    const std::vector<std::vector<uint8_t>>& packets = Packets();
    size_t blocks = 0;
    for (auto _ : state)
    {
        // A fresh collector for each iteration: the packets start again at StartMs, which would be
        // a step back in time for one that had already seen them.
        CmCollector collector;
        blocks = 0;
        for (const auto& bytes : packets)
        {
            const NmGenericByteData::CmGenericVideoStreamDataPacket packet(bytes.data(), bytes.size());
            const uint32_t verdict = collector.HandleFrame(packet);
            if (verdict != CmCollector::FrameToStore)
                std::abort();
            // The queued packet is a view, which works because the static in Packets outlives the
            // collector.
            collector.AppendPacket(CmCollector::PacketPtr(
                new NmGenericByteData::CmGenericVideoStreamDataPacket(bytes.data(), bytes.size())));
            // Draining after each frame keeps finished blocks from piling up.
            for (; collector.GetBlockCount() != 0; ++blocks)
                benchmark::DoNotOptimize(collector.RetrieveBlock());
        }
        // No key frame follows the last GOP, so it has to be closed by hand or its block would be
        // missing from the count.
        collector.CloseGOP();
        for (; collector.GetBlockCount() != 0; ++blocks)
            benchmark::DoNotOptimize(collector.RetrieveBlock());
    }
    if (blocks != g_keyFrames)
        std::abort();
    state.counters["blocks"] = static_cast<double>(blocks);
    // Counts the elementary stream's bytes, without the packet headers, so the rate relates to the
    // same bytes the parser reads.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
}

void LibavcodecParser(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    // The result is not needed here. The call makes the check of the frame count run before Frames
    // is used for the parser.
    Packets();
    NmTestSupport::MeasureLibavcodecParser(state, AV_CODEC_ID_H264, stream, Frames);
}
} // namespace

BENCHMARK(StreamCollectorH264)->Unit(benchmark::kMillisecond);
BENCHMARK(LibavcodecParser)->Unit(benchmark::kMillisecond);
