/*
 * Stands in for the Media SDK in tests by decoding with libavcodec behind the SDK's own function
 * signatures. Inject resets the shared state and installs the call table; from then on InitEx
 * creates a session, DecodeInit opens its decoder, and DecodeFrameAsync turns access units into
 * NV12 pictures on the caller's surfaces. A surface stays locked until SyncOperation completes its
 * sync point. The shared state steers the calls through preset statuses and scripts and records
 * what was called, while decoding state belongs to each session.
 */
#include "Platform/MediaSdk/EmulatedMediaSdkTestSupport.h"

#include "Platform/Clock/Clock.h"
#include "Platform/MediaSdk/MediaSdkAudio.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace NmPlatform::NmMediaSdkTest
{
namespace
{
// Shared by all sessions and reached by tests through State(). It has no lock, so calls from
// several threads must not overlap.
SmEmulatedMediaSdk g_state;

struct SmContextDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct SmFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct SmPacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using CmContext = std::unique_ptr<AVCodecContext, SmContextDeleter>;
using CmFrame = std::unique_ptr<AVFrame, SmFrameDeleter>;
using CmPacket = std::unique_ptr<AVPacket, SmPacketDeleter>;

// The surface belongs to the caller and must stay valid while its sync point is pending, because
// completing or resetting writes to it.
struct SmSyncPoint
{
    mfxFrameSurface1* m_surface;
};

struct SmSession
{
    mfxIMPL m_implementation = 0;
    // Borrowed from the caller: it must outlive the decoder, which frees its frames through it.
    mfxFrameAllocator* m_allocator = nullptr;
    bool m_decoderReady = false;
    mfxVideoParam m_parameters{};
    CmContext m_context;
    std::vector<uint8_t> m_held; // bytes of an access unit consumed so far
    std::deque<CmFrame> m_ready; // decoded pictures not yet written, in display order
    bool m_drained = false;
    // Meaningful only while m_allocated is true.
    mfxFrameAllocResponse m_response{};
    bool m_allocated = false;
    std::map<uintptr_t, SmSyncPoint> m_syncPoints;
    // Starts at 1 because the number is handed out as a pointer, and 0 would look like no sync
    // point.
    uintptr_t m_nextSyncPoint = 1;
};

// Undoes the cast made in InitEx; the handle is not checked, so it must come from there and not be
// closed yet.
SmSession* Session(mfxSession session)
{
    return reinterpret_cast<SmSession*>(session);
}

AVCodecID CodecOf(mfxU32 codec)
{
    switch (codec)
    {
    case MFX_CODEC_AVC: return AV_CODEC_ID_H264;
    case MFX_CODEC_HEVC: return AV_CODEC_ID_HEVC;
    case MFX_CODEC_JPEG: return AV_CODEC_ID_MJPEG;
    case MFX_CODEC_AV1: return AV_CODEC_ID_AV1;
    default: return AV_CODEC_ID_NONE;
    }
}

CmContext OpenDecoder(mfxU32 codec)
{
    // An unknown codec maps to AV_CODEC_ID_NONE, for which no decoder is found, so callers get
    // null.
    const AVCodec* decoder = avcodec_find_decoder(CodecOf(codec));
    if (decoder == nullptr)
        return nullptr;
    CmContext context(avcodec_alloc_context3(decoder));
    // Frame threading would hold pictures back; with one thread they come out as soon as the
    // stream's order allows.
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0)
        return nullptr;
    return context;
}

// Sends one access unit (or the end of the stream when null) and keeps every picture that comes.
bool Submit(AVCodecContext* context, const uint8_t* data, size_t size, int64_t pts, std::deque<CmFrame>& ready)
{
    CmPacket packet(av_packet_alloc());
    int status = 0;
    if (data != nullptr)
    {
        // av_new_packet adds the zeroed padding that libavcodec may read past the end, which the
        // caller's buffer need not have.
        if (av_new_packet(packet.get(), static_cast<int>(size)) < 0)
            return false;
        std::memcpy(packet->data, data, size);
        packet->pts = pts;
        status = avcodec_send_packet(context, packet.get());
    }
    else
    {
        status = avcodec_send_packet(context, nullptr);
    }
    // A decoder that has already been drained answers AVERROR_EOF, which is not treated as a
    // failure.
    if (status < 0 && status != AVERROR_EOF)
        return false;
    while (true)
    {
        CmFrame frame(av_frame_alloc());
        // Any negative result ends the loop, be it a need for more input or the end of the stream.
        // One packet can yield no picture or several.
        if (avcodec_receive_frame(context, frame.get()) < 0)
            break;
        ready.push_back(std::move(frame));
    }
    return true;
}

mfxU16 Align16(int value)
{
    // Rounds up to a multiple of 16: 100 becomes 112, and 112 stays 112.
    return static_cast<mfxU16>((value + 15) & ~15);
}

// The picture as NV12 at `y` and `uv`, both with `pitch`; false for pictures not of 8-bit 4:2:0.
bool WriteNv12(const AVFrame& frame, uint8_t* y, uint8_t* uv, uint32_t pitch)
{
    // The J format differs only in its value range, not in its layout, so the same copy serves
    // both.
    if (frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P)
        return false;
    // Rows are copied singly because the decoder's line size and the surface's pitch may differ.
    for (int row = 0; row < frame.height; ++row)
        std::memcpy(y + static_cast<size_t>(row) * pitch,
                    frame.data[0] + static_cast<ptrdiff_t>(row) * frame.linesize[0], static_cast<size_t>(frame.width));
    // Odd sizes round up, so a width of 75 has 38 chroma samples; NV12 stores them as U and V
    // pairs in one plane.
    const int chromaWidth = (frame.width + 1) / 2;
    for (int row = 0; row < (frame.height + 1) / 2; ++row)
    {
        uint8_t* out = uv + static_cast<size_t>(row) * pitch;
        const uint8_t* u = frame.data[1] + static_cast<ptrdiff_t>(row) * frame.linesize[1];
        const uint8_t* v = frame.data[2] + static_cast<ptrdiff_t>(row) * frame.linesize[2];
        for (int x = 0; x < chromaWidth; ++x)
        {
            out[2 * x] = u[x];
            out[2 * x + 1] = v[x];
        }
    }
    return true;
}

mfxStatus InitEx(mfxInitParam parameters, mfxSession* session)
{
    // Recorded before the preset failures, so tests see failed attempts as well.
    g_state.m_inits.push_back(parameters);
    if (!g_state.m_initThrows.empty())
        throw std::invalid_argument(g_state.m_initThrows);
    if (g_state.m_initStatus != MFX_ERR_NONE)
        return g_state.m_initStatus;
    auto* created = new SmSession;
    created->m_implementation = parameters.Implementation;
    *session = reinterpret_cast<mfxSession>(created);
    ++g_state.m_openSessions;
    return MFX_ERR_NONE;
}

mfxStatus DecodeClose(mfxSession session)
{
    SmSession* s = Session(session);
    // A second close, or one without a decoder, reports this status and changes nothing.
    if (!s->m_decoderReady)
        return MFX_ERR_NOT_INITIALIZED;
    s->m_context.reset();
    s->m_ready.clear();
    s->m_held.clear();
    s->m_syncPoints.clear();
    s->m_decoderReady = false;
    if (s->m_allocated)
    {
        s->m_allocated = false;
        s->m_allocator->Free(s->m_allocator->pthis, &s->m_response);
    }
    return MFX_ERR_NONE;
}

mfxStatus Close(mfxSession session)
{
    // The decoder goes first, while the session that holds its allocator still exists. Its status
    // is ignored, since a session may never have had one.
    DecodeClose(session);
    delete Session(session);
    --g_state.m_openSessions;
    return MFX_ERR_NONE;
}

mfxStatus QueryVersion(mfxSession, mfxVersion* version)
{
    version->Major = 1;
    version->Minor = 35;
    return g_state.m_queryVersionStatus;
}

mfxStatus QueryIMPL(mfxSession session, mfxIMPL* implementation)
{
    *implementation = Session(session)->m_implementation;
    return g_state.m_queryImplStatus;
}

mfxStatus SetFrameAllocator(mfxSession session, mfxFrameAllocator* allocator)
{
    Session(session)->m_allocator = allocator;
    return MFX_ERR_NONE;
}

mfxStatus SetHandle(mfxSession, mfxHandleType type, mfxHDL handle)
{
    g_state.m_handles.emplace_back(type, handle);
    return g_state.m_setHandleStatus;
}

mfxStatus SyncOperation(mfxSession session, mfxSyncPoint point, mfxU32 wait)
{
    ++g_state.m_syncCalls;
    SmSession* s = Session(session);
    // Checked ahead of the presets, so an unknown or already completed point is refused even when
    // a script is waiting.
    const auto found = s->m_syncPoints.find(reinterpret_cast<uintptr_t>(point));
    if (found == s->m_syncPoints.end())
        return MFX_ERR_NULL_PTR;
    if (g_state.m_syncNeverCompletes)
    {
        CmClock::Sleep(wait);
        return MFX_WRN_IN_EXECUTION;
    }
    // Each call takes one scripted status. The point stays pending and its surface locked whatever
    // that status is, so a later call can still complete it.
    if (!g_state.m_syncScript.empty())
    {
        const mfxStatus status = g_state.m_syncScript.front();
        g_state.m_syncScript.pop_front();
        if (status == MFX_WRN_IN_EXECUTION)
            CmClock::Sleep(wait);
        return status;
    }
    // Unlocking lets the surface be used as a work surface again.
    found->second.m_surface->Data.Locked = 0;
    s->m_syncPoints.erase(found);
    return MFX_ERR_NONE;
}

mfxStatus DecodeHeader(mfxSession, mfxBitstream* bitstream, mfxVideoParam* parameters)
{
    if (bitstream == nullptr || parameters == nullptr)
        return MFX_ERR_NULL_PTR;
    CmContext context = OpenDecoder(parameters->mfx.CodecId);
    if (!context)
        return MFX_ERR_UNSUPPORTED;
    std::deque<CmFrame> pictures;
    // The size is taken from a decoded picture, so the data must hold a complete one. Draining at
    // once pushes it out of the throwaway decoder. The bitstream's offset and length stay as they
    // were, so the same bytes can be decoded afterwards.
    if (!Submit(context.get(), bitstream->Data + bitstream->DataOffset, bitstream->DataLength, 0, pictures) ||
        !Submit(context.get(), nullptr, 0, 0, pictures) || pictures.empty())
        return MFX_ERR_MORE_DATA;
    const AVFrame& picture = *pictures.front();
    mfxFrameInfo& info = parameters->mfx.FrameInfo;
    info.FourCC = MFX_FOURCC_NV12;
    info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    // A picture of 100 by 75 gives a surface of 112 by 80, with the crop keeping the real size.
    info.Width = Align16(picture.width);
    info.Height = Align16(picture.height);
    info.CropX = info.CropY = 0;
    info.CropW = static_cast<mfxU16>(picture.width);
    info.CropH = static_cast<mfxU16>(picture.height);
    info.AspectRatioW = static_cast<mfxU16>(picture.sample_aspect_ratio.num);
    // libavcodec gives an unknown aspect ratio as a zero numerator; both parts are then reported
    // as 0.
    info.AspectRatioH = static_cast<mfxU16>(picture.sample_aspect_ratio.num == 0 ? 0 : picture.sample_aspect_ratio.den);
    return MFX_ERR_NONE;
}

mfxStatus DecodeQuery(mfxSession, mfxVideoParam* in, mfxVideoParam* out)
{
    if (in != out)
        *out = *in;
    return g_state.m_queryStatus;
}

mfxStatus DecodeQueryIOSurf(mfxSession, mfxVideoParam* parameters, mfxFrameAllocRequest* request)
{
    *request = mfxFrameAllocRequest{};
    request->Info = parameters->mfx.FrameInfo;
    // Both counts are equal, so tests fix the size of the surface pool with one number.
    request->NumFrameMin = request->NumFrameSuggested = g_state.m_surfaceCount;
    request->Type = MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_FROM_DECODE |
                    ((parameters->IOPattern & MFX_IOPATTERN_OUT_VIDEO_MEMORY) != 0 ? MFX_MEMTYPE_DXVA2_DECODER_TARGET
                                                                                   : MFX_MEMTYPE_SYSTEM_MEMORY);
    return MFX_ERR_NONE;
}

mfxStatus DecodeInit(mfxSession session, mfxVideoParam* parameters)
{
    g_state.m_decoderInits.push_back(*parameters);
    if (g_state.m_decoderInitStatus != MFX_ERR_NONE)
        return g_state.m_decoderInitStatus;
    SmSession* s = Session(session);
    if ((parameters->IOPattern & MFX_IOPATTERN_OUT_VIDEO_MEMORY) != 0)
    {
        // Frames in video memory come from the caller's allocator, so SetFrameAllocator must be
        // called before this.
        if (s->m_allocator == nullptr)
            return MFX_ERR_INVALID_VIDEO_PARAM;
        mfxFrameAllocRequest request{};
        DecodeQueryIOSurf(session, parameters, &request);
        const mfxStatus status = s->m_allocator->Alloc(s->m_allocator->pthis, &request, &s->m_response);
        if (status != MFX_ERR_NONE)
            return status;
        // Set only after a successful Alloc, so DecodeClose frees nothing that was not allocated.
        s->m_allocated = true;
    }
    s->m_context = OpenDecoder(parameters->mfx.CodecId);
    if (!s->m_context)
        return MFX_ERR_UNSUPPORTED;
    s->m_parameters = *parameters;
    s->m_drained = false;
    s->m_decoderReady = true;
    return MFX_ERR_NONE;
}

mfxStatus DecodeReset(mfxSession session, mfxVideoParam*)
{
    ++g_state.m_resets;
    SmSession* s = Session(session);
    if (!s->m_decoderReady)
        return MFX_ERR_NOT_INITIALIZED;
    // Flushing also lets a drained decoder take input again, hence m_drained is cleared below.
    avcodec_flush_buffers(s->m_context.get());
    s->m_ready.clear();
    s->m_held.clear();
    // Pending surfaces are released here, since their sync points vanish and nothing else would
    // unlock them. Allocated frames are kept.
    for (auto& [id, point] : s->m_syncPoints)
        point.m_surface->Data.Locked = 0;
    s->m_syncPoints.clear();
    s->m_drained = false;
    return MFX_ERR_NONE;
}

mfxStatus WritePicture(SmSession& s, const AVFrame& picture, mfxFrameSurface1& work)
{
    // Lock fills this copy with the mapped addresses, so the surface's own data does not keep
    // pointers that end with Unlock.
    mfxFrameData data = work.Data;
    const bool video = (s.m_parameters.IOPattern & MFX_IOPATTERN_OUT_VIDEO_MEMORY) != 0;
    if (video)
    {
        const mfxStatus status = s.m_allocator->Lock(s.m_allocator->pthis, work.Data.MemId, &data);
        if (status != MFX_ERR_NONE)
            return status;
    }
    const bool written = WriteNv12(picture, data.Y, data.UV, data.Pitch);
    // Unlocks before the result is examined, so a picture in an unsupported format does not leave
    // the frame locked.
    if (video)
        s.m_allocator->Unlock(s.m_allocator->pthis, work.Data.MemId, &data);
    if (!written)
        return MFX_ERR_UNSUPPORTED;
    // The surface gets the layout given at DecodeInit, not one derived from this picture.
    work.Info = s.m_parameters.mfx.FrameInfo;
    work.Data.TimeStamp = static_cast<mfxU64>(picture.pts);
    work.Data.Corrupted = 0;
    return MFX_ERR_NONE;
}

mfxStatus DecodeFrameAsync(mfxSession session, mfxBitstream* bitstream, mfxFrameSurface1* work,
                           mfxFrameSurface1** output, mfxSyncPoint* point)
{
    ++g_state.m_decodeCalls;
    *output = nullptr;
    *point = nullptr;
    SmSession* s = Session(session);
    if (!s->m_decoderReady)
        return MFX_ERR_NOT_INITIALIZED;
    // A scripted status is returned before the bitstream or surface is touched, so the caller can
    // repeat the call with the same data.
    if (!g_state.m_decodeScript.empty())
    {
        const mfxStatus status = g_state.m_decodeScript.front();
        g_state.m_decodeScript.pop_front();
        return status;
    }
    if (work == nullptr)
        return MFX_ERR_NULL_PTR;
    // Tested before any input is taken, so the caller loses nothing by retrying with a free
    // surface.
    if (work->Data.Locked != 0)
        return MFX_ERR_MORE_SURFACE;
    if (bitstream != nullptr && bitstream->DataLength > 0)
    {
        uint32_t take = bitstream->DataLength;
        // Imitates partial consumption once. With 1000 bytes and a limit of 300, this call takes
        // 300 and asks for more; the next takes the other 700 and submits all 1000 together.
        if (g_state.m_consumeAtMost != 0)
        {
            take = std::min(take, g_state.m_consumeAtMost);
            g_state.m_consumeAtMost = 0;
        }
        const uint8_t* start = bitstream->Data + bitstream->DataOffset;
        s->m_held.insert(s->m_held.end(), start, start + take);
        bitstream->DataOffset += take;
        bitstream->DataLength -= take;
        if (bitstream->DataLength > 0)
            return MFX_ERR_MORE_DATA;
        // Drops one complete access unit as if it gave no picture; the exchange clears the flag,
        // so the next unit is decoded.
        if (std::exchange(g_state.m_discardNext, false))
        {
            s->m_held.clear();
            return MFX_ERR_MORE_DATA;
        }
        const bool sent = Submit(s->m_context.get(), s->m_held.data(), s->m_held.size(),
                                 static_cast<int64_t>(bitstream->TimeStamp), s->m_ready);
        s->m_held.clear();
        if (!sent)
            return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    else if (bitstream == nullptr && !s->m_drained)
    {
        // A null bitstream means the end of the stream, which is passed on once; repeated calls
        // then only fetch the pictures still queued.
        s->m_drained = true;
        Submit(s->m_context.get(), nullptr, 0, 0, s->m_ready);
    }
    if (s->m_ready.empty())
        return MFX_ERR_MORE_DATA;
    // Each call delivers at most one picture, and the others wait for later calls.
    const CmFrame picture = std::move(s->m_ready.front());
    s->m_ready.pop_front();
    if (const mfxStatus status = WritePicture(*s, *picture, *work); status != MFX_ERR_NONE)
        return status;
    work->Data.Locked = 1;
    const uintptr_t id = s->m_nextSyncPoint++;
    s->m_syncPoints[id] = {work};
    *output = work;
    *point = reinterpret_cast<mfxSyncPoint>(id);
    return MFX_ERR_NONE;
}

mfxStatus UserLoad(mfxSession, const mfxPluginUID* plugin, mfxU32)
{
    g_state.m_loadedPlugins.push_back(CmEmulatedMediaSdk::PluginId(*plugin));
    return g_state.m_loadStatus;
}

mfxStatus UserUnLoad(mfxSession, const mfxPluginUID* plugin)
{
    g_state.m_unloadedPlugins.push_back(CmEmulatedMediaSdk::PluginId(*plugin));
    return g_state.m_unloadStatus;
}

mfxStatus QueryAdaptersNumber(mfxU32* count)
{
    *count = static_cast<mfxU32>(g_state.m_adapters.size());
    return g_state.m_adapterQueryStatus;
}

mfxStatus QueryAdapters(mfxComponentInfo*, mfxAdaptersInfo* adapters)
{
    // The caller must provide room for all adapters, as counted by QueryAdaptersNumber; with less,
    // nothing is copied.
    if (adapters->NumAlloc < g_state.m_adapters.size())
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    std::copy(g_state.m_adapters.begin(), g_state.m_adapters.end(), adapters->Adapters);
    adapters->NumActual = static_cast<mfxU32>(g_state.m_adapters.size());
    return MFX_ERR_NONE;
}

// The entries are matched to the members of SmMediaSdkCalls by position, so their order must
// follow that type.
const SmMediaSdkCalls g_emulation = {
    InitEx,       Close,       QueryVersion,        QueryIMPL,     SetFrameAllocator, SetHandle,   SyncOperation,
    DecodeHeader, DecodeQuery, DecodeQueryIOSurf,   DecodeInit,    DecodeReset,       DecodeClose, DecodeFrameAsync,
    UserLoad,     UserUnLoad,  QueryAdaptersNumber, QueryAdapters,
};
} // namespace

SmEmulatedMediaSdk& CmEmulatedMediaSdk::State()
{
    return g_state;
}

void CmEmulatedMediaSdk::Inject()
{
    // Gives each test fresh counters, scripts and presets, so tests must set theirs after this
    // call.
    g_state = SmEmulatedMediaSdk();
    SmMediaSdkCalls calls = g_emulation;
    // The audio calls are added to a copy, since the table above is constant and has only the
    // session and video calls.
    FillAudioCalls(calls);
    CmMediaSdkSeam::Inject(calls);
}

void CmEmulatedMediaSdk::Clear()
{
    CmMediaSdkSeam::Clear();
}

// A std::array can be compared with ==, which the SDK's plain struct does not offer.
std::array<mfxU8, 16> CmEmulatedMediaSdk::PluginId(const mfxPluginUID& id)
{
    std::array<mfxU8, 16> bytes{};
    std::copy(std::begin(id.Data), std::end(id.Data), bytes.begin());
    return bytes;
}
} // namespace NmPlatform::NmMediaSdkTest
