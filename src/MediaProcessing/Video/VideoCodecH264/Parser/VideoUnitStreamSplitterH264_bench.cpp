// Walking a 64 MiB libx264 stream unit by unit with FindNALUnit, against a memmem loop that only
// finds the 00 00 01 of each start code in the same bytes. The stream is a few seconds of 720p
// encoded once at start-up and repeated.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoUnitStreamSplitterH264.h"

#include "TestSupport/BenchVideoStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr size_t StreamBytes = size_t{64} << 20;

const std::vector<uint8_t>& Stream()
{
    // Built on the first call and kept, so both benchmarks walk the same bytes.
    static const std::vector<uint8_t> stream = NmTestSupport::RepeatedTo(
        NmTestSupport::EncodeBenchStream("1280x720", 100, "-pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 30M",
                                         "h264"),
        StreamBytes);
    return stream;
}

void FindNALUnit(benchmark::State& state)
{
    // Fetched before the timed loop, which keeps the encoding out of the measurement.
    const std::vector<uint8_t>& stream = Stream();
    uint64_t units = 0;
    for (auto _ : state)
    {
        // Starts again for each iteration, so the counter reports the units of one pass and not a
        // sum over all passes.
        units = 0;
        uint64_t at = 0;
        while (at < stream.size())
        {
            NmMediaProcessing::SmVideoUnitSplitResult found;
            NmMediaProcessing::CmVideoUnitStreamSplitterH264::FindNALUnit(stream.data() + at, stream.size() - at,
                                                                          found);
            // With no start code left both offset and length are 0, so going on would leave `at`
            // where it is and loop forever.
            if (found.length == 0)
                break;
            ++units;
            // The offset counts from `at`, so bytes skipped before the start code have to be added
            // along with the unit.
            at += found.offset + found.length;
        }
        benchmark::DoNotOptimize(units);
    }
    state.counters["units"] = static_cast<double>(units);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void MemmemStartCodes(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    static const uint8_t startCode[] = {0x00, 0x00, 0x01};
    uint64_t units = 0;
    for (auto _ : state)
    {
        units = 0;
        const uint8_t* at = stream.data();
        const uint8_t* const end = stream.data() + stream.size();
        // memmem returns null once the remaining bytes hold no match, which ends the pass.
        while (const void* found = memmem(at, static_cast<size_t>(end - at), startCode, sizeof startCode))
        {
            ++units;
            // Resuming behind the match counts each start code once. The extra leading zero of a
            // four-byte code is simply passed over, so both forms add one.
            at = static_cast<const uint8_t*>(found) + sizeof startCode;
        }
        benchmark::DoNotOptimize(units);
    }
    state.counters["units"] = static_cast<double>(units);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
} // namespace

BENCHMARK(FindNALUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(MemmemStartCodes)->Unit(benchmark::kMillisecond);
