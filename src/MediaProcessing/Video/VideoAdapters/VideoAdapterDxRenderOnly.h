#pragma once

#include "MediaProcessing/Video/VideoAdapters/DxCoreAdapterInfo.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDx.h"

namespace NmMediaProcessing
{
// A GPU the system renders on but never decodes with (AMD and every vendor without a decoder
// here). Both thresholds are 0, so every load is overloaded and the balancer places nothing on it.
class CmVideoAdapterDxRenderOnly : public CmVideoAdapterDx
{
public:
    // The DXCore records are not used.
    CmVideoAdapterDxRenderOnly(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                               const std::vector<SmDxCoreAdapterInfo>& dxCoreAdapters);

    SmAdapterLoad GetLoad() const override { return {}; }
    bool CanDecode(const SmStreamCodecInfo&) const override { return false; }
    // Always throws the integrity error code 0.
    std::shared_ptr<ImVideoDecoder> GetDecoder(uint32_t codec, bool favourRenderAdapter,
                                               std::shared_ptr<ImVideoAdapter> surfaceAdapter) override;
};
} // namespace NmMediaProcessing
