#include "Platform/MediaSdk/MediaSdk.h"

#include "Platform/MediaSdk/MediaSdkAudio.h"

#include <mfx/mfxvideo.h>

#include <atomic>

namespace NmPlatform
{
namespace
{
mfxStatus NoAdapters(mfxU32* count)
{
    if (count == nullptr)
        return MFX_ERR_NULL_PTR;
    *count = 0;
    return MFX_ERR_NONE;
}

mfxStatus NoAdapterList(mfxComponentInfo*, mfxAdaptersInfo* adapters)
{
    if (adapters == nullptr)
        return MFX_ERR_NULL_PTR;
    adapters->NumActual = 0;
    return MFX_ERR_NOT_FOUND;
}

SmMediaSdkCalls DispatcherTable()
{
    // Filled by position, so the order must follow the members of SmMediaSdkCalls; the audio
    // members after the last entry stay null until FillAudioCalls sets them.
    SmMediaSdkCalls calls = {
        MFXInitEx,
        MFXClose,
        MFXQueryVersion,
        MFXQueryIMPL,
        MFXVideoCORE_SetFrameAllocator,
        MFXVideoCORE_SetHandle,
        MFXVideoCORE_SyncOperation,
        MFXVideoDECODE_DecodeHeader,
        MFXVideoDECODE_Query,
        MFXVideoDECODE_QueryIOSurf,
        MFXVideoDECODE_Init,
        MFXVideoDECODE_Reset,
        MFXVideoDECODE_Close,
        MFXVideoDECODE_DecodeFrameAsync,
        MFXVideoUSER_Load,
        MFXVideoUSER_UnLoad,
        NoAdapters,
        NoAdapterList,
    };
    FillAudioCalls(calls);
    return calls;
}

const SmMediaSdkCalls g_dispatcher = DispatcherTable();

// The injected table is written only while no Media SDK object is alive (a test's set-up and
// tear-down), so a plain copy behind an atomic switch is enough.
SmMediaSdkCalls g_injected{};
std::atomic<bool> g_isInjected{false};
} // namespace

const SmMediaSdkCalls& DispatcherMediaSdkCalls()
{
    return g_dispatcher;
}

const SmMediaSdkCalls& MediaSdkCalls()
{
    return g_isInjected.load(std::memory_order_acquire) ? g_injected : g_dispatcher;
}

void CmMediaSdkSeam::Inject(const SmMediaSdkCalls& calls)
{
    // Switched off before the copy, so that a lookup made meanwhile gets the dispatcher's table
    // and not a half-written one.
    g_isInjected.store(false, std::memory_order_release);
    g_injected = calls;
    g_isInjected.store(true, std::memory_order_release);
}

void CmMediaSdkSeam::Clear()
{
    g_isInjected.store(false, std::memory_order_release);
}
} // namespace NmPlatform
