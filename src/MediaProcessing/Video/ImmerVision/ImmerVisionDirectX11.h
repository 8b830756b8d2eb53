#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVision.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"
#include "Platform/Direct3D11/D3DCompiler.h"

#include <memory>
#include <vector>

namespace NmMediaProcessing
{
// Dewarps a panoramic surface on the GPU: the library gives a triangle mesh of the current view
// (output positions with the input texture coordinates to sample there), which is drawn from the
// input surface into a new BGRA surface of the output size. The input is read back to the CPU only
// when its size changes, since the library needs its description; the mesh is fetched again only
// after a set-up or position change. One thread uses an object; the device entry's context is used
// without the adapter lock.
class CmImmerVisionDirectX11 : public CmImmerVision
{
public:
    // The mesh's capacity.
    static constexpr int MaximumVertices = 100000;

    CmImmerVisionDirectX11();
    ~CmImmerVisionDirectX11() override;

    // A new device entry gets a new pool and new Direct3D objects; the view settings stay.
    void SetDx11Device(std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device);
    // Shaders, input layout, vertex buffer and sampler on the device entry: NmError::CmError.
    void InitializeDX();
    void InitializeTransform(std::shared_ptr<CmDxSurface>& surface);
    // Replaces the surface by the drawn one; when no view of the surfaces can be made, the surface
    // stays as it was.
    void Render(std::shared_ptr<CmDxSurface>& surface);
    // Replaces the surface by its dewarped view, flushed.
    void Transform(std::shared_ptr<CmDxSurface>& surface);

private:
    IMV_CameraFlatSurfaceInterface& FlatCamera();

    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    std::shared_ptr<CmDxSurfacePool> m_pool;
    NmPlatform::CmComPtr<ID3D11PixelShader> m_pixelShader;
    NmPlatform::CmComPtr<ID3D11VertexShader> m_vertexShader;
    NmPlatform::CmComPtr<ID3DBlob> m_vertexShaderCode;
    NmPlatform::CmComPtr<ID3D11InputLayout> m_inputLayout;
    NmPlatform::CmComPtr<ID3D11Buffer> m_vertexBuffer;
    std::vector<float> m_vertices; // x, y in clip space, u, v
    int m_vertexCount = 0;
    CmImage m_workImage;
};
} // namespace NmMediaProcessing
