#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// What kind of surface a pool makes, and on which device entry. Factories hold no state beyond
// their device entry and may be called from any thread.
class ImDxSurfaceFactory
{
public:
    virtual ~ImDxSurfaceFactory() = default;

    // A new surface that the caller owns.
    virtual CmDxSurface* CreateSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                                       uint32_t kind) = 0;
    virtual std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> DeviceInfo() = 0;
};

// Plain surfaces with their texture on the factory's device entry.
class CmDxSurfaceFactory : public ImDxSurfaceFactory
{
public:
    explicit CmDxSurfaceFactory(std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device)
        : m_device(std::move(device))
    {
    }

    CmDxSurface* CreateSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                               uint32_t kind) override
    {
        return new CmDxSurface(width, height, dxgiFormat, subColorFormat, m_device, kind);
    }
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> DeviceInfo() override { return m_device; }

protected:
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
};
} // namespace NmMediaProcessing
