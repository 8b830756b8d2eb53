/*
 * Implements the audio half of the call table as an AAC LC decoder and encoder on libavcodec, with
 * libswresample converting between 16-bit interleaved samples and the codec's own format. A
 * session handle is a pointer to a heap object that owns both codecs, their converters and one
 * reusable frame and packet. The work is done inside the FrameAsync calls, so a sync point is only
 * a numbered receipt that the sync call redeems. Most calls first ask a lock-guarded script,
 * filled through the seam, whether to answer with a set status instead of working.
 */
#include "Platform/MediaSdk/MediaSdkAudio.h"

#include "Platform/AvLog/AvLog.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// The FFmpeg headers are plain C and declare no C++ linkage guard, so without this block the calls
// would not link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace NmPlatform
{
namespace
{
// The status one call answers, and how many more times. An entry whose count has reached zero
// stays in the map but has no further effect.
struct SmScript
{
    mfxStatus m_status;
    uint32_t m_count;
};

// Lets calls skip the lock while nothing is scripted. It stays true after the scripts run out,
// until Clear.
std::atomic<bool> g_scripted{false};
std::mutex g_scriptLock;
std::map<EmMediaSdkAudioCall, SmScript> g_scripts; // guarded by g_scriptLock

// Uses up one scripted answer. With a count of 2, two calls get the status and the third does its
// real work. When it returns false, status is left as it was. Callers ask before they look at the
// session, so a scripted answer needs no valid one.
bool Scripted(EmMediaSdkAudioCall call, mfxStatus& status)
{
    if (!g_scripted.load(std::memory_order_acquire))
        return false;
    std::lock_guard guard(g_scriptLock);
    const auto found = g_scripts.find(call);
    if (found == g_scripts.end() || found->second.m_count == 0)
        return false;
    --found->second.m_count;
    status = found->second.m_status;
    return true;
}

// The position is the sampling index written in an ADTS header, so the order must not change:
// 44100 is index 4.
constexpr uint32_t SampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t AdtsHeaderSize = 7;
constexpr uint32_t LargestAdtsFrame = 8191; // the 13-bit frame length
// Samples per channel in one AAC frame.
constexpr int SamplesPerFrame = 1024;

struct SmAdtsHeader
{
    uint32_t m_objectType = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_channels = 0;
    uint32_t m_frameLength = 0;
};

// False when the bytes do not start with an ADTS header.
bool ReadAdts(const uint8_t* bytes, uint32_t size, SmAdtsHeader& header)
{
    // The mask checks the sync bits and the zero layer bits, and lets the MPEG version bit and the
    // checksum bit take either value.
    if (size < AdtsHeaderSize || bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0)
        return false;
    // Four bits can hold 0 to 15 but the table has 13 rates, so 13 to 15 are refused before the
    // lookup.
    const uint32_t rateIndex = (bytes[2] >> 2) & 0xF;
    if (rateIndex >= std::size(SampleRates))
        return false;
    // The header stores the object type less one. Bytes 2 and 3 of 0x50 and 0x80 give type 2 (AAC
    // LC), rate index 4 (44100) and 2 channels.
    header.m_objectType = ((bytes[2] >> 6) & 3) + 1;
    header.m_sampleRate = SampleRates[rateIndex];
    header.m_channels = ((bytes[2] & 1u) << 2) | (bytes[3] >> 6);
    // The length is split 2, 8 and 3 bits over three bytes and counts the header too. With low
    // bits 0 in byte 3, 0x2E in byte 4 and 0x7F in byte 5 it is 46 * 8 + 3 = 371.
    header.m_frameLength = ((bytes[3] & 3u) << 11) | (uint32_t{bytes[4]} << 3) | (bytes[5] >> 5);
    // A length shorter than the header is refused, so a decode call that accepts the header moves
    // forward by at least 7 bytes. The length may still exceed size; the caller compares them.
    return header.m_frameLength >= AdtsHeaderSize;
}

// Exact matches only. The -1 for any other rate makes AudioEncodeInit refuse it, since the ADTS
// header could not name it.
int RateIndex(uint32_t rate)
{
    for (size_t i = 0; i < std::size(SampleRates); ++i)
        if (SampleRates[i] == rate)
            return static_cast<int>(i);
    return -1;
}

// The inverse of ReadAdts for the fields both handle. frameLength includes these 7 bytes and must
// fit 13 bits; out needs room for 7 bytes.
void WriteAdts(uint8_t* out, uint32_t rateIndex, uint32_t channels, uint32_t frameLength)
{
    out[0] = 0xFF;
    out[1] = 0xF1;                                                                       // MPEG-4, layer 0, no checksum
    out[2] = static_cast<uint8_t>((1u << 6) | (rateIndex << 2) | ((channels >> 2) & 1)); // AAC LC
    out[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((frameLength >> 11) & 3));
    out[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((frameLength & 7) << 5) | 0x1F);
    out[6] = 0xFC;
}

// The FFmpeg free functions take the address of a pointer and null it. These deleters pass their
// own parameter's address, so that write lands on a copy while unique_ptr handles its own pointer.
struct SmContextDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct SmSwrDeleter
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct SmFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct SmPacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// What an mfxSession handle points to: made by AudioInit, deleted by AudioClose. The decoder and
// the encoder are null until their Init call succeeds.
struct SmAudioSession
{
    std::unique_ptr<AVCodecContext, SmContextDeleter> m_decoder;
    std::unique_ptr<SwrContext, SmSwrDeleter> m_decodeConverter;
    std::unique_ptr<AVCodecContext, SmContextDeleter> m_encoder;
    std::unique_ptr<SwrContext, SmSwrDeleter> m_encodeConverter;
    // Scratch space allocated once and reused by decoding and encoding. The frame is unreferenced
    // after use; the packet keeps encoded data for as long as m_packetHeld is set.
    std::unique_ptr<AVFrame, SmFrameDeleter> m_frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, SmPacketDeleter> m_packet{av_packet_alloc()};
    bool m_packetHeld = false; // an encoded packet waits for room in a bitstream
    // Set once the encoder has been told that no more samples come, so that this is said only
    // once. AudioEncodeInit clears it.
    bool m_flushed = false;
    uint32_t m_rateIndex = 0;
    bool m_adts = false;
    // Starts at 1 because 0 would turn into a null sync point, which tells the caller that there
    // is no output.
    uintptr_t m_nextSyncPoint = 1;
    std::set<uintptr_t> m_syncPoints;

    // The sync point is a number dressed as a pointer and must not be dereferenced. It stays in
    // the set until AudioSyncOperation removes it.
    mfxSyncPoint NewSyncPoint()
    {
        const uintptr_t id = m_nextSyncPoint++;
        m_syncPoints.insert(id);
        return reinterpret_cast<mfxSyncPoint>(id);
    }
};

// A bare cast with no check: the handle must come from AudioInit and must not have been closed.
SmAudioSession* Session(mfxSession session)
{
    return reinterpret_cast<SmAudioSession*>(session);
}

mfxStatus AudioInit(mfxIMPL implementation, mfxVersion*, mfxSession* session)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::Init, status))
        return status;
    if (session == nullptr)
        return MFX_ERR_NULL_PTR;
    // The flags must match exactly; a further flag is refused as well.
    if (implementation != (MFX_IMPL_AUDIO | MFX_IMPL_SOFTWARE))
        return MFX_ERR_UNSUPPORTED;
    *session = reinterpret_cast<mfxSession>(new SmAudioSession);
    return MFX_ERR_NONE;
}

