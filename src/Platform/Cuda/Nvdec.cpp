#include "Platform/Cuda/Nvdec.h"

#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Cuda/CudaState.h"

namespace NmPlatform
{
using namespace NmCudaDetail;

struct SmNvdecDecoder
{
    CUVIDDECODECREATEINFO info;
    CUdevice device = 0;
};

CUresult cuvidCreateDecoder(CUvideodecoder* decoder, CUVIDDECODECREATEINFO* info)
{
    const CUcontext context = CurrentContext();
    if (context == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidCreateDecoder))
        return fault;
    if (decoder == nullptr || info == nullptr || info->ulWidth == 0 || info->ulHeight == 0 ||
        info->ulNumDecodeSurfaces == 0 || info->ulNumDecodeSurfaces > NvdecMostDecodeSurfaces ||
        info->ulNumOutputSurfaces == 0)
        return CUDA_ERROR_INVALID_VALUE;
    *decoder = new SmNvdecDecoder{*info, context->device};
    CountDecoder(1);
    return CUDA_SUCCESS;
}

CUresult cuvidDestroyDecoder(CUvideodecoder decoder)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidDestroyDecoder))
        return fault;
    if (decoder == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    delete decoder;
    CountDecoder(-1);
    return CUDA_SUCCESS;
}
} // namespace NmPlatform
