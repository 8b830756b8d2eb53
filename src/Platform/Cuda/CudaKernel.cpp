#include "Platform/Cuda/CudaKernel.h"

#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Cuda/CudaState.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace NmPlatform
{
using namespace NmCudaDetail;

namespace
{
struct SmKernels
{
    std::mutex lock;
    std::map<const void*, FnCudaKernelEntry> entries;
};

SmKernels& Kernels()
{
    static SmKernels kernels;
    return kernels;
}

// One texel of channel `channel` as a normalised float, the coordinates clamped or wrapped.
float Texel(const CUDA_RESOURCE_DESC& resource, const CUDA_TEXTURE_DESC& description, int64_t x, int64_t y,
            uint32_t channel)
{
    const auto& pitched = resource.pitch2D;
    const auto place = [](int64_t i, int64_t size, CUaddress_mode mode)
    {
        if (mode == CU_TR_ADDRESS_MODE_WRAP)
            return ((i % size) + size) % size;
        return std::clamp<int64_t>(i, 0, size - 1);
    };
    const int64_t column = place(x, static_cast<int64_t>(pitched.width), description.addressMode[0]);
    const int64_t row = place(y, static_cast<int64_t>(pitched.height), description.addressMode[1]);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pitched.devPtr);
    const uint8_t value = bytes[row * pitched.pitchInBytes + column * pitched.numChannels + channel];
    return (description.flags & CU_TRSF_READ_AS_INTEGER) != 0 ? value : value / 255.0f;
}

// The texture unit's fetch: linear filtering weighs the four texels around the sample point
// with weights of 8 fractional bits, as the hardware does.
void Fetch(cudaTextureObject_t texture, float u, float v, float* values, uint32_t channels)
{
    CUDA_RESOURCE_DESC resource;
    CUDA_TEXTURE_DESC description;
    if (!FindTextureObject(texture, resource, description))
    {
        std::fill(values, values + channels, 0.0f);
        return;
    }
    const bool normalised = (description.flags & CU_TRSF_NORMALIZED_COORDINATES) != 0;
    const float x = normalised ? u * static_cast<float>(resource.pitch2D.width) : u;
    const float y = normalised ? v * static_cast<float>(resource.pitch2D.height) : v;
    for (uint32_t channel = 0; channel < channels; ++channel)
    {
        if (description.filterMode == CU_TR_FILTER_MODE_POINT)
        {
            values[channel] = Texel(resource, description, static_cast<int64_t>(std::floor(x)),
                                    static_cast<int64_t>(std::floor(y)), channel);
            continue;
        }
        const float xb = x - 0.5f;
        const float yb = y - 0.5f;
        const auto i = static_cast<int64_t>(std::floor(xb));
        const auto j = static_cast<int64_t>(std::floor(yb));
        const float a = std::round((xb - static_cast<float>(i)) * 256.0f) / 256.0f;
        const float b = std::round((yb - static_cast<float>(j)) * 256.0f) / 256.0f;
        values[channel] = (1 - a) * (1 - b) * Texel(resource, description, i, j, channel) +
                          a * (1 - b) * Texel(resource, description, i + 1, j, channel) +
                          (1 - a) * b * Texel(resource, description, i, j + 1, channel) +
                          a * b * Texel(resource, description, i + 1, j + 1, channel);
    }
}
} // namespace

void RegisterCudaFunction(const void* function, FnCudaKernelEntry entry, const char*)
{
    SmKernels& kernels = Kernels();
    std::lock_guard<std::mutex> guard(kernels.lock);
    kernels.entries[function] = entry;
}

void UnregisterCudaFunction(const void* function)
{
    SmKernels& kernels = Kernels();
    std::lock_guard<std::mutex> guard(kernels.lock);
    kernels.entries.erase(function);
}

cudaError_t cudaLaunchKernel(const void* function, dim3 grid, dim3 block, void** arguments, size_t, cudaStream_t)
{
    if (CmCudaFaults::Machine().m_devices.empty())
        return Record(cudaErrorNoDevice);
    if (const cudaError_t fault = CmCudaFaults::Take(EmCudaCall::CudaLaunchKernel))
        return Record(fault);
    FnCudaKernelEntry entry = nullptr;
    {
        SmKernels& kernels = Kernels();
        std::lock_guard<std::mutex> guard(kernels.lock);
        const auto found = kernels.entries.find(function);
        if (found != kernels.entries.end())
            entry = found->second;
    }
    if (entry == nullptr)
        return Record(cudaErrorInvalidDeviceFunction);
    const uint64_t threads = uint64_t{block.x} * block.y * block.z;
    if (threads == 0 || threads > 1024 || grid.x == 0 || grid.y == 0 || grid.z == 0)
        return Record(cudaErrorInvalidValue);
    SmCudaThread thread;
    thread.blockDim = block;
    for (thread.blockIdx.z = 0; thread.blockIdx.z < grid.z; ++thread.blockIdx.z)
        for (thread.blockIdx.y = 0; thread.blockIdx.y < grid.y; ++thread.blockIdx.y)
            for (thread.blockIdx.x = 0; thread.blockIdx.x < grid.x; ++thread.blockIdx.x)
                for (thread.threadIdx.z = 0; thread.threadIdx.z < block.z; ++thread.threadIdx.z)
                    for (thread.threadIdx.y = 0; thread.threadIdx.y < block.y; ++thread.threadIdx.y)
                        for (thread.threadIdx.x = 0; thread.threadIdx.x < block.x; ++thread.threadIdx.x)
                            entry(thread, arguments);
    return cudaSuccess;
}

template <> float tex2D<float>(cudaTextureObject_t texture, float u, float v)
{
    float value = 0;
    Fetch(texture, u, v, &value, 1);
    return value;
}

template <> float2 tex2D<float2>(cudaTextureObject_t texture, float u, float v)
{
    float values[2] = {};
    Fetch(texture, u, v, values, 2);
    return {values[0], values[1]};
}
} // namespace NmPlatform
