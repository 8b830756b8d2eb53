#pragma once

#include <cstddef>
#include <cstdint>

// The CUDA driver calls the NVIDIA code makes, in the shape it expects. No NVIDIA driver is
// installed on the machines we run on, so by default every call reports that there is none;
// tests describe an emulated machine through CmCudaFaults. Device memory is host memory that the
// stand-in tags, so a device pointer can be read by the emulated kernels directly. Contexts are
// per-thread stacks as the driver keeps them; driver calls that need a context fail with
// CUDA_ERROR_INVALID_CONTEXT when none is current. Safe from any thread.
namespace NmPlatform
{
using CUresult = int32_t;
using CUdevice = int32_t;
using CUdeviceptr = uint64_t;
using CUtexObject = uint64_t;
struct SmCudaContext;
using CUcontext = SmCudaContext*;
struct SmCudaStream;
using CUstream = SmCudaStream*;

// Driver status codes.
constexpr CUresult CUDA_SUCCESS = 0;
constexpr CUresult CUDA_ERROR_INVALID_VALUE = 1;
constexpr CUresult CUDA_ERROR_OUT_OF_MEMORY = 2;
constexpr CUresult CUDA_ERROR_NOT_INITIALIZED = 3;
constexpr CUresult CUDA_ERROR_NO_DEVICE = 100;
constexpr CUresult CUDA_ERROR_INVALID_DEVICE = 101;
constexpr CUresult CUDA_ERROR_INVALID_CONTEXT = 201;
constexpr CUresult CUDA_ERROR_INVALID_HANDLE = 400;
constexpr CUresult CUDA_ERROR_LAUNCH_FAILED = 719;
constexpr CUresult CUDA_ERROR_UNKNOWN = 999;

constexpr uint32_t CU_CTX_SCHED_BLOCKING_SYNC = 4;

enum CUmemorytype : uint32_t
{
    CU_MEMORYTYPE_HOST = 1,
    CU_MEMORYTYPE_DEVICE = 2,
};

// A copy of `Height` rows of `WidthInBytes` bytes between host and device memory.
struct CUDA_MEMCPY2D
{
    size_t srcXInBytes = 0;
    size_t srcY = 0;
    CUmemorytype srcMemoryType = CU_MEMORYTYPE_DEVICE;
    const void* srcHost = nullptr;
    CUdeviceptr srcDevice = 0;
    size_t srcPitch = 0;
    size_t dstXInBytes = 0;
    size_t dstY = 0;
    CUmemorytype dstMemoryType = CU_MEMORYTYPE_DEVICE;
    void* dstHost = nullptr;
    CUdeviceptr dstDevice = 0;
    size_t dstPitch = 0;
    size_t WidthInBytes = 0;
    size_t Height = 0;
};

// Texture objects over pitched 2D device memory.
enum CUarray_format : uint32_t
{
    CU_AD_FORMAT_UNSIGNED_INT8 = 1,
};
enum CUresourcetype : uint32_t
{
    CU_RESOURCE_TYPE_PITCH2D = 3,
};
enum CUaddress_mode : uint32_t
{
    CU_TR_ADDRESS_MODE_WRAP = 0,
    CU_TR_ADDRESS_MODE_CLAMP = 1,
};
enum CUfilter_mode : uint32_t
{
    CU_TR_FILTER_MODE_POINT = 0,
    CU_TR_FILTER_MODE_LINEAR = 1,
};
constexpr uint32_t CU_TRSF_READ_AS_INTEGER = 1;
constexpr uint32_t CU_TRSF_NORMALIZED_COORDINATES = 2;

struct CUDA_RESOURCE_DESC
{
    CUresourcetype resType = CU_RESOURCE_TYPE_PITCH2D;
    struct
    {
        CUdeviceptr devPtr = 0;
        CUarray_format format = CU_AD_FORMAT_UNSIGNED_INT8;
        uint32_t numChannels = 1;
        size_t width = 0;
        size_t height = 0;
        size_t pitchInBytes = 0;
    } pitch2D;
    uint32_t flags = 0;
};

struct CUDA_TEXTURE_DESC
{
    CUaddress_mode addressMode[3] = {CU_TR_ADDRESS_MODE_WRAP, CU_TR_ADDRESS_MODE_WRAP, CU_TR_ADDRESS_MODE_WRAP};
    CUfilter_mode filterMode = CU_TR_FILTER_MODE_POINT;
    uint32_t flags = 0;
};

CUresult cuInit(uint32_t flags);
// The driver's text for a status; CUDA_ERROR_INVALID_VALUE for one it does not know.
CUresult cuGetErrorString(CUresult status, const char** text);
CUresult cuDeviceGetByPCIBusId(CUdevice* device, const char* pciBusId);
// Creates a context on `device` and makes it current on the calling thread (pushed).
CUresult cuCtxCreate_v2(CUcontext* context, uint32_t flags, CUdevice device);
CUresult cuCtxPushCurrent_v2(CUcontext context);
// Pops the calling thread's current context; CUDA_ERROR_INVALID_CONTEXT when it has none.
CUresult cuCtxPopCurrent_v2(CUcontext* context);
// The calling thread's current context, null when none.
CUresult cuCtxGetCurrent(CUcontext* context);
// Rows of `widthInBytes` at a pitch that is a multiple of 256.
CUresult cuMemAllocPitch_v2(CUdeviceptr* pointer, size_t* pitch, size_t widthInBytes, size_t height,
                            uint32_t elementSize);
CUresult cuMemFree_v2(CUdeviceptr pointer);
// Runs at once: the emulated device has no queue.
CUresult cuMemcpy2DAsync_v2(const CUDA_MEMCPY2D* copy, CUstream stream);
CUresult cuStreamCreate(CUstream* stream, uint32_t flags);
CUresult cuStreamDestroy_v2(CUstream stream);
// The emulated device runs work at once, so there is never anything to wait for.
CUresult cuStreamSynchronize(CUstream stream);
CUresult cuTexObjectCreate(CUtexObject* texture, const CUDA_RESOURCE_DESC* resource,
                           const CUDA_TEXTURE_DESC* description, const void* viewDescription);
CUresult cuTexObjectDestroy(CUtexObject texture);
} // namespace NmPlatform
