#pragma once

#include "TestSupport/BenchVideoStream.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

// libavcodec's parser as the peer of the codec benchmarks. Header only: the benchmark builds have
// no test support library.
namespace NmTestSupport
{
// Calls `onFrame(data, size, key)` for every frame a fresh libavcodec parser of `codec` cuts
// `stream` into, the last one coming with the flush. `context` is the caller's, so that its
// allocation stays out of a measurement.
template <class OnFrame>
inline void ForEachLibavcodecFrame(AVCodecContext* context, AVCodecID codec, const std::vector<uint8_t>& stream,
                                   OnFrame onFrame)
{
    AVCodecParserContext* parser = av_parser_init(codec);
    const uint8_t* data = stream.data();
    int left = static_cast<int>(stream.size());
    while (true)
    {
        uint8_t* frame = nullptr;
        int frameSize = 0;
        const int used =
            av_parser_parse2(parser, context, &frame, &frameSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (frameSize > 0)
            onFrame(frame, frameSize, parser->key_frame == 1);
        if (left == 0 && frameSize == 0 && used == 0)
            break;
    }
    av_parser_close(parser);
}

// How many frames a fresh libavcodec parser of `codec` cuts `stream` into.
inline int LibavcodecParserFrames(AVCodecContext* context, AVCodecID codec, const std::vector<uint8_t>& stream)
{
    int frames = 0;
    ForEachLibavcodecFrame(context, codec, stream, [&](const uint8_t*, int, bool) { ++frames; });
    return frames;
}

// A frame libavcodec's parser cut, with the parser's key-frame verdict.
struct SmLibavcodecUnit
{
    std::vector<uint8_t> m_bytes;
    bool m_key = false;
};

// The frames a fresh libavcodec parser of `codec` cuts `stream` into, for benchmarks that feed
// frames one by one.
inline std::vector<SmLibavcodecUnit> LibavcodecParserUnits(AVCodecID codec, const std::vector<uint8_t>& stream)
{
    std::vector<SmLibavcodecUnit> units;
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    ForEachLibavcodecFrame(context, codec, stream,
                           [&](const uint8_t* frame, int size, bool key) {
                               units.push_back({std::vector<uint8_t>(frame, frame + size), key});
                           });
    avcodec_free_context(&context);
    return units;
}

// The access units of `frames` frames of 1080p H.264 with B frames and a key frame every 25, for
// the decoder benchmarks; aborts unless the parser cut every frame, the first a key frame.
inline const std::vector<SmLibavcodecUnit>& Bench1080pH264Units(int frames)
{
    static const std::vector<SmLibavcodecUnit> units = [frames]
    {
        auto cut = LibavcodecParserUnits(AV_CODEC_ID_H264,
                                         EncodeBenchStream("1920x1080", frames, "-c:v libx264 -g 25 -bf 2", "h264"));
        if (cut.size() != static_cast<size_t>(frames) || !cut.front().m_key)
            std::abort();
        return cut;
    }();
    return units;
}

// The peer's benchmark loop: the parser cutting `stream` on every turn. Aborts unless it cut
// `expectedFrames` frames (or, for 0, at least one), so a broken input cannot pass as fast.
inline void MeasureLibavcodecParser(benchmark::State& state, AVCodecID codec, const std::vector<uint8_t>& stream,
                                    int expectedFrames)
{
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    int frames = 0;
    for (auto _ : state)
    {
        frames = LibavcodecParserFrames(context, codec, stream);
        benchmark::DoNotOptimize(frames);
    }
    avcodec_free_context(&context);
    if (expectedFrames != 0 ? frames != expectedFrames : frames == 0)
        std::abort();
    state.counters["frames"] = static_cast<double>(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// libavcodec's own send/receive loop on one thread over `packets` (data, size), draining at the
// end: the peer of the decoder benchmarks. Returns how many pictures came out.
inline int LibavcodecDecodeAll(AVCodecID codecId, const std::vector<std::pair<const uint8_t*, int>>& packets)
{
    const AVCodec* codec = avcodec_find_decoder(codecId);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = 0;
    for (const auto& [data, size] : packets)
    {
        packet->data = const_cast<uint8_t*>(data);
        packet->size = size;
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
    return pictures;
}
} // namespace NmTestSupport
