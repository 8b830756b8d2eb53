// Cutting a 64 MiB libx265 stream into its NAL units with FindNalUnitPayloadsH265, against
// libavcodec's HEVC parser (av_parser_parse2), which cuts the same bytes into access units. The
// stream is a few seconds of 720p encoded once at start-up and repeated.
#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"

#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr size_t StreamBytes = size_t{64} << 20;

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream = NmTestSupport::RepeatedTo(
        NmTestSupport::EncodeBenchStream(
            "1280x720", 100, "-pix_fmt yuv420p -c:v libx265 -preset ultrafast -b:v 30M -x265-params log-level=error",
            "hevc"),
        StreamBytes);
    return stream;
}

void FindNalUnitPayloadsH265(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    size_t units = 0;
    for (auto _ : state)
    {
        const auto found = NmMediaProcessing::FindNalUnitPayloadsH265(stream.data(), stream.size());
        units = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    if (units == 0)
        std::abort();
    state.counters["units"] = static_cast<double>(units);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void LibavcodecHevcParser(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    NmTestSupport::MeasureLibavcodecParser(state, AV_CODEC_ID_HEVC, stream, 0);
}
} // namespace

BENCHMARK(FindNalUnitPayloadsH265)->Unit(benchmark::kMillisecond);
BENCHMARK(LibavcodecHevcParser)->Unit(benchmark::kMillisecond);
