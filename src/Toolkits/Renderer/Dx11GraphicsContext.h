#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/HardwareInformation/DX9DeviceInfo.h"
#include "Toolkits/Renderer/GraphicsContext.h"

#include <map>
#include <memory>

namespace NmToolkit
{
// The graphics context on the adapter with the most displays: a Direct3D 11 device lending the
// back buffers (B8G8R8A8 surfaces of a pool) and a Direct3D 9Ex device on the adapter of its
// first output, through which the caller presents them and the renderer waits for vertical
// blanks. No lock: the composite renderer's thread alone uses it.
class CmDx11GraphicsContext : public ImGraphicsContext
{
public:
    static constexpr uint32_t Attempts = 11;
    static constexpr uint32_t RetryMilliseconds = 1000;

    // Tries up to Attempts times, a second apart, enumerating the adapters anew before each
    // retry; then throws the last device error as NmError::CmError. The extent is not used.
    explicit CmDx11GraphicsContext(const NmCommon::CmExtent<int32_t>& extent);
    ~CmDx11GraphicsContext() override;
    CmDx11GraphicsContext(const CmDx11GraphicsContext&) = delete;
    CmDx11GraphicsContext& operator=(const CmDx11GraphicsContext&) = delete;

    void ReleaseBackBuffers() override;
    NmCommon::CmExtent<int32_t> GetBackBufferExtent(uint32_t id) override;
    uint32_t CreateBackBuffer(const NmCommon::CmExtent<int32_t>& extent) override;
    void MapBackBuffer(uint32_t id) override;
    void UnmapBackBuffer(uint32_t id) override;
    std::shared_ptr<NmMediaProcessing::CmDxSurface> GetBackBufferSurface(uint32_t id) override;
    SmMappedBackBuffer GetMappedBackBuffer(uint32_t id) override;
    IDirect3DSurface9* GetD3D9Surface(uint32_t id) override;
    SmRenderRect DrawSurface(const std::shared_ptr<NmMediaProcessing::CmDxSurface>& source,
                             const SmRenderRect& rectangle, uint32_t id) override;
    void WaitForVBlank() override;
    void ClearRect(const SmRenderRect& rectangle, uint32_t id) override;
    bool HasBackBuffer(uint32_t id) override;
    void FlushBackBuffer(uint32_t id) override;
    void AddRefInterface(IUnknown* object) override;
    void ReleaseInterface(IUnknown* object) override;

private:
    struct SmBackBuffer
    {
        NmCommon::CmExtent<int32_t> extent;
        int32_t mapCount = 0;
        std::shared_ptr<NmMediaProcessing::CmDxSurface> surface;
        uint8_t* mappedData = nullptr;
        uint32_t rowPitch = 0;
    };

    void CreateDevices();
    // Clears to opaque black; nothing when no view can be made on the buffer's texture.
    static void Clear(const SmBackBuffer& buffer, const SmRenderRect& rectangle);
    void UnmapMappedBackBuffers();

    std::shared_ptr<NmHardwareInformation::SmDX9DeviceInfo> m_d3d9Device;
    std::shared_ptr<NmMediaProcessing::CmDxSurfacePool> m_surfacePool;
    std::map<uint32_t, SmBackBuffer> m_backBuffers;
    uint32_t m_nextId = 0;
};
} // namespace NmToolkit
