#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaInitialization.h"
#include "Platform/Cuda/Cuda.h"
#include "Platform/Cuda/CudaRuntime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmMediaProcessing
{
// A Direct3D 11 surface with a block of pitched CUDA device memory of the same picture, which
// CUDA work writes and FlushToDx moves into the texture: GPU to GPU through interop, or through
// a CPU mapping on adapters known to fail interop registration (the first failure on an adapter
// shows the registration notice, throws, and makes every later surface on it skip interop). It
// must be built with its device's CUDA context current, and it binds that context itself when
// it is destroyed, on whatever thread. One caller uses a surface at a time. Failures throw
// NmError::CmSystemError (allocation, registration) or NmError::CmError.
class CmNvidiaDxSurface : public CmDxSurface
{
public:
    CmNvidiaDxSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                      std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device, uint32_t kind,
                      bool interopRequested);
    ~CmNvidiaDxSurface() override;

    bool CanReleaseInBackground() const override { return false; }
    bool IsUsableWithoutTransformation() const override { return false; }
    virtual NmPlatform::CUdeviceptr CudaDevicePointer() const { return m_devicePointer; }
    virtual size_t CudaPitch() const { return m_pitch; }

    // Throws "'<runtime text>' while attempting <operation>" when the runtime has a last error.
    static void CheckCudaResult(const std::string& operation);
    // Maps the texture for interop on `stream`; a second call before the unmap does nothing.
    void MapCudaArray(NmPlatform::cudaStream_t stream);
    void UnmapCudaArray(NmPlatform::cudaStream_t stream);
    // The device memory into the texture; with interop the texture must be mapped.
    void FlushToDx();
    bool IsInteropDisabled() const { return m_interopDisabled; }

    // 87 (BGRA) gives 0, 103 (NV12) 1, 61 (R8) 2; others throw "Unrecognized color format.".
    static uint32_t NvidiaFormatFromDXGIFormat(uint32_t dxgiFormat);
    // Whether registrations failed on the adapter; the set only grows.
    static bool IsAdapterInteropDisabled(const NmPlatform::LUID& luid);

private:
    struct SmLayout
    {
        size_t rowBytes;
        size_t rows;
    };
    SmLayout Layout(uint64_t height) const;
    // Both fail with errors located at the constructor, `place`.
    void Allocate(const SmLayout& layout, const NmError::SmSourcePlace& place);
    void Register(const NmError::SmSourcePlace& place);
    void Release();

    NmPlatform::cudaGraphicsResource_t m_graphicsResource = nullptr;
    NmPlatform::cudaArray_t m_mappedArray = nullptr;
    NmPlatform::CUdeviceptr m_devicePointer = 0;
    size_t m_pitch = 0;
    bool m_interopDisabled = false;
    bool m_interopRequested = false;
    // The device's context, current at construction; the destructor frees in it.
    NmPlatform::CUcontext m_context = nullptr;
};

// The probe with which the NVIDIA register tries interop once on each GPU's adapter at start-up:
// a 32 x 32 R8 surface; null when the registration failed and the CPU fallback took over.
NmHardwareInformation::FnNvidiaProbeSurface NvidiaProbeSurface();
// Gives the process's NVIDIA register that probe; called when the library loads.
void RegisterNvidiaProbeSurface();
} // namespace NmMediaProcessing
