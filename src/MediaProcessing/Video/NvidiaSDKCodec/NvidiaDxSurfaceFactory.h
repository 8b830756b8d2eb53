/*
 * Creates NVIDIA surfaces that share one device entry and one interop setting, both fixed when the
 * factory is built.
 */
#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// Surfaces with device memory for the NVIDIA decoders' pools, on the factory's device entry.
class CmNvidiaDxSurfaceFactory : public CmDxSurfaceFactory
{
public:
    CmNvidiaDxSurfaceFactory(std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device, bool interopRequested)
        : CmDxSurfaceFactory(std::move(device))
        , m_interopRequested(interopRequested)
    {
    }

    // The caller owns the returned object. The device's CUDA context must be current during the
    // call, as the surface's constructor records it.
    CmDxSurface* CreateSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                               uint32_t kind) override
    {
        return new CmNvidiaDxSurface(width, height, dxgiFormat, subColorFormat, m_device, kind,
                                     m_interopRequested != 0);
    }

private:
    // Holds 0 or 1, converted from the constructor's bool.
    uint64_t m_interopRequested;
};

} // namespace NmMediaProcessing
