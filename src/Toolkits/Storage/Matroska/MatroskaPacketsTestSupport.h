#pragma once

extern "C"
{
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

// The video packets of a file as libavformat's demuxer cuts them: the recorded frames that the
// Matroska tests and the benchmark feed the writer. Header only: the benchmark builds have no
// test support library.
namespace NmToolkitTest
{
struct SmTestPacket
{
    std::vector<uint8_t> bytes;
    // Presentation time in milliseconds.
    int64_t time = 0;
    bool key = false;
};

struct SmTestStream
{
    std::vector<SmTestPacket> packets;
    uint64_t width = 0;
    uint64_t height = 0;
};

// Empty when the file cannot be read.
inline SmTestStream ReadTestStream(const std::string& path)
{
    SmTestStream stream;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return stream;
    if (avformat_find_stream_info(format, nullptr) >= 0)
    {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0)
        {
            const AVStream* video = format->streams[index];
            stream.width = static_cast<uint64_t>(video->codecpar->width);
            stream.height = static_cast<uint64_t>(video->codecpar->height);
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(format, packet) >= 0)
            {
                if (packet->stream_index == index)
                {
                    SmTestPacket& out = stream.packets.emplace_back();
                    out.bytes.assign(packet->data, packet->data + packet->size);
                    out.time = av_rescale_q(packet->pts, video->time_base, AVRational{1, 1000});
                    out.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
                }
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    avformat_close_input(&format);
    return stream;
}
} // namespace NmToolkitTest
