#include "Platform/Cuda/CudaRuntime.h"

#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Cuda/CudaState.h"
#include "Platform/Direct3D11/SoftwareDevice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace NmPlatform
{
using namespace NmCudaDetail;

namespace
{
// The device runtime calls work on: the current context's, else the first.
cudaError_t RuntimeDevice(int32_t& device)
{
    const size_t count = CmCudaFaults::Machine().m_devices.size();
    if (count == 0)
        return cudaErrorNoDevice;
    const CUcontext context = CurrentContext();
    device = context == nullptr ? 0 : context->device;
    return cudaSuccess;
}

cudaError_t Properties(cudaDeviceProp& properties, int32_t device)
{
    const auto devices = CmCudaFaults::Machine().m_devices;
    if (devices.empty())
        return cudaErrorNoDevice;
    if (device < 0 || static_cast<size_t>(device) >= devices.size())
        return cudaErrorInvalidDevice;
    const SmCudaDevice& from = devices[device];
    properties = {};
    const std::string name = "Emulated NVIDIA GPU " + std::to_string(device);
    std::memcpy(properties.name, name.c_str(), name.size());
    std::memcpy(properties.luid, &from.m_luid.LowPart, 4);
    std::memcpy(properties.luid + 4, &from.m_luid.HighPart, 4);
    properties.luidDeviceNodeMask = 1;
    properties.totalGlobalMem = from.m_memory;
    properties.sharedMemPerBlock = from.m_sharedMemoryPerBlock;
    properties.maxThreadsPerBlock = from.m_threadsPerBlock;
    properties.multiProcessorCount = from.m_multiProcessors;
    properties.maxThreadsPerMultiProcessor = from.m_threadsPerMultiProcessor;
    properties.major = from.m_major;
    properties.minor = from.m_minor;
    return cudaSuccess;
}

bool IsHostSide(cudaMemcpyKind kind, bool source)
{
    switch (kind)
    {
    case cudaMemcpyHostToHost: return true;
    case cudaMemcpyHostToDevice: return source;
    case cudaMemcpyDeviceToHost: return !source;
    case cudaMemcpyDeviceToDevice: return false;
    }
    return false;
}

// Rows between two places that the copy's kind has checked.
void CopyRows(uint8_t* destination, size_t destinationPitch, const uint8_t* source, size_t sourcePitch, size_t width,
              size_t height)
{
    for (size_t row = 0; row < height; ++row)
        std::memmove(destination + row * destinationPitch, source + row * sourcePitch, width);
}
} // namespace

const char* cudaGetErrorString(cudaError_t status)
{
    static const std::map<cudaError_t, const char*> texts = {
        {cudaSuccess, "no error"},
        {cudaErrorInvalidValue, "invalid argument"},
        {cudaErrorMemoryAllocation, "out of memory"},
        {cudaErrorInitializationError, "initialization error"},
        {cudaErrorInvalidTexture, "invalid texture reference"},
        {cudaErrorInvalidDeviceFunction, "invalid device function"},
        {cudaErrorNoDevice, "no CUDA-capable device is detected"},
        {cudaErrorInvalidDevice, "invalid device ordinal"},
        {cudaErrorNotMapped, "resource not mapped"},
        {cudaErrorInvalidResourceHandle, "invalid resource handle"},
        {cudaErrorLaunchFailure, "unspecified launch failure"},
        {cudaErrorUnknown, "unknown error"},
    };
    const auto found = texts.find(status);
    return found == texts.end() ? "unrecognized error code" : found->second;
}

cudaError_t cudaGetLastError()
{
    return TakeLastError();
}

cudaError_t cudaGetDeviceProperties_v2(cudaDeviceProp* properties, int32_t device)
{
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaGetDeviceProperties))
        return Record(fault);
    if (properties == nullptr)
        return Record(cudaErrorInvalidValue);
    return Record(Properties(*properties, device));
}

cudaError_t cudaGetDevice(int32_t* device)
{
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaGetDevice))
        return Record(fault);
    if (device == nullptr)
        return Record(cudaErrorInvalidValue);
    return Record(RuntimeDevice(*device));
}

cudaError_t cudaDeviceGetAttribute(int32_t* value, cudaDeviceAttr attribute, int32_t device)
{
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaDeviceGetAttribute))
        return Record(fault);
    cudaDeviceProp properties;
    if (const cudaError_t status = Properties(properties, device))
        return Record(status);
    if (value == nullptr)
        return Record(cudaErrorInvalidValue);
    switch (attribute)
    {
    case cudaDevAttrComputeCapabilityMajor: *value = properties.major; return cudaSuccess;
    case cudaDevAttrComputeCapabilityMinor: *value = properties.minor; return cudaSuccess;
    }
    return Record(cudaErrorInvalidValue);
}

cudaError_t cudaDeviceSynchronize()
{
    int32_t device = 0;
    return Record(RuntimeDevice(device));
}

cudaError_t cudaStreamCreate(cudaStream_t* stream)
{
    return cudaStreamCreateWithFlags(stream, 0);
}

cudaError_t cudaStreamCreateWithFlags(cudaStream_t* stream, uint32_t flags)
{
    int32_t device = 0;
    if (const cudaError_t status = RuntimeDevice(device))
        return Record(status);
    if (stream == nullptr)
        return Record(cudaErrorInvalidValue);
    *stream = new SmCudaStream{flags};
    return cudaSuccess;
}

