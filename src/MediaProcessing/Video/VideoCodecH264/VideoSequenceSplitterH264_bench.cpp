// Cutting a buffer that holds one 1080p sequence of 60 libx264 frames into its frames: our
// sequence splitter against libavcodec's H.264 parser (av_parser_parse2) on the same bytes. The
// sequence is encoded once at start-up.
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterH264.h"

#include <benchmark/benchmark.h>

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int Frames = 60;

const std::vector<uint8_t>& Sequence()
{
    static const std::vector<uint8_t> sequence = []
    {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("qm-h264-sequence-" + std::to_string(::getpid()) + ".264"))
                .string();
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                                    "testsrc2=size=1920x1080:rate=25 -frames:v " +
                                    std::to_string(Frames) +
                                    " -pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 2 -g 60 -b:v 8M -f h264 " +
                                    path;
        if (std::system(command.c_str()) != 0)
            std::abort();
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> encoded((std::istreambuf_iterator<char>(in)), {});
        ::unlink(path.c_str());
        if (encoded.empty())
            std::abort();
        return encoded;
    }();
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
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    int frames = 0;
    for (auto _ : state)
    {
        frames = 0;
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
        const uint8_t* data = sequence.data();
        int left = static_cast<int>(sequence.size());
        while (true)
        {
            uint8_t* frame = nullptr;
            int frameSize = 0;
            const int used = av_parser_parse2(parser, context, &frame, &frameSize, data, left, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            data += used;
            left -= used;
            if (frameSize > 0)
                ++frames;
            if (left == 0 && frameSize == 0 && used == 0)
                break;
        }
        av_parser_close(parser);
        benchmark::DoNotOptimize(frames);
    }
    avcodec_free_context(&context);
    if (frames != Frames)
        std::abort();
    state.counters["frames"] = frames;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sequence.size()));
}
} // namespace

BENCHMARK(SequenceSplitterH264)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibavcodecParser)->Unit(benchmark::kMicrosecond);
