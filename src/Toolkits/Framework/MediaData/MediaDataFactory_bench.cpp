// Cutting one 25-frame 1080p H.264 block into its frames with the media data factory and joining
// them back into one block (the vector's data block), against libavcodec's H.264 parser
// (av_parser_parse2) cutting the same bytes into frames. The stream is encoded once at start-up.
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"
#include "Toolkits/Framework/MediaData/MediaDataVector_NEW.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr int Frames = 25;
constexpr int64_t StartMs = 1'700'000'000'000;

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream = NmTestSupport::EncodeBenchStream(
        "1920x1080", Frames, "-pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 2 -g 25 -b:v 8M", "h264");
    return stream;
}

// The stream as one H.264 block whose end is its last frame, 40 ms after the one before.
const std::vector<uint8_t>& Block()
{
    static const std::vector<uint8_t> block = []
    {
        const std::vector<uint8_t>& stream = Stream();
        NmGenericByteData::CmGenericVideoByteDataBlock made(true);
        if (!made.Allocate(stream.size()) || !made.SetType(10) || !made.SetPayload(stream.data(), stream.size()) ||
            !made.SetBeginTime(NmTimeStamp::CmTimeStamp(StartMs)) ||
            !made.SetEndTime(NmTimeStamp::CmTimeStamp(StartMs + 40 * (Frames - 1))) || !made.SetImageCount(Frames) ||
            !made.SetEndTimeExclusive(false) || !made.SetImageWidth(1920) || !made.SetImageHeight(1080))
            std::abort();
        return std::vector<uint8_t>(made.GetBuffer(), made.GetBuffer() + made.GetSize());
    }();
    return block;
}

void FactorySplitAndJoinH264(benchmark::State& state)
{
    const std::vector<uint8_t>& block = Block();
    NmToolkit::CmMediaDataFactory factory;
    const NmToolkit::CmMediaDataFactory::packet_list_t packets = {NmToolkit::CmMediaDataFactory::packet_ptr_t(
        new NmGenericByteData::CmGenericByteData(block.data(), block.size()))};
    size_t items = 0;
    uint64_t joined = 0;
    for (auto _ : state)
    {
        NmToolkit::CmMediaDataFactory::property_list_t sets;
        const std::unique_ptr<NmToolkit::ImData> result(
            factory.CreateMediaData(packets, NmTimeStamp::CmTimeStamp(StartMs), sets, nullptr));
        const auto* vector = dynamic_cast<const NmToolkit::CmMediaDataVector_NEW*>(result.get());
        if (vector == nullptr)
            std::abort();
        items = vector->GetMediaData().size();
        joined = vector->GetDataSize();
        benchmark::DoNotOptimize(joined);
    }
    if (items != Frames || joined != block.size())
        std::abort();
    state.counters["frames"] = static_cast<double>(items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
}

void LibavcodecParser(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    Block();
    NmTestSupport::MeasureLibavcodecParser(state, AV_CODEC_ID_H264, stream, Frames);
}
} // namespace

BENCHMARK(FactorySplitAndJoinH264);
BENCHMARK(LibavcodecParser);
BENCHMARK_MAIN();
