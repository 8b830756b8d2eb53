// Cutting a 64 MiB libx265 stream into its NAL units with FindNalUnitPayloadsH265, against
// libavcodec's HEVC parser (av_parser_parse2), which cuts the same bytes into access units. The
// stream is a few seconds of 720p encoded once at start-up and repeated.
#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"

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
constexpr size_t StreamBytes = size_t{64} << 20;

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream = []
    {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("qm-h265-bench-" + std::to_string(::getpid()) + ".265"))
                .string();
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                                    "testsrc2=size=1280x720:rate=25 -frames:v 100 -pix_fmt yuv420p -c:v libx265 "
                                    "-preset ultrafast -b:v 30M -x265-params log-level=error -f hevc " +
                                    path;
        if (std::system(command.c_str()) != 0)
            std::abort();
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> encoded((std::istreambuf_iterator<char>(in)), {});
        ::unlink(path.c_str());
        if (encoded.empty())
            std::abort();
        std::vector<uint8_t> repeated;
        repeated.reserve(StreamBytes + encoded.size());
        while (repeated.size() < StreamBytes)
            repeated.insert(repeated.end(), encoded.begin(), encoded.end());
        repeated.resize(StreamBytes);
        return repeated;
    }();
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
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    int frames = 0;
    for (auto _ : state)
    {
        frames = 0;
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_HEVC);
        const uint8_t* data = stream.data();
        int left = static_cast<int>(stream.size());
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
    if (frames == 0)
        std::abort();
    state.counters["frames"] = frames;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
} // namespace

BENCHMARK(FindNalUnitPayloadsH265)->Unit(benchmark::kMillisecond);
BENCHMARK(LibavcodecHevcParser)->Unit(benchmark::kMillisecond);
