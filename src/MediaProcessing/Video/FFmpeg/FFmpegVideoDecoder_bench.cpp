#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "TestSupport/BenchVideoStream.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// 300 frames of 1080p H.265 through the FFmpeg decoder into an image, against libavcodec's own
// send/receive loop on the same packets, both on one thread; the ffmpeg command line decoding
// the same file gives the reference.
namespace
{
using namespace NmMediaProcessing;

constexpr int Frames = 300;

struct SmPacket
{
    size_t m_offset;
    size_t m_size;
};

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream = NmTestSupport::EncodeBenchStream(
        "1920x1080", Frames, "-c:v libx265 -preset ultrafast -x265-params log-level=none", "hevc");
    return stream;
}

// The access units libavcodec's parser cuts, as offsets into the stream.
const std::vector<SmPacket>& Packets()
{
    static const std::vector<SmPacket> packets = []
    {
        std::vector<SmPacket> cut;
        const std::vector<uint8_t>& stream = Stream();
        AVCodecContext* context = avcodec_alloc_context3(nullptr);
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_HEVC);
        size_t position = 0;
        size_t frameStart = 0;
        while (true)
        {
            uint8_t* frame = nullptr;
            int frameSize = 0;
            const int left = static_cast<int>(stream.size() - position);
            const int used = av_parser_parse2(parser, context, &frame, &frameSize, stream.data() + position, left,
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            position += static_cast<size_t>(used);
            if (frameSize > 0)
            {
                cut.push_back({frameStart, static_cast<size_t>(frameSize)});
                frameStart += static_cast<size_t>(frameSize);
            }
            if (left == 0 && frameSize == 0 && used == 0)
                break;
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
        if (cut.size() != Frames)
            std::abort();
        return cut;
    }();
    return packets;
}

void FFmpegVideoDecoderIntoImage(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    const std::vector<SmPacket>& packets = Packets();
    NmHardwareInformation::CmDX11Information information;
    const auto pool =
        CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(information.CreateDeviceByDX11Index(0)));
    SmVideoDecoderSettings settings;
    settings.m_threadCount = 1;
    for (auto _ : state)
    {
        CmFFmpegVideoDecoder decoder(VideoCodecH265, pool, nullptr);
        decoder.SetSettings(settings);
        CmImage image;
        int pictures = 0;
        for (uint32_t i = 0; i < packets.size(); ++i)
        {
            SmFrameInfo frame;
            frame.m_frameId = i;
            SmVideoDecodingResult result;
            decoder.Decode(stream.data() + packets[i].m_offset, packets[i].m_size, frame, image, result);
            pictures += result.m_pictureProduced ? 1 : 0;
        }
        for (bool again = true; again;)
        {
            SmVideoDecodingResult result;
            decoder.Decode(nullptr, 0, SmFrameInfo(), image, result);
            pictures += result.m_pictureProduced ? 1 : 0;
            again = result.m_callAgain;
        }
        if (pictures != Frames)
            std::abort();
        benchmark::DoNotOptimize(image.GetWidth());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(FFmpegVideoDecoderIntoImage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void LibavcodecSendReceive(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    const std::vector<SmPacket>& packets = Packets();
    for (auto _ : state)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int pictures = 0;
        for (const SmPacket& cut : packets)
        {
            packet->data = const_cast<uint8_t*>(stream.data()) + cut.m_offset;
            packet->size = static_cast<int>(cut.m_size);
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0)
                ++pictures;
        }
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) == 0)
            ++pictures;
        packet->data = nullptr;
        packet->size = 0;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        if (pictures != Frames)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(LibavcodecSendReceive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void FfmpegCommandLine(benchmark::State& state)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qm-bench-hevc-" + std::to_string(::getpid()) + ".hevc")).string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(Stream().data()), static_cast<std::streamsize>(Stream().size()));
    }
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i " + path + " -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            std::abort();
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(FfmpegCommandLine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
} // namespace
