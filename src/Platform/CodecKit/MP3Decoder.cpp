#include "Platform/CodecKit/MP3Decoder.h"

#include "Platform/AvLog/AvLog.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

namespace UMC
{
struct MP3Decoder::SmState
{
    ~SmState() { Free(); }

    void Free()
    {
        av_parser_close(parser);
        // av_parser_close takes the pointer by value, so it has to be cleared here; the calls
        // below clear theirs. Otherwise Close followed by the destructor would close the parser
        // twice.
        parser = nullptr;
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    AVCodecID codecId = AV_CODEC_ID_NONE;
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Starts as Init's parameters; GetFrame then overwrites the channels and sampling rate with
    // those of the frame just decoded.
    AudioDecoderParams params;
    uint32_t frames = 0;
};

MP3Decoder::MP3Decoder()
    : m_state(std::make_unique<SmState>())
{
}

MP3Decoder::~MP3Decoder() = default;

Status MP3Decoder::Init(BaseCodecParams* params)
{
    // Closing first means that a refused Init also ends the previous session.
    Close();
    if (params == nullptr)
        return StsNullPointer;
    auto* audio = dynamic_cast<AudioDecoderParams*>(params);
    if (audio == nullptr)
        return StsInvalidParams;
    SmState& state = *m_state;
    switch (audio->m_info.m_streamType)
    {
    case MPEG1_AUDIO_LAYER1: state.codecId = AV_CODEC_ID_MP1; break;
    case MPEG1_AUDIO_LAYER2: state.codecId = AV_CODEC_ID_MP2; break;
    default: return StsInitFailed;
    }
    const AVCodec* codec = avcodec_find_decoder(state.codecId);
    if (codec == nullptr)
        return StsInitFailed;
    state.context = avcodec_alloc_context3(codec);
    state.parser = av_parser_init(state.codecId);
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    if (state.context == nullptr || state.parser == nullptr || state.packet == nullptr || state.frame == nullptr)
    {
        state.Free();
        return StsAllocation;
    }
    // GetFrame copies plane 0 alone and accepts no other format, so interleaved samples are
    // requested before the codec is opened.
    state.context->request_sample_fmt = AV_SAMPLE_FMT_S16;
    NmPlatform::RouteAvLogToDebugOutput();
    if (avcodec_open2(state.context, codec, nullptr) < 0)
    {
        state.Free();
        return StsInitFailed;
    }
    state.params = *audio;
    return StsOk;
}

Status MP3Decoder::GetFrame(MediaData* in, MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return StsNullPointer;
    SmState& state = *m_state;
    if (state.context == nullptr)
        return StsNotInitialized;
    uint8_t* frameData = nullptr;
    int frameSize = 0;
    // The parser keeps a partial frame inside itself, so one frame may be spread over several
    // calls. Input bytes count as taken even when the call ends in StsNotEnoughData, and the
    // caller must not feed them again.
    while (frameSize == 0)
    {
        if (in->GetDataSize() == 0)
            return StsNotEnoughData;
        const int chunk = static_cast<int>(std::min<size_t>(in->GetDataSize(), INT_MAX / 2));
        const int used = av_parser_parse2(state.parser, state.context, &frameData, &frameSize, in->GetDataPointer(),
                                          chunk, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return StsFailed;
        in->MoveDataPointer(static_cast<size_t>(used));
        // Neither a byte taken nor a frame found: another pass would see the same input and loop
        // forever.
        if (used == 0 && frameSize == 0)
            return StsNotEnoughData;
    }
    state.packet->data = frameData;
    state.packet->size = frameSize;
    const int sent = avcodec_send_packet(state.context, state.packet);
    // The packet only borrows the frame's bytes and owns no buffer, so this clears its fields
    // without freeing the data.
    av_packet_unref(state.packet);
    if (sent < 0)
        return StsFailed;
    const int received = avcodec_receive_frame(state.context, state.frame);
    if (received < 0)
        return StsFailed;
    const AVFrame& frame = *state.frame;
    const size_t bytes = static_cast<size_t>(frame.nb_samples) * static_cast<size_t>(frame.ch_layout.nb_channels) * 2;
    const size_t room = out->GetBufferSize() - static_cast<size_t>(out->GetDataPointer() - out->GetBufferPointer()) -
                        out->GetDataSize();
    if (frame.format != AV_SAMPLE_FMT_S16 || bytes > room)
    {
        av_frame_unref(state.frame);
        return frame.format != AV_SAMPLE_FMT_S16 ? StsFailed : StsNotEnoughData;
    }
    std::memcpy(out->GetDataPointer() + out->GetDataSize(), frame.data[0], bytes);
    out->SetDataSize(out->GetDataSize() + bytes);
    state.params.m_info.m_channels = static_cast<uint32_t>(frame.ch_layout.nb_channels);
    state.params.m_info.m_sampleFrequency = static_cast<uint32_t>(frame.sample_rate);
    av_frame_unref(state.frame);
    ++state.frames;
    return StsOk;
}

Status MP3Decoder::GetInfo(BaseCodecParams* info)
{
    if (info == nullptr)
        return StsNullPointer;
    auto* audio = dynamic_cast<AudioCodecParams*>(info);
    if (audio == nullptr)
        return StsInvalidParams;
    if (m_state->context == nullptr)
        return StsNotInitialized;
    audio->m_info = m_state->params.m_info;
    audio->m_info.m_bitPerSample = 16;
    audio->m_frameCount = m_state->frames;
    return StsOk;
}

Status MP3Decoder::Close()
{
    m_state->Free();
    m_state->frames = 0;
    return StsOk;
}

Status MP3Decoder::Reset()
{
    SmState& state = *m_state;
    if (state.context == nullptr)
        return StsNotInitialized;
    state.frames = 0;
    // The flush clears the decoder's history, while the partial frame held by the parser goes only
    // by closing and reopening it.
    avcodec_flush_buffers(state.context);
    av_parser_close(state.parser);
    state.parser = av_parser_init(state.codecId);
    return state.parser != nullptr ? StsOk : StsAllocation;
}
} // namespace UMC
