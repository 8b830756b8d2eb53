// Cutting a buffer that holds one 1080p sequence of 60 libx264 frames into its frames: our
// sequence splitter against libavcodec's H.264 parser (av_parser_parse2) on the same bytes. The
// sequence is encoded once at start-up.
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterH264.h"

#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr int Frames = 60;

const std::vector<uint8_t>& Sequence()
{
    static const std::vector<uint8_t> sequence = NmTestSupport::EncodeBenchStream(
        "1920x1080", Frames, "-pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 2 -g 60 -b:v 8M", "h264");
    return sequence;
}

void SequenceSplitterH264(benchmark::State& state)
{
    const std::vector<uint8_t>& sequence = Sequence();
    NmMediaProcessing::CmVideoSequenceSplitterH264 splitter;
    int frames = 0;
    for (auto _ : state)
    {
        frames = 0;
        NmMediaProcessing::SmVideoSequenceSplitResult result;
        do
        {
            if (!splitter.Split(sequence.data(), sequence.size(), result))
                std::abort();
            ++frames;
        } while (result.m_moreFrames);
        benchmark::DoNotOptimize(frames);
    }
    if (frames != Frames)
        std::abort();
    state.counters["frames"] = frames;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sequence.size()));
}

// A parser per sequence, as the splitter starts afresh per buffer; the last frame comes with the
// flush.
void LibavcodecParser(benchmark::State& state)
{
    const std::vector<uint8_t>& sequence = Sequence();
    NmTestSupport::MeasureLibavcodecParser(state, AV_CODEC_ID_H264, sequence, Frames);
}
} // namespace

BENCHMARK(SequenceSplitterH264)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibavcodecParser)->Unit(benchmark::kMicrosecond);