mfxStatus AudioClose(mfxSession session)
{
    // Frees the codecs, the converters and a held packet with the session. A null handle does
    // nothing and still answers MFX_ERR_NONE.
    delete Session(session);
    return MFX_ERR_NONE;
}

mfxStatus AudioSyncOperation(mfxSession session, mfxSyncPoint point, mfxU32)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::SyncOperation, status))
        return status;
    // The output was ready when the point was handed out, so there is nothing to wait for. Erasing
    // makes each point good for one sync: a second sync, a null or an unknown point answers
    // MFX_ERR_NULL_PTR.
    return Session(session)->m_syncPoints.erase(reinterpret_cast<uintptr_t>(point)) == 1 ? MFX_ERR_NONE
                                                                                         : MFX_ERR_NULL_PTR;
}

mfxStatus AudioDecodeHeader(mfxSession, mfxBitstream* bitstream, mfxAudioParam* parameters)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::DecodeHeader, status))
        return status;
    SmAdtsHeader header;
    // Nothing is consumed, so the same bytes can go on to AudioDecodeFrameAsync. Bytes that are no
    // ADTS header get the same answer as too few bytes.
    if (!ReadAdts(bitstream->Data + bitstream->DataOffset, bitstream->DataLength, header))
        return MFX_ERR_MORE_DATA;
    // The caller must set CodecId beforehand. A channel field of zero means that the header does
    // not state the layout, so the parameters could not be filled in.
    if (parameters->mfx.CodecId != MFX_CODEC_AAC || header.m_objectType != MFX_PROFILE_AAC_LC || header.m_channels == 0)
        return MFX_ERR_UNSUPPORTED;
    parameters->mfx.CodecProfile = MFX_PROFILE_AAC_LC;
    parameters->mfx.SampleFrequency = header.m_sampleRate;
    parameters->mfx.NumChannel = static_cast<mfxU16>(header.m_channels);
    parameters->mfx.BitPerSample = 16;
    return MFX_ERR_NONE;
}

