#include "Platform/CodecKit/MP3Encoder.h"

#include "Platform/AvLog/AvLog.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace UMC
{
namespace
{
// The longest layer II frame: 384 kbit/s at 32 kHz, with padding.
constexpr size_t kMaximumFrameBytes = 144 * 384000 / 32000 + 1;
} // namespace

struct MP3Encoder::SmState
{
    ~SmState() { Free(); }

    void Free()
    {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    MP3EncoderParams params;
    uint32_t frames = 0;
};

MP3Encoder::MP3Encoder()
    : m_state(std::make_unique<SmState>())
{
}

MP3Encoder::~MP3Encoder() = default;

Status MP3Encoder::Init(BaseCodecParams* params)
{
    Close();
    if (params == nullptr)
        return StsNullPointer;
    auto* mp3 = dynamic_cast<MP3EncoderParams*>(params);
    if (mp3 == nullptr)
        return StsInvalidParams;
    const SmAudioStreamInfo& info = mp3->m_info;
    if (mp3->m_layer != 2 || info.m_streamType != MPEG1_AUDIO_LAYER2 || info.m_bitPerSample != 16 ||
        info.m_channels < 1 || info.m_channels > 2)
        return StsInitFailed;
    if (info.m_sampleFrequency != 32000 && info.m_sampleFrequency != 44100 && info.m_sampleFrequency != 48000)
        return StsInitFailed;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (codec == nullptr)
        return StsInitFailed;
    SmState& state = *m_state;
    state.context = avcodec_alloc_context3(codec);
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    if (state.context == nullptr || state.packet == nullptr || state.frame == nullptr)
    {
        state.Free();
        return StsAllocation;
    }
    state.context->sample_fmt = AV_SAMPLE_FMT_S16;
    state.context->sample_rate = static_cast<int>(info.m_sampleFrequency);
    state.context->bit_rate = info.m_bitrate;
    av_channel_layout_default(&state.context->ch_layout, static_cast<int>(info.m_channels));
    NmPlatform::RouteAvLogToDebugOutput();
    if (avcodec_open2(state.context, codec, nullptr) < 0)
    {
        state.Free();
        return StsInitFailed;
    }
    state.params = *mp3;
    return StsOk;
}

Status MP3Encoder::GetFrame(MediaData* in, MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return StsNullPointer;
    SmState& state = *m_state;
    if (state.context == nullptr)
        return StsNotInitialized;
    const int samples = state.context->frame_size;
    const int channels = state.context->ch_layout.nb_channels;
    const size_t frameBytes = static_cast<size_t>(samples) * static_cast<size_t>(channels) * 2;
    auto room = [out]
    {
        return out->GetBufferSize() - static_cast<size_t>(out->GetDataPointer() - out->GetBufferPointer()) -
               out->GetDataSize();
    };
    if (in->GetDataSize() < frameBytes || room() < kMaximumFrameBytes)
        return StsNotEnoughData;
    while (in->GetDataSize() >= frameBytes && room() >= kMaximumFrameBytes)
    {
        AVFrame& frame = *state.frame;
        frame.nb_samples = samples;
        frame.format = AV_SAMPLE_FMT_S16;
        if (av_channel_layout_copy(&frame.ch_layout, &state.context->ch_layout) < 0 ||
            av_frame_get_buffer(&frame, 0) < 0)
            return StsFailed;
        std::memcpy(frame.data[0], in->GetDataPointer(), frameBytes);
        const int sent = avcodec_send_frame(state.context, &frame);
        av_frame_unref(&frame);
        if (sent < 0)
            return StsFailed;
        in->MoveDataPointer(frameBytes);
        while (avcodec_receive_packet(state.context, state.packet) == 0)
        {
            const size_t size = static_cast<size_t>(state.packet->size);
            if (size > room())
            {
                av_packet_unref(state.packet);
                return StsFailed;
            }
            std::memcpy(out->GetDataPointer() + out->GetDataSize(), state.packet->data, size);
            out->SetDataSize(out->GetDataSize() + size);
            av_packet_unref(state.packet);
        }
        ++state.frames;
    }
    return StsOk;
}

Status MP3Encoder::GetInfo(BaseCodecParams* info)
{
    if (info == nullptr)
        return StsNullPointer;
    auto* audio = dynamic_cast<AudioCodecParams*>(info);
    if (audio == nullptr)
        return StsInvalidParams;
    if (m_state->context == nullptr)
        return StsNotInitialized;
    audio->m_info = m_state->params.m_info;
    audio->m_suggestedInputSize = static_cast<uint64_t>(m_state->context->frame_size) * audio->m_info.m_channels * 2;
    audio->m_suggestedOutputSize = kMaximumFrameBytes;
    audio->m_frameCount = m_state->frames;
    return StsOk;
}

Status MP3Encoder::Close()
{
    m_state->Free();
    m_state->frames = 0;
    return StsOk;
}

Status MP3Encoder::Reset()
{
    if (m_state->context == nullptr)
        return StsNotInitialized;
    MP3EncoderParams params = m_state->params;
    return Init(&params);
}
} // namespace UMC
