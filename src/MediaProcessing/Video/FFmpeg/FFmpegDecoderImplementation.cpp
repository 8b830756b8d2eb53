/*
 * Feeds access units to an FFmpeg codec context and takes decoded pictures out, at most one for
 * each Decode call. Software construction finds the decoder, sets the thread count and opens the
 * context; hardware construction does not get that far and ends in an exception. Decode sends the
 * packets waiting from earlier calls before the new one, so the codec sees them in decoding order.
 * A call without data drains the codec, and the first data after that flushes it. An H.264 aspect
 * ratio found by the analyzer is put on the pictures by Receive.
 */
#include "MediaProcessing/Video/FFmpeg/FFmpegDecoderImplementation.h"

#include "Platform/AvLog/AvLog.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <string>

extern "C"
{
#include <libavutil/hwcontext.h>
#include <libavutil/rational.h>
}

namespace NmMediaProcessing
{
CmFFmpegVideoDecoder::CmDecoderImplementation::CmDecoderImplementation(AVCodecID codec, int32_t threadCount,
                                                                       bool twoThreadDefault)
{
    CreateSoftware(codec, threadCount, twoThreadDefault);
}

CmFFmpegVideoDecoder::CmDecoderImplementation::CmDecoderImplementation(AVCodecID codec, int32_t threadCount,
                                                                       bool twoThreadDefault, bool readH264Aspect)
{
    if (readH264Aspect && codec == AV_CODEC_ID_H264)
        m_analyzer = std::make_unique<CmVideoAnalyzerH264>();
    CreateSoftware(codec, threadCount, twoThreadDefault);
}

CmFFmpegVideoDecoder::CmDecoderImplementation::CmDecoderImplementation(AVCodecID codec,
                                                                       NmPlatform::CmComPtr<ID3D11Device> device,
                                                                       uint32_t mode)
{
    if (!device)
        throw NmError::CmIntegrityError(
            QM_LOCATION, "For hardware decoding CmDecoderImplementation must receive a valid ID3D11Device", 2);
    const AVCodec* decoder = nullptr;
    if (mode == 1)
    {
        // Other codecs leave the name null, so no lookup is made and the missing decoder is
        // reported below. There is no fall back to the decoder FFmpeg would pick by id.
        const char* name = codec == AV_CODEC_ID_H264   ? "h264_qsv"
                           : codec == AV_CODEC_ID_HEVC ? "hevc_qsv"
                           : codec == AV_CODEC_ID_AV1  ? "av1_qsv"
                                                       : nullptr;
        if (name != nullptr)
            decoder = avcodec_find_decoder_by_name(name);
        if (codec == AV_CODEC_ID_H264)
            m_analyzer = std::make_unique<CmVideoAnalyzerH264>();
    }
    else
    {
        decoder = avcodec_find_decoder(codec);
    }
    if (decoder == nullptr)
        throw NmError::CmError(QM_LOCATION, "Failed to find FFmpeg decoder");
    m_context.reset(avcodec_alloc_context3(decoder));
    if (!m_context)
        throw NmError::CmError(QM_LOCATION, "Failed to allocate FFmpeg codec context");
    m_hardwareDevice.reset(av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_D3D11VA));
    if (!m_hardwareDevice)
        throw NmError::CmError(QM_LOCATION, "Failed to allocate FFmpeg D3D11VA hardware context");
    // An FFmpeg with D3D11VA device contexts takes the device through AVD3D11VADeviceContext,
    // whose layout comes with the Direct3D headers of such a build; without them no device can be
    // handed over, so the context cannot be initialised.
    throw NmError::CmError(QM_LOCATION, "Failed to initialize FFmpeg D3D11VA hardware context");
}

CmFFmpegVideoDecoder::CmDecoderImplementation::~CmDecoderImplementation() = default;

void CmFFmpegVideoDecoder::CmDecoderImplementation::CreateSoftware(AVCodecID codec, int32_t threadCount,
                                                                   bool twoThreadDefault)
{
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (decoder == nullptr)
        throw NmError::CmError(QM_LOCATION, "Failed to find FFmpeg decoder");
    m_context.reset(avcodec_alloc_context3(decoder));
    if (!m_context)
        throw NmError::CmError(QM_LOCATION, "Failed to allocate FFmpeg codec context");
    // Set before Open, since FFmpeg reads the thread count when it opens the context. With the
    // two-thread default 0 and -3 both become 2; without it they become 1; 6 stays 6 either way.
    m_context->thread_count = threadCount >= 1 ? threadCount : (twoThreadDefault ? 2 : 1);
    Open(decoder);
}

void CmFFmpegVideoDecoder::CmDecoderImplementation::Open(const AVCodec* decoder)
{
    NmPlatform::RouteAvLogToDebugOutput();
    const int opened = avcodec_open2(m_context.get(), decoder, nullptr);
    if (opened < 0)
        throw NmError::CmError(QM_LOCATION,
                               "Failed to open FFmpeg codec context, error code: " + std::to_string(opened));
    m_packet.reset(av_packet_alloc());
    if (!m_packet)
        throw NmError::CmError(QM_LOCATION, "Failed to allocate FFmpeg packet");
}

