#pragma once

#include <mfx/mfxplugin.h>
#include <mfx/mfxstructures.h>
#include <mfx/mfxastructures.h>
#include <mfx/mfxvideo.h>
// After the structures it extends.
#include <mfx/mfxjpeg.h>

// The Media SDK's sessions, decoders, plug-ins and adapter queries, reached through one table of
// calls. The default table is the libmfx dispatcher of the system; tests install another (an
// emulated session) through the seam below. The structures are the dispatcher's own.
namespace NmPlatform
{
struct SmMediaSdkCalls
{
    mfxStatus (*InitEx)(mfxInitParam parameters, mfxSession* session);
    mfxStatus (*Close)(mfxSession session);
    mfxStatus (*QueryVersion)(mfxSession session, mfxVersion* version);
    mfxStatus (*QueryIMPL)(mfxSession session, mfxIMPL* implementation);
    mfxStatus (*SetFrameAllocator)(mfxSession session, mfxFrameAllocator* allocator);
    mfxStatus (*SetHandle)(mfxSession session, mfxHandleType type, mfxHDL handle);
    mfxStatus (*SyncOperation)(mfxSession session, mfxSyncPoint point, mfxU32 waitMilliseconds);

    mfxStatus (*DecodeHeader)(mfxSession session, mfxBitstream* bitstream, mfxVideoParam* parameters);
    mfxStatus (*DecodeQuery)(mfxSession session, mfxVideoParam* in, mfxVideoParam* out);
    mfxStatus (*DecodeQueryIOSurf)(mfxSession session, mfxVideoParam* parameters, mfxFrameAllocRequest* request);
    mfxStatus (*DecodeInit)(mfxSession session, mfxVideoParam* parameters);
    mfxStatus (*DecodeReset)(mfxSession session, mfxVideoParam* parameters);
    mfxStatus (*DecodeClose)(mfxSession session);
    mfxStatus (*DecodeFrameAsync)(mfxSession session, mfxBitstream* bitstream, mfxFrameSurface1* work,
                                  mfxFrameSurface1** output, mfxSyncPoint* point);

    mfxStatus (*UserLoad)(mfxSession session, const mfxPluginUID* plugin, mfxU32 version);
    mfxStatus (*UserUnLoad)(mfxSession session, const mfxPluginUID* plugin);

    mfxStatus (*QueryAdaptersNumber)(mfxU32* count);
    mfxStatus (*QueryAdapters)(mfxComponentInfo* conditions, mfxAdaptersInfo* adapters);

    // The audio implementation (MFX_IMPL_AUDIO | MFX_IMPL_SOFTWARE): MFXInit, MFXClose,
    // MFXAudioCORE_SyncOperation and the MFXAudioDECODE_ and MFXAudioENCODE_ calls.
    mfxStatus (*AudioInit)(mfxIMPL implementation, mfxVersion* version, mfxSession* session);
    mfxStatus (*AudioClose)(mfxSession session);
    mfxStatus (*AudioSyncOperation)(mfxSession session, mfxSyncPoint point, mfxU32 waitMilliseconds);
    mfxStatus (*AudioDecodeHeader)(mfxSession session, mfxBitstream* bitstream, mfxAudioParam* parameters);
    mfxStatus (*AudioDecodeQuery)(mfxSession session, mfxAudioParam* in, mfxAudioParam* out);
    mfxStatus (*AudioDecodeQueryIOSize)(mfxSession session, mfxAudioParam* parameters, mfxAudioAllocRequest* request);
    mfxStatus (*AudioDecodeInit)(mfxSession session, mfxAudioParam* parameters);
    mfxStatus (*AudioDecodeReset)(mfxSession session, mfxAudioParam* parameters);
    mfxStatus (*AudioDecodeFrameAsync)(mfxSession session, mfxBitstream* bitstream, mfxAudioFrame* frame,
                                       mfxSyncPoint* point);
    mfxStatus (*AudioEncodeQueryIOSize)(mfxSession session, mfxAudioParam* parameters, mfxAudioAllocRequest* request);
    mfxStatus (*AudioEncodeInit)(mfxSession session, mfxAudioParam* parameters);
    mfxStatus (*AudioEncodeClose)(mfxSession session);
    mfxStatus (*AudioEncodeFrameAsync)(mfxSession session, mfxAudioFrame* frame, mfxBitstream* bitstream,
                                       mfxSyncPoint* point);
};

// The table in use: the injected one, else the dispatcher's.
const SmMediaSdkCalls& MediaSdkCalls();

// The system's dispatcher. It has no adapter query: it answers that there are no adapters. It
// has no audio library either: the audio calls are ours (MediaSdkAudio.h).
const SmMediaSdkCalls& DispatcherMediaSdkCalls();

class CmMediaSdkSeam
{
public:
    // The table is copied; it stays in use until Clear.
    static void Inject(const SmMediaSdkCalls& calls);
    static void Clear();
};
} // namespace NmPlatform
