#pragma once

#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSurface.h"
#include "Platform/Cuda/CudaKernel.h"
#include "Platform/Cuda/CudaRuntime.h"

#include <cstdint>

// The system's own GPU code for NV12 pictures in device memory: scaling down through the texture
// unit's linear filtering, and conversions between NV12 and BGRA in three YCbCr conventions, a
// 2 x 2 block of pixels per thread so each chroma pair is read or written once. Pictures use the
// layouts of the NVIDIA surfaces. The launches run on the caller's stream with the device's
// context current.
namespace NmMediaProcessing
{
// The block size of every launch.
constexpr uint32_t CudaBlockSide = 16;

using NmPlatform::SmCudaThread;

// Scaling module. Parameters: texture, destination width and height, destination pitch and
// pointer; one thread per destination pixel (luma) or chroma pair.
void ScaleYPlaneKernel(const SmCudaThread& thread, NmPlatform::cudaTextureObject_t texture, uint32_t width,
                       uint32_t height, uint32_t pitch, uint8_t* destination);
void ScaleUVPlaneKernel(const SmCudaThread& thread, NmPlatform::cudaTextureObject_t texture, uint32_t width,
                        uint32_t height, uint32_t pitch, uint8_t* destination);

// Colour conversion module. Parameters: luma width and height, source pointer and pitch,
// destination pointer and pitch.
using FnConversionKernel = void(const SmCudaThread&, uint32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t);
FnConversionKernel ksColorConversion_NV12JFIFToBGRA;
FnConversionKernel ksColorConversion_NV12BT601ToBGRA;
FnConversionKernel ksColorConversion_NV12FullRangeToBGRA;
FnConversionKernel ksColorConversion_BGRAToNV12JFIF;
FnConversionKernel ksColorConversion_BGRAToNV12BT601;
FnConversionKernel ksColorConversion_BGRAToNV12FullRange;

// Registers both modules with the CUDA runtime while it lives; built when the library loads.
class CmCudaKernelModules
{
public:
    CmCudaKernelModules();
    ~CmCudaKernelModules();
    CmCudaKernelModules(const CmCudaKernelModules&) = delete;
    CmCudaKernelModules& operator=(const CmCudaKernelModules&) = delete;
};
const CmCudaKernelModules& CudaKernelModules();

// Scales the luma plane of `source` into the destination's size; 24 when the texture cannot be
// made, else the runtime's last error.
NmPlatform::cudaError_t LaunchScaleYPlane(NmPlatform::cudaStream_t stream, const CmNvidiaSurface& source,
                                          CmNvidiaDxSurface& destination);
// The same for the chroma pairs, into the destination's chroma rows.
NmPlatform::cudaError_t LaunchScaleUVPlane(NmPlatform::cudaStream_t stream, const CmNvidiaSurface& source,
                                           CmNvidiaDxSurface& destination);
// NV12 to BGRA by the source's sub-colour format (JFIF, BT.601, full range); 719 for any other.
NmPlatform::cudaError_t ConvertNV12ToBGRA(NmPlatform::cudaStream_t stream, CmNvidiaDxSurface& source,
                                          CmNvidiaDxSurface& destination);
} // namespace NmMediaProcessing
