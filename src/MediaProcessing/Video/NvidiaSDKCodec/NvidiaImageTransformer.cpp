/*
 * Scales NV12 pictures in device memory and converts them to BGRA or grayscale. CreateNPPContext
 * turns a stream into the context that a transformer is built with, and the NPP resize uses that
 * context on each call; the static operations take their stream as an argument. Where the planes
 * are handled separately, luma goes first and chroma is found at pitch * height. Failures are
 * reported differently: an empty optional or false around NPP, a status from the kernels, an
 * exception from the luma copy.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaImageTransformer.h"

#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/CudaKernels.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
using namespace NmPlatform;
using NmHardwareInformation::CudaDriverErrorText;
using NmHardwareInformation::CudaRuntimeErrorText;

namespace
{
// Writes the runtime text of a failed query; true when it failed.
bool Failed(cudaError_t status, const char* message)
{
    if (status == cudaSuccess)
        return false;
    // The runtime's text comes before the message, as in "Error: 999 unknown error ###
    // cudaStreamGetFlags() failed".
    OutputDebugStringA(CudaRuntimeErrorText(status, message).c_str());
    return true;
}

int32_t Half(int32_t side)
{
    // Rounds down: 135 gives 67.
    return side / 2;
}
} // namespace

std::optional<NppStreamContext> CmNvidiaImageTransformer::CreateNPPContext(cudaStream_t stream)
{
    if (stream == nullptr)
    {
        OutputDebugStringA("### The given Cuda device for CreateNPPContext() is nullptr!");
        return std::nullopt;
    }
    NppStreamContext context;
    context.hStream = stream;
    // The device id has to be read first because the attribute queries use it. The chain stops at
    // the first failure, so a single line is written and later queries are not made.
    if (Failed(cudaGetDevice(&context.nCudaDeviceId), "### Could not get current Cuda device!") ||
        Failed(cudaDeviceGetAttribute(&context.nCudaDevAttrComputeCapabilityMajor, cudaDevAttrComputeCapabilityMajor,
                                      context.nCudaDeviceId),
               "### cudaDeviceGetAttribute() failed for 'cudaDevAttrComputeCapabilityMajor'") ||
        Failed(cudaDeviceGetAttribute(&context.nCudaDevAttrComputeCapabilityMinor, cudaDevAttrComputeCapabilityMinor,
                                      context.nCudaDeviceId),
               "### cudaDeviceGetAttribute() failed for 'cudaDevAttrComputeCapabilityMinor'") ||
        Failed(cudaStreamGetFlags(stream, &context.nStreamFlags), "### cudaStreamGetFlags() failed"))
        return std::nullopt;
    // The remaining limits come from the device's property record, not from attribute queries.
    cudaDeviceProp properties;
    if (Failed(cudaGetDeviceProperties_v2(&properties, context.nCudaDeviceId), "### cudaGetDeviceProperties() failed"))
        return std::nullopt;
    context.nMultiProcessorCount = properties.multiProcessorCount;
    context.nMaxThreadsPerMultiProcessor = properties.maxThreadsPerMultiProcessor;
    context.nMaxThreadsPerBlock = properties.maxThreadsPerBlock;
    context.nSharedMemPerBlock = properties.sharedMemPerBlock;
    return context;
}

bool CmNvidiaImageTransformer::ResizeNV12Surface(const CmNvidiaSurface& source,
                                                 const std::shared_ptr<CmNvidiaDxSurface>& destination)
{
    // Checked before the first NPP call, so a refused resize leaves the destination untouched.
    if (source.DevicePointer() == 0 || destination == nullptr || destination->CudaDevicePointer() == 0)
        return false;
    const auto width = static_cast<int32_t>(source.Width());
    const auto height = static_cast<int32_t>(source.Height());
    // NPP takes sides and row steps as signed integers, and the steps count bytes.
    const auto step = static_cast<int32_t>(source.Pitch());
    const SmDxSurfaceSize size = destination->Size();
    const auto toWidth = static_cast<int32_t>(size.m_width);
    const auto toHeight = static_cast<int32_t>(size.m_height);
    const auto toStep = static_cast<int32_t>(destination->CudaPitch());
    const CUdeviceptr from = source.DevicePointer();
    const CUdeviceptr to = destination->CudaDevicePointer();
    // Super sampling averages the source pixels that fall under a target pixel, which suits
    // shrinking. When luma fails, the chroma resize is not attempted.
    if (nppiResize_8u_C1R_Ctx(reinterpret_cast<const uint8_t*>(from), step, {width, height}, {0, 0, width, height},
                              reinterpret_cast<uint8_t*>(to), toStep, {toWidth, toHeight}, {0, 0, toWidth, toHeight},
                              NPPI_INTER_SUPER, m_context) != NPP_SUCCESS)
        return false;
    // Each U,V pair moves as one 16-bit value, so nearest neighbour keeps pairs together.
    const NppiSize chroma{Half(width), Half(height)};
    // Sizes are counted in pairs here: a 1280x720 target has 640x360 of them.
    const NppiSize toChroma{Half(toWidth), Half(toHeight)};
    // Each side finds its chroma with its own pitch and height. The steps remain the byte pitches
    // used for luma, although the elements are now 16 bits wide.
    return nppiResize_16u_C1R_Ctx(reinterpret_cast<const uint16_t*>(from + source.Pitch() * source.Height()), step,
                                  chroma, {0, 0, chroma.width, chroma.height},
                                  reinterpret_cast<uint16_t*>(to + destination->CudaPitch() * size.m_height), toStep,
                                  toChroma, {0, 0, toChroma.width, toChroma.height}, NPPI_INTER_NN,
                                  m_context) == NPP_SUCCESS;
}

cudaError_t CmNvidiaImageTransformer::ScaleNV12Surface(cudaStream_t stream, const CmNvidiaSurface& source,
                                                       CmNvidiaDxSurface& destination)
{
    // cudaSuccess is 0, so a nonzero status ends the scaling before the chroma kernel is launched.
    if (const cudaError_t status = LaunchScaleYPlane(stream, source, destination))
        return status;
    return LaunchScaleUVPlane(stream, source, destination);
}

cudaError_t CmNvidiaImageTransformer::ConvertNV12SurfaceToBGRA(cudaStream_t stream, CmNvidiaDxSurface& source,
                                                               CmNvidiaDxSurface& destination)
{
    // Tested before anything is launched: a 16x8 source with a 16x10 destination is refused and
    // the destination keeps its content.
    if (source.Size() != destination.Size())
        return cudaErrorInvalidValue;
    return ConvertNV12ToBGRA(stream, source, destination);
}

// The luma plane of NV12 already is the grayscale picture, so a plain copy does the conversion.
// The extent comes from the source and sizes are not compared: the destination must be at least as
// large, and what lies beyond the source's extent stays as it was.
cudaError_t CmNvidiaImageTransformer::ConvertNV12SurfaceToGrayscale(cudaStream_t stream, CmNvidiaDxSurface& source,
                                                                    CmNvidiaDxSurface& destination)
{
    CUDA_MEMCPY2D copy;
    copy.srcMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.srcDevice = source.CudaDevicePointer();
    copy.srcPitch = source.CudaPitch();
    copy.dstMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.dstDevice = destination.CudaDevicePointer();
    copy.dstPitch = destination.CudaPitch();
    copy.WidthInBytes = source.Size().m_width;
    copy.Height = source.Size().m_height;
    // Unlike the other operations this one throws on failure, so the status it returns is
    // cudaSuccess.
    if (const CUresult status = cuMemcpy2DAsync_v2(&copy, stream))
        throw NmError::CmIntegrityError(
            QM_LOCATION,
            CudaDriverErrorText(status, "Error copying image data (y-plane) from device memory to host memory!"), 2);
    return cudaSuccess;
}
} // namespace NmMediaProcessing
