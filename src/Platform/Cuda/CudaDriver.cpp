#include "Platform/Cuda/Cuda.h"

#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Cuda/CudaState.h"

#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

namespace NmPlatform
{
using namespace NmCudaDetail;

namespace
{
// The machine's device count; with none there is no driver to talk to.
CUresult DeviceCount(size_t& count)
{
    count = CmCudaFaults::Machine().m_devices.size();
    return count == 0 ? CUDA_ERROR_NO_DEVICE : CUDA_SUCCESS;
}

CUresult Copy(const CUDA_MEMCPY2D& copy)
{
    if (copy.Height == 0 || copy.WidthInBytes == 0)
        return CUDA_SUCCESS;
    const auto source = [&]() -> const uint8_t*
    {
        const size_t offset = copy.srcY * copy.srcPitch + copy.srcXInBytes;
        if (copy.srcMemoryType == CU_MEMORYTYPE_HOST)
            return copy.srcHost == nullptr ? nullptr : static_cast<const uint8_t*>(copy.srcHost) + offset;
        return IsDeviceRows(copy.srcDevice + offset, copy.srcPitch, copy.WidthInBytes, copy.Height)
                   ? reinterpret_cast<const uint8_t*>(copy.srcDevice + offset)
                   : nullptr;
    }();
    uint8_t* const destination = [&]() -> uint8_t*
    {
        const size_t offset = copy.dstY * copy.dstPitch + copy.dstXInBytes;
        if (copy.dstMemoryType == CU_MEMORYTYPE_HOST)
            return copy.dstHost == nullptr ? nullptr : static_cast<uint8_t*>(copy.dstHost) + offset;
        return IsDeviceRows(copy.dstDevice + offset, copy.dstPitch, copy.WidthInBytes, copy.Height)
                   ? reinterpret_cast<uint8_t*>(copy.dstDevice + offset)
                   : nullptr;
    }();
    if (source == nullptr || destination == nullptr ||
        (copy.Height > 1 && (copy.srcPitch < copy.WidthInBytes || copy.dstPitch < copy.WidthInBytes)))
        return CUDA_ERROR_INVALID_VALUE;
    for (size_t row = 0; row < copy.Height; ++row)
        std::memmove(destination + row * copy.dstPitch, source + row * copy.srcPitch, copy.WidthInBytes);
    return CUDA_SUCCESS;
}

struct SmTextureObjects
{
    std::mutex lock;
    std::map<CUtexObject, std::pair<CUDA_RESOURCE_DESC, CUDA_TEXTURE_DESC>> objects;
    CUtexObject next = 1;
};

SmTextureObjects& TextureObjects()
{
    static SmTextureObjects objects;
    return objects;
}
} // namespace

CUresult cuInit(uint32_t flags)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuInit))
        return fault;
    size_t count = 0;
    if (const CUresult status = DeviceCount(count))
        return status;
    return flags == 0 ? CUDA_SUCCESS : CUDA_ERROR_INVALID_VALUE;
}

CUresult cuGetErrorString(CUresult status, const char** text)
{
    static const std::map<CUresult, const char*> texts = {
        {CUDA_SUCCESS, "no error"},
        {CUDA_ERROR_INVALID_VALUE, "invalid argument"},
        {CUDA_ERROR_OUT_OF_MEMORY, "out of memory"},
        {CUDA_ERROR_NOT_INITIALIZED, "initialization error"},
        {CUDA_ERROR_NO_DEVICE, "no CUDA-capable device is detected"},
        {CUDA_ERROR_INVALID_DEVICE, "invalid device ordinal"},
        {CUDA_ERROR_INVALID_CONTEXT, "invalid device context"},
        {CUDA_ERROR_INVALID_HANDLE, "invalid resource handle"},
        {CUDA_ERROR_LAUNCH_FAILED, "unspecified launch failure"},
        {CUDA_ERROR_UNKNOWN, "unknown error"},
    };
    const auto found = texts.find(status);
    if (text == nullptr || found == texts.end())
        return CUDA_ERROR_INVALID_VALUE;
    *text = found->second;
    return CUDA_SUCCESS;
}

CUresult cuDeviceGetByPCIBusId(CUdevice* device, const char* pciBusId)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuDeviceGetByPCIBusId))
        return fault;
    if (device == nullptr || pciBusId == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    const auto devices = CmCudaFaults::Machine().m_devices;
    if (devices.empty())
        return CUDA_ERROR_NO_DEVICE;
    for (size_t i = 0; i < devices.size(); ++i)
        if (strcasecmp(devices[i].m_busId.c_str(), pciBusId) == 0)
        {
            *device = static_cast<CUdevice>(i);
            return CUDA_SUCCESS;
        }
    return CUDA_ERROR_INVALID_DEVICE;
}

CUresult cuCtxCreate_v2(CUcontext* context, uint32_t, CUdevice device)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuCtxCreate))
        return fault;
    size_t count = 0;
    if (const CUresult status = DeviceCount(count))
        return status;
    if (context == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    if (device < 0 || static_cast<size_t>(device) >= count)
        return CUDA_ERROR_INVALID_DEVICE;
    *context = NewContext(device);
    PushContext(*context);
    return CUDA_SUCCESS;
}

