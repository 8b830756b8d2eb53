#pragma once

#include "MediaProcessing/Video/FFmpeg/AVFramePtr.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoAnalyzerH264.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"

#include <cstdint>
#include <deque>
#include <memory>

extern "C"
{
#include <libavcodec/avcodec.h>
}

namespace NmMediaProcessing
{
// One FFmpeg decoding instance: a codec context and a reusable packet over the caller's buffer.
// Each Decode submits one access unit and takes back at most one picture; a call without data
// drains, and the next call with data starts the codec afresh. A packet the codec will not take
// yet waits (copied) for the following calls, so no access unit is lost to a busy decoder.
// Errors are NmError::CmError; a failed call leaves the implementation usable.
class CmFFmpegVideoDecoder::CmDecoderImplementation
{
public:
    // Software decoding; a thread count below 1 becomes 2 with `twoThreadDefault`, else 1.
    CmDecoderImplementation(AVCodecID codec, int32_t threadCount, bool twoThreadDefault);
    // Hardware decoding on the caller's device: mode 0 D3D11VA, 1 Quick Sync.
    CmDecoderImplementation(AVCodecID codec, NmPlatform::CmComPtr<ID3D11Device> device, uint32_t mode);
    virtual ~CmDecoderImplementation();
    CmDecoderImplementation(const CmDecoderImplementation&) = delete;
    CmDecoderImplementation& operator=(const CmDecoderImplementation&) = delete;

    // `output` is null when no picture is ready. `pts` travels with the packet to its picture.
    virtual void Decode(CmAVFramePtr& output, const uint8_t* data, int32_t size, int64_t pts);

    int ThreadCount() const { return m_context->thread_count; }

protected:
    // Software decoding that puts the H.264 pixel aspect ratio of the stream's sequence
    // parameter sets on the pictures, as Quick Sync decoding does.
    CmDecoderImplementation(AVCodecID codec, int32_t threadCount, bool twoThreadDefault, bool readH264Aspect);

private:
    struct SmContextDeleter
    {
        void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    };
    struct SmPacketDeleter
    {
        void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    };
    struct SmBufferDeleter
    {
        void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
    };
    using CmPacketPtr = std::unique_ptr<AVPacket, SmPacketDeleter>;

    void CreateSoftware(AVCodecID codec, int32_t threadCount, bool twoThreadDefault);
    void Open(const AVCodec* decoder);
    // Sends the waiting packets in order; true when none is left.
    bool SendWaiting();
    // 0 when taken, AVERROR(EAGAIN) when the codec is full; throws on other failures.
    int Send(const AVPacket* packet);
    void Receive(CmAVFramePtr& output);

    // Declared so that the codec context goes first, then the packets, the hardware device
    // context and the analyzer.
    std::unique_ptr<CmVideoAnalyzerH264> m_analyzer;
    std::unique_ptr<AVBufferRef, SmBufferDeleter> m_hardwareDevice;
    std::deque<CmPacketPtr> m_waiting;
    CmPacketPtr m_packet;
    std::unique_ptr<AVCodecContext, SmContextDeleter> m_context;
    bool m_draining = false;
    // The codec was told that the stream ends; it answers AVERROR_EOF until flushed.
    bool m_endSent = false;
    double m_pixelAspectRatio = 0.0;
    bool m_pixelAspectRatioValid = false;
};
} // namespace NmMediaProcessing
