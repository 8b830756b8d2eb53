#pragma once

#include "MediaProcessing/Video/VideoAdapters/DxCoreAdapterInfo.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDx.h"

#include <vector>

namespace NmMediaProcessing
{
// An Intel GPU, decoding H.264 and H.265 with the Media SDK, or with FFmpeg's Quick Sync or
// Direct3D 11 decoders as "useFFmpegForHardwareIntel" says (1 D3D11, 2 Quick Sync, else the
// Media SDK; read once per adapter object). Integrated when DXCore says so. Starts the process's
// GPU utilisation retriever.
class CmVideoAdapterNativeIntel : public CmVideoAdapterDx
{
public:
    enum decoder_mode_t : uint32_t
    {
        media_sdk = 0,
        ffmpeg_qsv = 1,
        ffmpeg_d3d11 = 2,
    };

    CmVideoAdapterNativeIntel(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                              const std::vector<SmDxCoreAdapterInfo>& dxCoreAdapters, uint32_t fullyLoadedThreshold,
                              uint32_t overloadedThreshold);

    vendor_t GetVendor() const override { return intel; }
    SmAdapterLoad GetLoad() const override;
    bool CanDecode(const SmStreamCodecInfo& info) const override;
    // `favourRenderAdapter` decodes into plain surfaces of a new device of this adapter, else
    // into the shared device. The integrity error code 2 for another codec, or in Media SDK mode
    // when no Media SDK implementation drives the adapter's device id.
    std::shared_ptr<ImVideoDecoder> GetDecoder(uint32_t codec, bool favourRenderAdapter,
                                               std::shared_ptr<ImVideoAdapter> surfaceAdapter) override;

    decoder_mode_t GetDecoderMode() const { return m_mode; }
    // "MediaSDK", "FFmpeg QSV", "FFmpeg D3D11" or "unknown".
    static const char* ModeName(uint32_t mode);

private:
    decoder_mode_t m_mode = media_sdk;
};
} // namespace NmMediaProcessing
