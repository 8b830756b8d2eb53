#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDx.h"
#include "Platform/Cuda/Nvdec.h"

#include <map>

namespace NmMediaProcessing
{
// An NVIDIA GPU, decoding with NVDEC: JPEG, H.264, H.265 and AV1 within the sizes NVDEC reported
// for them when the adapter was made. A GPU without its NVIDIA device, or one not ready then,
// decodes nothing for the adapter's lifetime. Starts the process's GPU utilisation retriever.
class CmVideoAdapterNativeNvidia : public CmVideoAdapterDx
{
public:
    CmVideoAdapterNativeNvidia(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                               uint32_t fullyLoadedThreshold, uint32_t overloadedThreshold);

    vendor_t GetVendor() const override { return nvidia; }
    SmAdapterLoad GetLoad() const override;
    bool CanDecode(const SmStreamCodecInfo& info) const override;
    // `favourRenderAdapter` decodes into a new device of this adapter, else into its shared one.
    // The integrity error code 2 for a codec without capability or without the NVIDIA device.
    std::shared_ptr<ImVideoDecoder> GetDecoder(uint32_t codec, bool favourRenderAdapter,
                                               std::shared_ptr<ImVideoAdapter> surfaceAdapter) override;
    // NVIDIA decoding surfaces on the shared device.
    std::shared_ptr<CmDxSurfacePool> CreateSurfacePoolOnSharedDevice(bool imageSurfaces) override;

    // NVIDIA decoding surfaces on `device`, shared with CUDA unless `imageSurfaces`.
    static std::shared_ptr<CmDxSurfacePool> CreateDecodingSurfacePool(
        bool imageSurfaces, std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device);

    const std::string& GetNvidiaDeviceName() const { return m_deviceName; }

private:
    void ProbeCapabilities();

    std::string m_deviceName; // the NVIDIA device's PCI bus id; empty without one
    std::map<int32_t, NmPlatform::CUVIDDECODECAPS> m_capabilities;
};
} // namespace NmMediaProcessing
