#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// What the passes of one bundle share: the device entry of the last input surface, the pool of
// that device the output surfaces come from, and the size and format of the next output. A new
// device entry gets a new pool and the pipeline state every pass relies on (viewport, topology,
// the point and linear samplers at slots 0 and 1). Used by one thread at a time.
class CmDxTransformationHelper
{
public:
    static constexpr uint32_t NotSet = 0xFFFFFFFF;

    CmDxTransformationHelper() = default;
    CmDxTransformationHelper(const CmDxTransformationHelper&) = delete;
    CmDxTransformationHelper& operator=(const CmDxTransformationHelper&) = delete;
    virtual ~CmDxTransformationHelper() = default;

    // No device entry yet: NmError::CmError "Dx11Device info is not set".
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> Dx11Device() const;
    NmPlatform::CmComPtr<ID3D11Device> Device() const;
    NmPlatform::CmComPtr<ID3D11DeviceContext1> Context() const;

    // Takes the surface's device entry; true when it is another than the one held (a new pool
    // and pipeline state were made), false when it is the same object.
    bool SetSurfacePool(const std::shared_ptr<CmDxSurface>& surface);
    void InitializeForRendering();

    void SetTargetFormat(uint32_t format) { m_targetFormat = format; }
    uint32_t TargetFormat() const { return m_targetFormat; }
    void SetTargetSize(uint32_t width, uint32_t height);
    uint32_t TargetWidth() const { return m_targetWidth; }
    uint32_t TargetHeight() const { return m_targetHeight; }
    void UpdateViewport();

    // Whether `surface` cannot take the next output: empty, or of another format, kind or size.
    bool NeedsNewSurface(const std::shared_ptr<CmDxSurface>& surface) const;
    // A render-target surface of the target size and format, from the pool when there is one.
    void CreateSurface(std::shared_ptr<CmDxSurface>& out);

    const std::shared_ptr<CmDxSurfacePool>& SurfacePool() const { return m_surfacePool; }

private:
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    std::shared_ptr<CmDxSurfacePool> m_surfacePool;
    uint32_t m_targetWidth = NotSet;
    uint32_t m_targetHeight = NotSet;
    uint32_t m_targetFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
};
} // namespace NmMediaProcessing