mfxStatus AudioDecodeQuery(mfxSession, mfxAudioParam* in, mfxAudioParam* out)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::DecodeQuery, status))
        return status;
    // The caller may pass one structure as both input and output. No parameter is refused here.
    if (in != out)
        *out = *in;
    return MFX_ERR_NONE;
}

mfxStatus AudioDecodeQueryIOSize(mfxSession, mfxAudioParam* parameters, mfxAudioAllocRequest* request)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::DecodeQueryIOSize, status))
        return status;
    *request = mfxAudioAllocRequest{};
    request->SuggestedInputSize = LargestAdtsFrame;
    // 1024 samples of 2 bytes per channel: 4096 bytes for stereo.
    request->SuggestedOutputSize = SamplesPerFrame * parameters->mfx.NumChannel * 2u;
    return MFX_ERR_NONE;
}

mfxStatus AudioDecodeInit(mfxSession session, mfxAudioParam* parameters)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::DecodeInit, status))
        return status;
    RouteAvLogToDebugOutput();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    std::unique_ptr<AVCodecContext, SmContextDeleter> context(avcodec_alloc_context3(codec));
    context->sample_rate = static_cast<int>(parameters->mfx.SampleFrequency);
    av_channel_layout_default(&context->ch_layout, parameters->mfx.NumChannel);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return MFX_ERR_UNSUPPORTED;
    // The session changes only after the new decoder has opened, so a failed call leaves the
    // earlier one in use. The converter is dropped because it was set up for the old decoder's
    // output.
    SmAudioSession* s = Session(session);
    s->m_decoder = std::move(context);
    s->m_decodeConverter.reset();
    return MFX_ERR_NONE;
}

mfxStatus AudioDecodeReset(mfxSession session, mfxAudioParam*)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::DecodeReset, status))
        return status;
    SmAudioSession* s = Session(session);
    if (!s->m_decoder)
        return MFX_ERR_NOT_INITIALIZED;
    // Forgets the decoder's buffered state but keeps it open with its settings. Sync points
    // already handed out remain valid.
    avcodec_flush_buffers(s->m_decoder.get());
    return MFX_ERR_NONE;
}

// The decoded picture's samples as interleaved 16-bit samples into `frame`.
mfxStatus ConvertDecoded(SmAudioSession& s, const AVFrame& decoded, mfxAudioFrame& frame)
{
    const int channels = decoded.ch_layout.nb_channels;
    const uint64_t bytes = static_cast<uint64_t>(decoded.nb_samples) * static_cast<uint64_t>(channels) * 2;
    // Checked before anything is written, as the conversion below fills the whole size: 1024
    // stereo samples need 4096 bytes.
    if (bytes > frame.MaxLength)
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    // Built at the first decoded frame, because the sample format is read from that frame. It is
    // then kept until the next AudioDecodeInit. Rate and layout are the same on both sides, so
    // only the sample format changes and the sample count stays the same.
    if (!s.m_decodeConverter)
    {
        SwrContext* converter = nullptr;
        // A shallow copy that borrows from the decoded frame, so it must not be uninitialised
        // here.
        AVChannelLayout layout = decoded.ch_layout;
        if (swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_S16, decoded.sample_rate, &layout,
                                static_cast<AVSampleFormat>(decoded.format), decoded.sample_rate, 0, nullptr) < 0 ||
            swr_init(converter) < 0)
        {
            // Serves both failures: swr_free also accepts the address of a null pointer.
            swr_free(&converter);
            return MFX_ERR_UNSUPPORTED;
        }
        s.m_decodeConverter.reset(converter);
    }
    uint8_t* out[] = {frame.Data};
    if (swr_convert(s.m_decodeConverter.get(), out, decoded.nb_samples,
                    const_cast<const uint8_t**>(decoded.extended_data), decoded.nb_samples) < 0)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    frame.DataLength = static_cast<mfxU32>(bytes);
    frame.NumChannels = static_cast<mfxU16>(channels);
    frame.SampleFrequency = static_cast<mfxU32>(decoded.sample_rate);
    frame.BitPerSample = 16;
    return MFX_ERR_NONE;
}

