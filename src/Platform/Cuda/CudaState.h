#pragma once

#include "Platform/Cuda/Cuda.h"
#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Cuda/CudaRuntime.h"
#include "Platform/Direct3D11/TextureMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// What the driver, runtime, NVML and NPP parts of the CUDA stand-in share.
namespace NmPlatform
{
struct SmCudaContext
{
    CUdevice device = 0;
};

struct SmCudaStream
{
    uint32_t flags = 0;
};

struct SmNvmlDevice
{
    uint32_t index = 0;
};

struct SmCudaArray
{
    std::shared_ptr<NmD3D11Detail::SmTextureMemory> memory;
};

struct SmCudaGraphicsResource
{
    SmCudaArray array;
    bool mapped = false;
};

namespace NmCudaDetail
{
// The calling thread's current context, null when none.
CUcontext CurrentContext();
// A context made on `device`, valid until the process ends.
CUcontext NewContext(CUdevice device);
void PushContext(CUcontext context);
std::optional<CUcontext> PopContext();

// Whether [pointer, pointer + bytes) lies inside one block of device memory.
bool IsDeviceMemory(uint64_t pointer, size_t bytes);
// Whether `rows` rows of `width` bytes, `pitch` apart, lie inside one block of device memory.
bool IsDeviceRows(uint64_t pointer, size_t pitch, size_t width, size_t rows);
// A new block of `bytes` on `device`, or nothing when the device has no room left.
std::optional<uint64_t> Allocate(CUdevice device, size_t bytes);
bool Free(uint64_t pointer);

// The descriptions a texture object was made with; false for one that does not exist.
bool FindTextureObject(CUtexObject texture, CUDA_RESOURCE_DESC& resource, CUDA_TEXTURE_DESC& description);

void CountRegistration(int delta);
void CountTextureObject(int delta);
void CountDecoder(int delta);

// Records a failing runtime status as the thread's last error and returns it.
cudaError_t Record(cudaError_t status);
// The thread's last error, cleared.
cudaError_t TakeLastError();
} // namespace NmCudaDetail
} // namespace NmPlatform
