#pragma once

#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSurface.h"
#include "Platform/Cuda/CudaRuntime.h"
#include "Platform/Cuda/Npp.h"

#include <memory>
#include <optional>

namespace NmMediaProcessing
{
// The GPU picture operations an NVIDIA decoder applies to its decoded NV12 pictures: scaling down
// with NPP or with the system's kernels, conversion to BGRA and extraction of the luma plane.
// Everything is queued on the decoder's stream with the device's context current; nothing waits
// for the GPU. One decoder thread uses a transformer.
class CmNvidiaImageTransformer
{
public:
    // The NPP context of `stream` on the calling thread's device; nothing (and a debugger line)
    // when the stream is null or a query fails.
    static std::optional<NmPlatform::NppStreamContext> CreateNPPContext(NmPlatform::cudaStream_t stream);

    explicit CmNvidiaImageTransformer(const NmPlatform::NppStreamContext& context)
        : m_context(context)
    {
    }

    // NPP scaling into the destination's size: luma by super-sampling, chroma pairs by nearest
    // neighbour. False without memory on either side or when NPP fails.
    bool ResizeNV12Surface(const CmNvidiaSurface& source, const std::shared_ptr<CmNvidiaDxSurface>& destination);
    // Scaling with the kernels; the first failing status.
    static NmPlatform::cudaError_t ScaleNV12Surface(NmPlatform::cudaStream_t stream, const CmNvidiaSurface& source,
                                                    CmNvidiaDxSurface& destination);
    // 1 for surfaces of different sizes, else the conversion's status.
    static NmPlatform::cudaError_t ConvertNV12SurfaceToBGRA(NmPlatform::cudaStream_t stream, CmNvidiaDxSurface& source,
                                                            CmNvidiaDxSurface& destination);
    // Copies the luma plane; a failed copy throws the integrity error, code 2.
    static NmPlatform::cudaError_t ConvertNV12SurfaceToGrayscale(NmPlatform::cudaStream_t stream,
                                                                 CmNvidiaDxSurface& source,
                                                                 CmNvidiaDxSurface& destination);

    const NmPlatform::NppStreamContext& Context() const { return m_context; }

private:
    NmPlatform::NppStreamContext m_context;
};
} // namespace NmMediaProcessing
