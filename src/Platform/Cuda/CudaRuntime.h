#pragma once

#include "Platform/Cuda/Cuda.h"
#include "Platform/Direct3D11/D3D11.h"

#include <cstddef>
#include <cstdint>

// The CUDA runtime calls the NVIDIA code makes, over the same emulated machine as the driver
// calls (Cuda.h). Runtime calls work on the device of the calling thread's current context, or
// device 0 when none is current. A failing call also records its status as the thread's last
// error, which cudaGetLastError hands out once and clears. Streams run their work at once.
namespace NmPlatform
{
using cudaError_t = int32_t;
using cudaStream_t = CUstream;
using cudaTextureObject_t = CUtexObject;
struct SmCudaGraphicsResource;
using cudaGraphicsResource_t = SmCudaGraphicsResource*;
struct SmCudaArray;
using cudaArray_t = SmCudaArray*;

// Runtime status codes.
constexpr cudaError_t cudaSuccess = 0;
constexpr cudaError_t cudaErrorInvalidValue = 1;
constexpr cudaError_t cudaErrorMemoryAllocation = 2;
constexpr cudaError_t cudaErrorInitializationError = 3;
constexpr cudaError_t cudaErrorInvalidTexture = 24;
constexpr cudaError_t cudaErrorInvalidDeviceFunction = 98;
constexpr cudaError_t cudaErrorNoDevice = 100;
constexpr cudaError_t cudaErrorInvalidDevice = 101;
constexpr cudaError_t cudaErrorInvalidResourceHandle = 400;
constexpr cudaError_t cudaErrorNotMapped = 211;
constexpr cudaError_t cudaErrorLaunchFailure = 719;
constexpr cudaError_t cudaErrorUnknown = 999;

enum cudaMemcpyKind : uint32_t
{
    cudaMemcpyHostToHost = 0,
    cudaMemcpyHostToDevice = 1,
    cudaMemcpyDeviceToHost = 2,
    cudaMemcpyDeviceToDevice = 3,
};

enum cudaDeviceAttr : uint32_t
{
    cudaDevAttrComputeCapabilityMajor = 75,
    cudaDevAttrComputeCapabilityMinor = 76,
};

struct dim3
{
    uint32_t x = 1;
    uint32_t y = 1;
    uint32_t z = 1;
};

// What the NVIDIA code reads of a device's properties.
struct cudaDeviceProp
{
    char name[256] = {};
    char luid[8] = {}; // the adapter's LUID, low part first, as Direct3D names the same GPU
    uint32_t luidDeviceNodeMask = 0;
    size_t totalGlobalMem = 0;
    size_t sharedMemPerBlock = 0;
    int32_t maxThreadsPerBlock = 0;
    int32_t multiProcessorCount = 0;
    int32_t maxThreadsPerMultiProcessor = 0;
    int32_t major = 0;
    int32_t minor = 0;
    int32_t pciDomainID = 0;
    int32_t pciBusID = 0;
    int32_t pciDeviceID = 0;
};

const char* cudaGetErrorString(cudaError_t status);
cudaError_t cudaGetLastError();
cudaError_t cudaGetDeviceProperties_v2(cudaDeviceProp* properties, int32_t device);
cudaError_t cudaGetDevice(int32_t* device);
cudaError_t cudaDeviceGetAttribute(int32_t* value, cudaDeviceAttr attribute, int32_t device);
cudaError_t cudaDeviceSynchronize();
cudaError_t cudaStreamCreate(cudaStream_t* stream);
cudaError_t cudaStreamCreateWithFlags(cudaStream_t* stream, uint32_t flags);
cudaError_t cudaStreamDestroy(cudaStream_t stream);
cudaError_t cudaStreamGetFlags(cudaStream_t stream, uint32_t* flags);
cudaError_t cudaMemcpy2D(void* destination, size_t destinationPitch, const void* source, size_t sourcePitch,
                         size_t widthInBytes, size_t height, cudaMemcpyKind kind);
// Into a mapped texture's level 0, at byte `xInBytes` of row `y`.
cudaError_t cudaMemcpy2DToArray(cudaArray_t destination, size_t xInBytes, size_t y, const void* source,
                                size_t sourcePitch, size_t widthInBytes, size_t height, cudaMemcpyKind kind);

// Interop with the Direct3D 11 stand-in: a registered texture, once mapped, gives an array that
// aliases the texture's own memory.
cudaError_t cudaGraphicsD3D11RegisterResource(cudaGraphicsResource_t* resource, ID3D11Resource* texture,
                                              uint32_t flags);
cudaError_t cudaGraphicsUnregisterResource(cudaGraphicsResource_t resource);
cudaError_t cudaGraphicsMapResources(int32_t count, cudaGraphicsResource_t* resources, cudaStream_t stream);
cudaError_t cudaGraphicsUnmapResources(int32_t count, cudaGraphicsResource_t* resources, cudaStream_t stream);
cudaError_t cudaGraphicsSubResourceGetMappedArray(cudaArray_t* array, cudaGraphicsResource_t resource,
                                                  uint32_t arrayIndex, uint32_t mipLevel);

// Runs the kernel registered for `function` (CudaKernel.h) over the grid, at once.
cudaError_t cudaLaunchKernel(const void* function, dim3 grid, dim3 block, void** arguments, size_t sharedMemory,
                             cudaStream_t stream);
} // namespace NmPlatform