int CmFFmpegVideoDecoder::CmDecoderImplementation::Send(const AVPacket* packet)
{
    // EAGAIN means the codec took nothing of the packet, so the caller must offer it again.
    // AVERROR_EOF, the answer to a packet sent after the end, counts as taken.
    const int sent = avcodec_send_packet(m_context.get(), packet);
    if (sent == AVERROR(EAGAIN))
        return sent;
    if (sent != 0 && sent != AVERROR_EOF)
        throw NmError::CmError(QM_LOCATION, "Failed to send packet to FFmpeg, error code: " + std::to_string(sent));
    return 0;
}

bool CmFFmpegVideoDecoder::CmDecoderImplementation::SendWaiting()
{
    while (!m_waiting.empty())
    {
        // Taken off the queue before sending, so an exception from Send drops this packet and not
        // the ones behind it. A packet refused with EAGAIN goes back to the front, which keeps the
        // order.
        CmPacketPtr packet = std::move(m_waiting.front());
        m_waiting.pop_front();
        // A packet the codec refused with an error is gone with the error.
        if (Send(packet.get()) != 0)
        {
            m_waiting.push_front(std::move(packet));
            return false;
        }
    }
    return true;
}

void CmFFmpegVideoDecoder::CmDecoderImplementation::Receive(CmAVFramePtr& output)
{
    CmAVFramePtr frame(av_frame_alloc());
    if (!frame)
        throw NmError::CmError(QM_LOCATION,
                               "Failed to receive frame from FFmpeg, error code : " + std::to_string(AVERROR(ENOMEM)));
    const int received = avcodec_receive_frame(m_context.get(), frame.get());
    // Not a failure: the output stays as it was, which is null because Decode resets it first.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
        return;
    if (received != 0)
        throw NmError::CmError(QM_LOCATION,
                               "Failed to receive frame from FFmpeg, error code : " + std::to_string(received));
    // Once found, the ratio goes on every later picture, also after a flush. A ratio of 1.25
    // becomes 5/4.
    if (m_pixelAspectRatioValid)
        frame->sample_aspect_ratio = av_d2q(m_pixelAspectRatio, 2147483647);
    output = std::move(frame);
}

void CmFFmpegVideoDecoder::CmDecoderImplementation::Decode(CmAVFramePtr& output, const uint8_t* data, int32_t size,
                                                           int64_t pts)
{
    output.reset();
    const bool draining = data == nullptr || size <= 0;
    if (draining)
    {
        m_draining = true;
    }
    else if (m_draining)
    {
        // A codec told of the end refuses packets until it is flushed. The flush also discards
        // pictures not yet taken out, and the packets still waiting belong to the ended stream, so
        // they go too.
        m_draining = false;
        m_endSent = false;
        m_waiting.clear();
        avcodec_flush_buffers(m_context.get());
    }

    if (draining)
    {
        // The codec hears of the end only when it has taken every packet and has no picture
        // ready: a codec that hands the last packet to its threads while told of the end can
        // give up pictures still in work (libdav1d).
        for (int attempt = 0; attempt < 2 && !output; ++attempt)
        {
            // With packets still waiting, the first pass takes a picture out to make room and the
            // loop ends on it. Without a picture the second pass tries once more.
            const bool taken = SendWaiting();
            Receive(output);
            if (output || !taken)
                continue;
            if (!m_endSent && Send(nullptr) == 0)
                m_endSent = true;
            Receive(output);
        }
        return;
    }

    if (m_analyzer)
    {
        if (const auto ratio = m_analyzer->GetPixelAspectRatio(data, static_cast<uint64_t>(size)))
        {
            m_pixelAspectRatio = *ratio;
            m_pixelAspectRatioValid = true;
        }
    }

    AVPacket& packet = *m_packet;
    // FFmpeg does not write through this pointer. The packet has no reference-counted buffer, so
    // the codec copies what it keeps and the caller's memory is needed only during the call.
    packet.data = const_cast<uint8_t*>(data);
    packet.size = size;
    packet.pts = pts;
    struct SmDetach
    {
        AVPacket& packet;
        // Runs on an exception as well, so the reused packet never points at the caller's buffer
        // after Decode.
        ~SmDetach()
        {
            packet.data = nullptr;
            packet.size = 0;
        }
    } detach{packet};

    if (SendWaiting() && Send(&packet) == 0)
    {
        Receive(output);
        return;
    }
    // The codec holds a picture for output first: take it, then offer the packet again.
    Receive(output);
    // Sent without another Receive, because output may already hold this call's picture and a
    // second one would replace it.
    if (SendWaiting() && Send(&packet) == 0)
        return;
    // Each call takes a picture out, so a codec that never takes packets again is broken.
    if (m_waiting.size() >= MaxPendingFrames)
        throw NmError::CmError(QM_LOCATION,
                               "Failed to send packet to FFmpeg, error code: " + std::to_string(AVERROR(EAGAIN)));
    // The packet borrows its bytes, so av_packet_ref allocates a buffer and copies them; the copy
    // outlives the caller's data.
    CmPacketPtr copy(av_packet_alloc());
    if (!copy || av_packet_ref(copy.get(), &packet) < 0)
        throw NmError::CmError(QM_LOCATION, "Failed to allocate FFmpeg packet");
    m_waiting.push_back(std::move(copy));
}
} // namespace NmMediaProcessing