// Takes one ADTS frame per call from the start of the bitstream's data. MFX_ERR_NONE alone does
// not promise samples: the caller must also find a sync point that is not null.
mfxStatus AudioDecodeFrameAsync(mfxSession session, mfxBitstream* bitstream, mfxAudioFrame* frame, mfxSyncPoint* point)
{
    mfxStatus status = MFX_ERR_NONE;
    *point = nullptr;
    if (Scripted(EmMediaSdkAudioCall::DecodeFrameAsync, status))
        return status;
    SmAudioSession* s = Session(session);
    if (!s->m_decoder)
        return MFX_ERR_NOT_INITIALIZED;
    const uint8_t* start = bitstream->Data + bitstream->DataOffset;
    SmAdtsHeader header;
    if (bitstream->DataLength < AdtsHeaderSize)
        return MFX_ERR_MORE_DATA;
    // Nothing is skipped to look for the next header, so the bitstream stays where it is on this
    // answer.
    if (!ReadAdts(start, bitstream->DataLength, header))
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    // A partial frame is left unconsumed: with a stated length of 371 and 200 bytes present, the
    // caller has to add data and call again.
    if (header.m_frameLength > bitstream->DataLength)
        return MFX_ERR_MORE_DATA;
    AVPacket* packet = s->m_packet.get();
    // The bytes are copied because libavcodec needs padding after the packet's data, which
    // av_new_packet adds and the caller's buffer need not have.
    if (av_new_packet(packet, static_cast<int>(header.m_frameLength)) < 0)
        return MFX_ERR_MEMORY_ALLOC;
    std::memcpy(packet->data, start, header.m_frameLength);
    const int sent = avcodec_send_packet(s->m_decoder.get(), packet);
    // The decoder keeps its own reference if it needs one, so the packet is released whether or
    // not sending worked.
    av_packet_unref(packet);
    // Moves on before the result is checked, so that a frame the decoder refuses is not offered to
    // it again.
    bitstream->DataOffset += header.m_frameLength;
    bitstream->DataLength -= header.m_frameLength;
    if (sent < 0)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    AVFrame* decoded = s->m_frame.get();
    // The frame was taken but no samples came out yet; point is still null.
    if (avcodec_receive_frame(s->m_decoder.get(), decoded) < 0)
        return MFX_ERR_NONE;
    status = ConvertDecoded(*s, *decoded, *frame);
    av_frame_unref(decoded);
    if (status != MFX_ERR_NONE)
        return status;
    *point = s->NewSyncPoint();
    return MFX_ERR_NONE;
}

mfxStatus AudioEncodeQueryIOSize(mfxSession, mfxAudioParam* parameters, mfxAudioAllocRequest* request)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::EncodeQueryIOSize, status))
        return status;
    const uint32_t channels = parameters->mfx.NumChannel;
    const uint32_t bits = parameters->mfx.BitPerSample;
    if (channels == 0 || bits == 0)
        return MFX_ERR_INVALID_AUDIO_PARAM;
    *request = mfxAudioAllocRequest{};
    // For 16-bit stereo this is 1024 * 2 * 16 / 8 = 4096 bytes in, and 768 * 2 + 7 = 1543 bytes
    // out.
    request->SuggestedInputSize = SamplesPerFrame * channels * bits / 8;
    request->SuggestedOutputSize = 768 * channels + AdtsHeaderSize;
    return MFX_ERR_NONE;
}

