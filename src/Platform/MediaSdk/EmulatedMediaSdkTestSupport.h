#pragma once

#include "Platform/MediaSdk/MediaSdk.h"
#include "Platform/Seam/SeamScope.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// An emulated Media SDK for tests, installed as the call table: an adapter list, and sessions
// whose decoders run on libavcodec ("AVC ", "HEVC", "JPEG", "AV1 "). A decoder reads the picture
// size from the stream's first header, asks its frames of the registered allocator (video memory)
// or decodes into the caller's system-memory frames, consumes the bitstream's bytes, writes each
// picture as NV12 into its work surface in display order with the bitstream's TimeStamp, and
// keeps the surface locked until SyncOperation completes it. Statuses and partial consumption
// are scripted; calls of interest are recorded. One test thread at a time.
namespace NmPlatform::NmMediaSdkTest
{
struct SmEmulatedMediaSdk
{
    // Scripted by the test.
    std::vector<mfxAdapterInfo> m_adapters;
    mfxStatus m_adapterQueryStatus = MFX_ERR_NONE;
    mfxStatus m_initStatus = MFX_ERR_NONE;
    std::string m_initThrows; // not empty: InitEx throws std::invalid_argument with this text
    mfxStatus m_queryVersionStatus = MFX_ERR_NONE;
    mfxStatus m_queryImplStatus = MFX_ERR_NONE;
    mfxStatus m_setHandleStatus = MFX_ERR_NONE;
    mfxStatus m_loadStatus = MFX_ERR_NONE;
    mfxStatus m_unloadStatus = MFX_ERR_NONE;
    mfxStatus m_queryStatus = MFX_ERR_NONE;
    mfxStatus m_decoderInitStatus = MFX_ERR_NONE;
    mfxU16 m_surfaceCount = 8; // QueryIOSurf's suggestion
    // Answered by the next DecodeFrameAsync calls, one each, before anything is consumed.
    std::deque<mfxStatus> m_decodeScript;
    // The next call with data consumes only this many bytes and asks for more (0: everything).
    uint32_t m_consumeAtMost = 0;
    // The next call with data consumes it all and makes no picture of it, as for a damaged unit.
    bool m_discardNext = false;
    // Answered by the next SyncOperation calls before a sync point completes; an
    // MFX_WRN_IN_EXECUTION sleeps the wait's milliseconds on the clock in use.
    std::deque<mfxStatus> m_syncScript;
    bool m_syncNeverCompletes = false; // every SyncOperation sleeps its wait and answers IN_EXECUTION

    // Recorded.
    std::vector<mfxInitParam> m_inits;
    std::vector<std::array<mfxU8, 16>> m_loadedPlugins;
    std::vector<std::array<mfxU8, 16>> m_unloadedPlugins;
    std::vector<std::pair<mfxHandleType, mfxHDL>> m_handles;
    std::vector<mfxVideoParam> m_decoderInits;
    uint32_t m_decodeCalls = 0;
    uint32_t m_syncCalls = 0;
    uint32_t m_resets = 0;
    uint32_t m_openSessions = 0;
};

class CmEmulatedMediaSdk
{
public:
    // The state of the emulation in use (fresh after each Inject).
    static SmEmulatedMediaSdk& State();
    static void Inject();
    static void Clear();
    static std::array<mfxU8, 16> PluginId(const mfxPluginUID& id);
};

using CmEmulatedMediaSdkScope = CmSeamScope<CmEmulatedMediaSdk, EmSeamStart::Inject>;

// An adapter entry of the emulated list.
inline mfxAdapterInfo Adapter(mfxU16 deviceId, mfxU32 number)
{
    mfxAdapterInfo adapter{};
    adapter.Platform.DeviceId = deviceId;
    adapter.Number = number;
    return adapter;
}
} // namespace NmPlatform::NmMediaSdkTest
