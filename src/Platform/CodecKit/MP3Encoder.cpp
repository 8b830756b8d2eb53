#include "Platform/CodecKit/MP3Encoder.h"

#include "Platform/AvLog/AvLog.h"
#include "Platform/CodecKit/Layer1Encoder.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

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

    // Leaves both layer1 and context null, which is what the other methods test to see whether the
    // encoder is open. Repeated calls do no harm, since each pointer is cleared as it is freed.
    void Free()
    {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
        layer1.reset();
    }

    // Layer I: our own encoder; layer II: libavcodec's.
    std::unique_ptr<Layer1Encoder> layer1;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    MP3EncoderParams params;
    // Frames encoded since the last successful Init; Reset goes through Init and so starts it at
    // 0.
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
    // These limits hold for both layers; what depends on the bit rate is left to
    // Layer1Encoder::Supports or to avcodec_open2.
    const SmAudioStreamInfo& info = mp3->m_info;
    if (info.m_bitPerSample != 16 || info.m_channels < 1 || info.m_channels > 2)
        return StsInitFailed;
    if (info.m_sampleFrequency != 32000 && info.m_sampleFrequency != 44100 && info.m_sampleFrequency != 48000)
        return StsInitFailed;
    // Layer number and stream type must agree. Layer 1 with the stream type of layer II fails this
    // test and the layer 2 test below, and so ends in StsInitFailed.
    if (mp3->m_layer == 1 && info.m_streamType == MPEG1_AUDIO_LAYER1)
    {
        const bool protection = mp3->m_crc != 0;
        if (!Layer1Encoder::Supports(info.m_sampleFrequency, info.m_channels, info.m_bitrate, protection))
            return StsInitFailed;
        m_state->layer1 =
            std::make_unique<Layer1Encoder>(info.m_sampleFrequency, info.m_channels, info.m_bitrate, protection);
        m_state->params = *mp3;
        return StsOk;
    }
    if (mp3->m_layer != 2 || info.m_streamType != MPEG1_AUDIO_LAYER2)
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
    // Has to match the format GetFrame gives its frames, which it fills by one copy of interleaved
    // samples.
    state.context->sample_fmt = AV_SAMPLE_FMT_S16;
    state.context->sample_rate = static_cast<int>(info.m_sampleFrequency);
    state.context->bit_rate = info.m_bitrate;
    av_channel_layout_default(&state.context->ch_layout, static_cast<int>(info.m_channels));
    NmPlatform::RouteAvLogToDebugOutput();
    // Opening also sets the context's frame_size, from which GetFrame and GetInfo work out their
    // byte counts.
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
    if (state.layer1)
        return EncodeLayer1(in, out);
    if (state.context == nullptr)
        return StsNotInitialized;
    const int samples = state.context->frame_size;
    const int channels = state.context->ch_layout.nb_channels;
    // With 1152 samples per channel, a stereo frame takes 1152 * 2 * 2 = 4608 bytes of input.
    const size_t frameBytes = static_cast<size_t>(samples) * static_cast<size_t>(channels) * 2;
    auto room = [out]
    {
        return out->GetBufferSize() - static_cast<size_t>(out->GetDataPointer() - out->GetBufferPointer()) -
               out->GetDataSize();
    };
    // A packet's size is known only after encoding, so room for the longest frame, 144 * 384000 /
    // 32000 + 1 = 1729 bytes, is demanded beforehand, even at low bit rates.
    if (in->GetDataSize() < frameBytes || room() < kMaximumFrameBytes)
        return StsNotEnoughData;
    while (in->GetDataSize() >= frameBytes && room() >= kMaximumFrameBytes)
    {
        AVFrame& frame = *state.frame;
        // The unref at the end of the previous pass reset these fields, and av_frame_get_buffer
        // needs them to size the new buffer.
        frame.nb_samples = samples;
        frame.format = AV_SAMPLE_FMT_S16;
        if (av_channel_layout_copy(&frame.ch_layout, &state.context->ch_layout) < 0 ||
            av_frame_get_buffer(&frame, 0) < 0)
            return StsFailed;
        std::memcpy(frame.data[0], in->GetDataPointer(), frameBytes);
        const int sent = avcodec_send_frame(state.context, &frame);
        // The codec holds its own reference to what it still needs; ours must go before the next
        // pass allocates into the same frame.
        av_frame_unref(&frame);
        if (sent < 0)
            return StsFailed;
        // Moved only once the codec has accepted the frame, so a refused one is still in the
        // input.
        in->MoveDataPointer(frameBytes);
        // Takes every packet that is ready; the usual end is EAGAIN, when the codec wants another
        // frame.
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

// Reached only through GetFrame, which has already checked both pointers and that layer1 exists;
// neither is checked again here.
Status MP3Encoder::EncodeLayer1(MediaData* in, MediaData* out)
{
    Layer1Encoder& encoder = *m_state->layer1;
    const size_t frameBytes = Layer1Encoder::SamplesPerFrame * m_state->params.m_info.m_channels * 2;
    auto room = [out]
    {
        return out->GetBufferSize() - static_cast<size_t>(out->GetDataPointer() - out->GetBufferPointer()) -
               out->GetDataSize();
    };
    if (in->GetDataSize() < frameBytes || room() < encoder.NextFrameBytes())
        return StsNotEnoughData;
    std::vector<int16_t> samples(frameBytes / 2);
    while (in->GetDataSize() >= frameBytes && room() >= encoder.NextFrameBytes())
    {
        // The input may lie at any byte; the samples are the machine's 16-bit integers.
        std::memcpy(samples.data(), in->GetDataPointer(), frameBytes);
        // Read before EncodeFrame, since the length can change from frame to frame with padding:
        // at 44100 Hz and 192000 bit/s a frame has 208 or 212 bytes. EncodeFrame is given no
        // buffer size, so the loop condition is what keeps it within the output.
        const size_t bytes = encoder.NextFrameBytes();
        encoder.EncodeFrame(samples.data(), out->GetDataPointer() + out->GetDataSize());
        out->SetDataSize(out->GetDataSize() + bytes);
        in->MoveDataPointer(frameBytes);
        ++m_state->frames;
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
    if (m_state->context == nullptr && !m_state->layer1)
        return StsNotInitialized;
    audio->m_info = m_state->params.m_info;
    const uint64_t samples =
        m_state->layer1 ? Layer1Encoder::SamplesPerFrame : static_cast<uint64_t>(m_state->context->frame_size);
    audio->m_suggestedInputSize = samples * audio->m_info.m_channels * 2;
    audio->m_suggestedOutputSize = m_state->layer1 ? Layer1Encoder::MaximumFrameBytes : kMaximumFrameBytes;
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
    if (m_state->context == nullptr && !m_state->layer1)
        return StsNotInitialized;
    // Init closes the encoder and writes m_state->params itself, so it is given a copy. If Init
    // fails, the encoder stays closed.
    MP3EncoderParams params = m_state->params;
    return Init(&params);
}
} // namespace UMC