mfxStatus AudioEncodeInit(mfxSession session, mfxAudioParam* parameters)
{
    mfxStatus status = MFX_ERR_NONE;
    if (Scripted(EmMediaSdkAudioCall::EncodeInit, status))
        return status;
    const mfxAudioInfoMFX& info = parameters->mfx;
    const int rateIndex = RateIndex(info.SampleFrequency);
    if (info.CodecId != MFX_CODEC_AAC || info.BitPerSample != 16 || info.NumChannel == 0 || rateIndex < 0)
        return MFX_ERR_INVALID_AUDIO_PARAM;
    // Its words (the average quantiser, frames left at the close) are no client's standard error.
    RouteAvLogToDebugOutput();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    std::unique_ptr<AVCodecContext, SmContextDeleter> context(avcodec_alloc_context3(codec));
    context->sample_rate = static_cast<int>(info.SampleFrequency);
    av_channel_layout_default(&context->ch_layout, info.NumChannel);
    // The encoder takes planar floats while callers deliver interleaved 16-bit samples, hence the
    // converter below.
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = info.Bitrate;
    context->profile = FF_PROFILE_AAC_LOW;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return MFX_ERR_UNSUPPORTED;
    SwrContext* converter = nullptr;
    if (swr_alloc_set_opts2(&converter, &context->ch_layout, AV_SAMPLE_FMT_FLTP, context->sample_rate,
                            &context->ch_layout, AV_SAMPLE_FMT_S16, context->sample_rate, 0, nullptr) < 0 ||
        swr_init(converter) < 0)
    {
        swr_free(&converter);
        return MFX_ERR_UNSUPPORTED;
    }
    // Codec and converter are both ready by now, so a failure above leaves the session's previous
    // encoder untouched.
    SmAudioSession* s = Session(session);
    s->m_encoder = std::move(context);
    s->m_encodeConverter.reset(converter);
    s->m_rateIndex = static_cast<uint32_t>(rateIndex);
    // Any other output format yields bare AAC frames without a header.
    s->m_adts = info.OutputFormat == MFX_AUDIO_AAC_ADTS;
    s->m_packetHeld = false;
    s->m_flushed = false;
    return MFX_ERR_NONE;
}

mfxStatus AudioEncodeClose(mfxSession session)
{
    SmAudioSession* s = Session(session);
    if (!s->m_encoder)
        return MFX_ERR_NOT_INITIALIZED;
    s->m_encoder.reset();
    s->m_encodeConverter.reset();
    // A packet still waiting for room is dropped with the encoder that made it.
    av_packet_unref(s->m_packet.get());
    s->m_packetHeld = false;
    return MFX_ERR_NONE;
}

// One frame of samples (zeros after the input's) into the encoder.
mfxStatus SendSamples(SmAudioSession& s, const mfxAudioFrame& input)
{
    AVCodecContext* encoder = s.m_encoder.get();
    const uint32_t channels = static_cast<uint32_t>(encoder->ch_layout.nb_channels);
    // Input beyond one frame is ignored and a short one is filled up: 2000 bytes of stereo are 500
    // samples, followed by 524 of silence.
    const int samples = static_cast<int>(std::min<uint64_t>(input.DataLength / (channels * 2), SamplesPerFrame));
    AVFrame* frame = s.m_frame.get();
    frame->nb_samples = SamplesPerFrame;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = encoder->sample_rate;
    // A new buffer for each call, because the encoder may still hold a reference to the previous
    // one.
    if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
        return MFX_ERR_MEMORY_ALLOC;
    // The new buffer's contents are undefined, and the conversion writes only the first samples of
    // each channel.
    for (uint32_t c = 0; c < channels; ++c)
        std::memset(frame->extended_data[c], 0, SamplesPerFrame * sizeof(float));
    const uint8_t* in[] = {input.Data};
    const int converted = swr_convert(s.m_encodeConverter.get(), frame->extended_data, samples, in, samples);
    // A failed conversion skips the encoder but still reaches the unref below.
    const int sent = converted < 0 ? converted : avcodec_send_frame(encoder, frame);
    av_frame_unref(frame);
    return sent < 0 ? MFX_ERR_UNDEFINED_BEHAVIOR : MFX_ERR_NONE;
}

