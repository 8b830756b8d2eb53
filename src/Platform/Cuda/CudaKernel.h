#pragma once

#include "Platform/Cuda/CudaRuntime.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

// Device code of the emulated machine: a kernel is a C++ function that takes the thread's place
// in the grid first and the launch arguments after it. A module registers its kernels under
// their own addresses, which are what cudaLaunchKernel is given; the launch runs the function
// once for every thread of the grid.
namespace NmPlatform
{
struct SmCudaThread
{
    dim3 blockIdx;
    dim3 blockDim;
    dim3 threadIdx;
};

using FnCudaKernelEntry = void (*)(const SmCudaThread& thread, void** arguments);

// Registers `entry` to run for launches of `function`; a second registration replaces the first.
void RegisterCudaFunction(const void* function, FnCudaKernelEntry entry, const char* name);
void UnregisterCudaFunction(const void* function);

// The launch entry of `Kernel`: unpacks the arguments by the kernel's own parameter types.
template <auto Kernel> struct CmCudaKernelEntry;
template <class... Arguments, void (*Kernel)(const SmCudaThread&, Arguments...)> struct CmCudaKernelEntry<Kernel>
{
    static void Run(const SmCudaThread& thread, void** arguments)
    {
        Unpack(thread, arguments, std::index_sequence_for<Arguments...>{});
    }

private:
    template <size_t... I> static void Unpack(const SmCudaThread& thread, void** arguments, std::index_sequence<I...>)
    {
        Kernel(thread, *static_cast<std::remove_cv_t<std::remove_reference_t<Arguments>>*>(arguments[I])...);
    }
};

template <auto Kernel> void RegisterCudaKernel(const char* name)
{
    RegisterCudaFunction(reinterpret_cast<const void*>(Kernel), &CmCudaKernelEntry<Kernel>::Run, name);
}

template <auto Kernel> const void* CudaKernelAddress()
{
    return reinterpret_cast<const void*>(Kernel);
}

struct float2
{
    float x = 0;
    float y = 0;
};

// A texture fetch at (u, v) as the texture object describes it (addressing, filtering,
// normalised coordinates, values read as normalised floats).
template <class T> T tex2D(cudaTextureObject_t texture, float u, float v);
template <> float tex2D<float>(cudaTextureObject_t texture, float u, float v);
template <> float2 tex2D<float2>(cudaTextureObject_t texture, float u, float v);
} // namespace NmPlatform
