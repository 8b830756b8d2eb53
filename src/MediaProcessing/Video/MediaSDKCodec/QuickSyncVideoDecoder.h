#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKVideoDecoder.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace NmMediaProcessing
{
// The video decoder of the Intel Media SDK path, Direct3D 11 surfaces only. It creates its Media
// SDK decoder at a key frame, and again at the next key frame after a real settings change
// (unless input is pending); a creation the SDK refuses is told on the debugger output and
// answered false, and the next key frame tries again. Low latency is never asked of the SDK.
class CmQuickSyncVideoDecoder : public ImVideoDecoder
{
public:
    // A null pool throws the integrity error code 2. Decoder type: see ImplementationOf.
    CmQuickSyncVideoDecoder(uint32_t decoderType, uint8_t decoderKind, std::shared_ptr<CmDxSurfacePool> pool,
                            std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting);
    ~CmQuickSyncVideoDecoder() override;
    CmQuickSyncVideoDecoder(const CmQuickSyncVideoDecoder&) = delete;
    CmQuickSyncVideoDecoder& operator=(const CmQuickSyncVideoDecoder&) = delete;

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override;
    bool Decode(const uint8_t*, uint64_t, SmFrameInfo, CmImage&, SmVideoDecodingResult&) override { return false; }
    void Reset() override;
    const SmVideoDecoderSettings& GetSettings() override { return m_settings; }
    void SetSettings(const SmVideoDecoderSettings& settings) override;
    bool IsNvidiaDecoder() override { return false; }
    bool CanDecodeToImage() override { return false; }
    // Without a Media SDK decoder the time is not kept.
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) override;

    // The Media SDK implementation that decoder type opens: 1 software, 2 and 4 to 7 hardware
    // over Direct3D 11, 3 any over Direct3D 11, anything else the SDK's choice.
    static mfxIMPL ImplementationOf(uint32_t decoderType);
    // The decoder type for the GPU of a DXGI device id, and whether an adapter of that id was
    // found with a known number.
    static std::pair<uint32_t, bool> GetDecoderTypeForDevice(uint32_t deviceId);

    bool HasMediaSDKDecoder() const { return static_cast<bool>(m_decoder); }

private:
    std::shared_ptr<ImVideoAdapterDecoderReportingInterface> m_reporting;
    std::shared_ptr<CmDxSurfacePool> m_pool;
    std::unique_ptr<CmMediaSDKVideoDecoder> m_decoder;
    SmVideoDecoderSettings m_settings;
    uint32_t m_decoderType;
    uint8_t m_decoderKind;
    bool m_settingsChanged = false;
    bool m_pending = false;
};
} // namespace NmMediaProcessing
