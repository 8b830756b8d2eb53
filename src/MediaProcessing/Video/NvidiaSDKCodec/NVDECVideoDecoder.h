#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKVideoDecoder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmMediaProcessing
{
// The video decoder of NVIDIA GPUs: forwards decoding to a CmNvidiaSDKVideoDecoder, made on the
// first decode call and made again after a settings change that requires it. A failed creation
// is written to the debugger output and fails the call; the next call tries again. Counts itself
// in the adapter's decoders while it lives. One caller thread at a time.
class CmNvdecVideoDecoder : public ImVideoDecoder
{
public:
    // `codecKind`: 0 H.264, 1 H.265, 2 JPEG, 3 AV1. A null pool: "Decoder must receive a valid
    // SurfacePool" (integrity error, code 2).
    CmNvdecVideoDecoder(const std::string& deviceId, uint8_t codecKind, std::shared_ptr<CmDxSurfacePool> pool,
                        std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting);
    ~CmNvdecVideoDecoder() override;
    CmNvdecVideoDecoder(const CmNvdecVideoDecoder&) = delete;
    CmNvdecVideoDecoder& operator=(const CmNvdecVideoDecoder&) = delete;

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override;
    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                SmVideoDecodingResult& result) override;
    void Reset() override;
    const SmVideoDecoderSettings& GetSettings() override { return m_settings; }
    void SetSettings(const SmVideoDecoderSettings& settings) override;
    bool IsNvidiaDecoder() override { return true; }
    bool CanDecodeToImage() override { return false; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) override;
    // A new SDK decoder in place of the old one; returns NVDEC's codec number.
    virtual uint32_t CreateDecoder();

    // The SDK decoder now, for the owner's checks; null before the first decode.
    const CmNvidiaSDKVideoDecoder* SdkDecoder() const { return m_sdkDecoder.get(); }

private:
    bool EnsureDecoder();

    std::shared_ptr<ImVideoAdapterDecoderReportingInterface> m_reporting;
    std::shared_ptr<CmDxSurfacePool> m_pool;
    uint8_t m_codecKind;
    std::unique_ptr<CmNvidiaSDKVideoDecoder> m_sdkDecoder;
    SmVideoDecoderSettings m_settings;
    bool m_recreationNeeded = false;
    std::string m_deviceId;
};
} // namespace NmMediaProcessing