// With a frame it feeds the encoder; with null it drains it. Either way it delivers at most one
// packet, appended to the bitstream.
mfxStatus AudioEncodeFrameAsync(mfxSession session, mfxAudioFrame* frame, mfxBitstream* bitstream, mfxSyncPoint* point)
{
    mfxStatus status = MFX_ERR_NONE;
    *point = nullptr;
    if (Scripted(EmMediaSdkAudioCall::EncodeFrameAsync, status))
        return status;
    SmAudioSession* s = Session(session);
    if (!s->m_encoder)
        return MFX_ERR_NOT_INITIALIZED;
    if (frame != nullptr)
    {
        if (const mfxStatus sent = SendSamples(*s, *frame); sent != MFX_ERR_NONE)
            return sent;
    }
    else if (!s->m_flushed)
    {
        s->m_flushed = true;
        // A null frame marks the end of the samples. Later calls with null only collect what is
        // left, and the encoder refuses further samples until it is initialised again.
        avcodec_send_frame(s->m_encoder.get(), nullptr);
    }
    AVPacket* packet = s->m_packet.get();
    if (!s->m_packetHeld)
    {
        // No packet is ready: the encoder is still buffering its first samples or, while draining,
        // has nothing left.
        if (avcodec_receive_packet(s->m_encoder.get(), packet) < 0)
            return MFX_ERR_MORE_DATA;
        s->m_packetHeld = true;
    }
    const uint32_t header = s->m_adts ? AdtsHeaderSize : 0;
    const uint64_t needed = header + static_cast<uint64_t>(packet->size);
    // The first test keeps the subtraction in the second from wrapping below zero. With MaxLength
    // 1543 and 1200 bytes present, 343 are free, too few for a packet of 371. The packet then
    // stays held, and the next call that gets this far delivers it before asking the encoder for
    // another.
    if (bitstream->MaxLength < bitstream->DataOffset + bitstream->DataLength ||
        bitstream->MaxLength - bitstream->DataOffset - bitstream->DataLength < needed)
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    uint8_t* out = bitstream->Data + bitstream->DataOffset + bitstream->DataLength;
    if (s->m_adts)
        WriteAdts(out, s->m_rateIndex, static_cast<uint32_t>(s->m_encoder->ch_layout.nb_channels),
                  static_cast<uint32_t>(needed));
    std::memcpy(out + header, packet->data, static_cast<size_t>(packet->size));
    bitstream->DataLength += static_cast<mfxU32>(needed);
    av_packet_unref(packet);
    s->m_packetHeld = false;
    *point = s->NewSyncPoint();
    return MFX_ERR_NONE;
}
} // namespace

// Runs while the dispatcher's table is being initialised, perhaps before this file's own globals
// are, so it must only store function addresses.
void FillAudioCalls(SmMediaSdkCalls& calls)
{
    calls.AudioInit = AudioInit;
    calls.AudioClose = AudioClose;
    calls.AudioSyncOperation = AudioSyncOperation;
    calls.AudioDecodeHeader = AudioDecodeHeader;
    calls.AudioDecodeQuery = AudioDecodeQuery;
    calls.AudioDecodeQueryIOSize = AudioDecodeQueryIOSize;
    calls.AudioDecodeInit = AudioDecodeInit;
    calls.AudioDecodeReset = AudioDecodeReset;
    calls.AudioDecodeFrameAsync = AudioDecodeFrameAsync;
    calls.AudioEncodeQueryIOSize = AudioEncodeQueryIOSize;
    calls.AudioEncodeInit = AudioEncodeInit;
    calls.AudioEncodeClose = AudioEncodeClose;
    calls.AudioEncodeFrameAsync = AudioEncodeFrameAsync;
}

// Replaces an earlier script for the same call and leaves those of other calls alone. A count of
// zero scripts nothing.
void CmMediaSdkAudioSeam::Inject(EmMediaSdkAudioCall call, mfxStatus status, uint32_t count)
{
    std::lock_guard guard(g_scriptLock);
    g_scripts[call] = {status, count};
    g_scripted.store(true, std::memory_order_release);
}

void CmMediaSdkAudioSeam::Clear()
{
    // A call that saw the flag just before it drops waits for this lock, then finds the map empty
    // and does its real work.
    std::lock_guard guard(g_scriptLock);
    g_scripts.clear();
    g_scripted.store(false, std::memory_order_release);
}
} // namespace NmPlatform