cudaError_t cudaStreamDestroy(cudaStream_t stream)
{
    if (stream == nullptr)
        return Record(cudaErrorInvalidResourceHandle);
    delete stream;
    return cudaSuccess;
}

cudaError_t cudaStreamGetFlags(cudaStream_t stream, uint32_t* flags)
{
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaStreamGetFlags))
        return Record(fault);
    if (flags == nullptr)
        return Record(cudaErrorInvalidValue);
    *flags = stream == nullptr ? 0 : stream->flags;
    return cudaSuccess;
}

cudaError_t cudaMemcpy2D(void* destination, size_t destinationPitch, const void* source, size_t sourcePitch,
                         size_t widthInBytes, size_t height, cudaMemcpyKind kind)
{
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaMemcpy2D))
        return Record(fault);
    if (widthInBytes == 0 || height == 0)
        return cudaSuccess;
    const auto placed = [&](const void* pointer, size_t pitch, bool isSource)
    {
        if (pointer == nullptr || (height > 1 && pitch < widthInBytes))
            return false;
        return IsHostSide(kind, isSource) ||
               IsDeviceRows(reinterpret_cast<uint64_t>(pointer), pitch, widthInBytes, height);
    };
    if (!placed(source, sourcePitch, true) || !placed(destination, destinationPitch, false))
        return Record(cudaErrorInvalidValue);
    CopyRows(static_cast<uint8_t*>(destination), destinationPitch, static_cast<const uint8_t*>(source), sourcePitch,
             widthInBytes, height);
    return cudaSuccess;
}

cudaError_t cudaMemcpy2DToArray(cudaArray_t destination, size_t xInBytes, size_t y, const void* source,
                                size_t sourcePitch, size_t widthInBytes, size_t height, cudaMemcpyKind kind)
{
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaMemcpy2DToArray))
        return Record(fault);
    if (destination == nullptr || destination->memory == nullptr)
        return Record(cudaErrorInvalidResourceHandle);
    if (widthInBytes == 0 || height == 0)
        return cudaSuccess;
    NmD3D11Detail::SmTextureMemory& memory = *destination->memory;
    const size_t rowBytes = size_t{memory.description.Width} * NmD3D11Detail::BytesPerPixel(memory.description.Format);
    const bool fits =
        xInBytes <= rowBytes && widthInBytes <= rowBytes - xInBytes && y <= memory.rows && height <= memory.rows - y;
    const bool sourcePlaced =
        source != nullptr && (height == 1 || sourcePitch >= widthInBytes) &&
        (IsHostSide(kind, true) || IsDeviceRows(reinterpret_cast<uint64_t>(source), sourcePitch, widthInBytes, height));
    if (!fits || !sourcePlaced || IsHostSide(kind, false))
        return Record(cudaErrorInvalidValue);
    std::lock_guard<std::mutex> guard(memory.lock);
    CopyRows(memory.bytes.data() + y * memory.rowPitch + xInBytes, memory.rowPitch, static_cast<const uint8_t*>(source),
             sourcePitch, widthInBytes, height);
    return cudaSuccess;
}

cudaError_t cudaGraphicsD3D11RegisterResource(cudaGraphicsResource_t* resource, ID3D11Resource* texture, uint32_t flags)
{
    int32_t device = 0;
    if (const cudaError_t status = RuntimeDevice(device))
        return Record(status);
    auto* software = dynamic_cast<NmD3D11Detail::CmSoftwareTexture*>(texture);
    if (resource == nullptr || software == nullptr || flags != 0)
        return Record(cudaErrorInvalidValue);
    if (const cudaError_t fault = CmCudaFaults::TakeRegistration(software->Memory().adapter))
        return Record(fault);
    *resource = new SmCudaGraphicsResource{{software->SharedMemory()}, false};
    CountRegistration(1);
    return cudaSuccess;
}

cudaError_t cudaGraphicsUnregisterResource(cudaGraphicsResource_t resource)
{
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaGraphicsUnregisterResource))
        return Record(fault);
    if (resource == nullptr)
        return Record(cudaErrorInvalidResourceHandle);
    delete resource;
    CountRegistration(-1);
    return cudaSuccess;
}

cudaError_t cudaGraphicsMapResources(int32_t count, cudaGraphicsResource_t* resources, cudaStream_t)
{
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaGraphicsMapResources))
        return Record(fault);
    if (count <= 0 || resources == nullptr ||
        std::any_of(resources, resources + count, [](auto r) { return r == nullptr || r->mapped; }))
        return Record(cudaErrorInvalidResourceHandle);
    std::for_each(resources, resources + count, [](auto r) { r->mapped = true; });
    return cudaSuccess;
}

cudaError_t cudaGraphicsUnmapResources(int32_t count, cudaGraphicsResource_t* resources, cudaStream_t)
{
    if (count <= 0 || resources == nullptr ||
        std::any_of(resources, resources + count, [](auto r) { return r == nullptr || !r->mapped; }))
        return Record(cudaErrorNotMapped);
    std::for_each(resources, resources + count, [](auto r) { r->mapped = false; });
    return cudaSuccess;
}

cudaError_t cudaGraphicsSubResourceGetMappedArray(cudaArray_t* array, cudaGraphicsResource_t resource,
                                                  uint32_t arrayIndex, uint32_t mipLevel)
{
    if (array == nullptr || resource == nullptr || arrayIndex != 0 || mipLevel != 0)
        return Record(cudaErrorInvalidValue);
    if (!resource->mapped)
        return Record(cudaErrorNotMapped);
    *array = &resource->array;
    return cudaSuccess;
}
} // namespace NmPlatform