CUresult cuCtxPushCurrent_v2(CUcontext context)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuCtxPushCurrent))
        return fault;
    if (context == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    PushContext(context);
    return CUDA_SUCCESS;
}

CUresult cuCtxPopCurrent_v2(CUcontext* context)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuCtxPopCurrent))
        return fault;
    const auto popped = PopContext();
    if (!popped)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (context != nullptr)
        *context = *popped;
    return CUDA_SUCCESS;
}

CUresult cuCtxGetCurrent(CUcontext* context)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuCtxGetCurrent))
        return fault;
    if (context == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    *context = CurrentContext();
    return CUDA_SUCCESS;
}

CUresult cuMemAllocPitch_v2(CUdeviceptr* pointer, size_t* pitch, size_t widthInBytes, size_t height,
                            uint32_t elementSize)
{
    const CUcontext context = CurrentContext();
    if (context == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuMemAllocPitch))
        return fault;
    if (pointer == nullptr || pitch == nullptr || widthInBytes == 0 || height == 0 ||
        (elementSize != 4 && elementSize != 8 && elementSize != 16))
        return CUDA_ERROR_INVALID_VALUE;
    constexpr size_t Alignment = 256;
    constexpr size_t Largest = size_t{1} << 40;
    if (widthInBytes > Largest || height > Largest / widthInBytes)
        return CUDA_ERROR_OUT_OF_MEMORY;
    const size_t rowPitch = (widthInBytes + Alignment - 1) / Alignment * Alignment;
    if (height > Largest / rowPitch)
        return CUDA_ERROR_OUT_OF_MEMORY;
    const auto block = Allocate(context->device, rowPitch * height);
    if (!block)
        return CUDA_ERROR_OUT_OF_MEMORY;
    *pointer = *block;
    *pitch = rowPitch;
    return CUDA_SUCCESS;
}

CUresult cuMemFree_v2(CUdeviceptr pointer)
{
    if (CurrentContext() == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuMemFree))
        return fault;
    return Free(pointer) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_VALUE;
}

CUresult cuMemcpy2DAsync_v2(const CUDA_MEMCPY2D* copy, CUstream)
{
    if (CurrentContext() == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuMemcpy2DAsync))
        return fault;
    return copy == nullptr ? CUDA_ERROR_INVALID_VALUE : Copy(*copy);
}

CUresult cuStreamCreate(CUstream* stream, uint32_t flags)
{
    if (CurrentContext() == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuStreamCreate))
        return fault;
    if (stream == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    *stream = new SmCudaStream{flags};
    return CUDA_SUCCESS;
}

CUresult cuStreamDestroy_v2(CUstream stream)
{
    if (stream == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    delete stream;
    return CUDA_SUCCESS;
}

CUresult cuStreamSynchronize(CUstream)
{
    if (CurrentContext() == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    return CmCudaFaults::Take(EmCudaCall::CuStreamSynchronize);
}

CUresult cuTexObjectCreate(CUtexObject* texture, const CUDA_RESOURCE_DESC* resource,
                           const CUDA_TEXTURE_DESC* description, const void*)
{
    if (CurrentContext() == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuTexObjectCreate))
        return fault;
    if (texture == nullptr || resource == nullptr || description == nullptr ||
        resource->resType != CU_RESOURCE_TYPE_PITCH2D || resource->pitch2D.format != CU_AD_FORMAT_UNSIGNED_INT8 ||
        (resource->pitch2D.numChannels != 1 && resource->pitch2D.numChannels != 2) || resource->pitch2D.width == 0 ||
        resource->pitch2D.height == 0 ||
        !IsDeviceRows(resource->pitch2D.devPtr, resource->pitch2D.pitchInBytes,
                      resource->pitch2D.width * resource->pitch2D.numChannels, resource->pitch2D.height))
        return CUDA_ERROR_INVALID_VALUE;
    SmTextureObjects& objects = TextureObjects();
    std::lock_guard<std::mutex> guard(objects.lock);
    *texture = objects.next++;
    objects.objects.emplace(*texture, std::make_pair(*resource, *description));
    CountTextureObject(1);
    return CUDA_SUCCESS;
}

CUresult cuTexObjectDestroy(CUtexObject texture)
{
    SmTextureObjects& objects = TextureObjects();
    std::lock_guard<std::mutex> guard(objects.lock);
    if (objects.objects.erase(texture) == 0)
        return CUDA_ERROR_INVALID_VALUE;
    CountTextureObject(-1);
    return CUDA_SUCCESS;
}

namespace NmCudaDetail
{
bool FindTextureObject(CUtexObject texture, CUDA_RESOURCE_DESC& resource, CUDA_TEXTURE_DESC& description)
{
    SmTextureObjects& objects = TextureObjects();
    std::lock_guard<std::mutex> guard(objects.lock);
    const auto found = objects.objects.find(texture);
    if (found == objects.objects.end())
        return false;
    resource = found->second.first;
    description = found->second.second;
    return true;
}
} // namespace NmCudaDetail
} // namespace NmPlatform
