#pragma once

#include "Platform/Cuda/Cuda.h"
#include "Platform/Cuda/CudaRuntime.h"
#include "Platform/Cuda/Nvml.h"

#include <cstdint>

namespace NmHardwareInformation
{
// One NVIDIA GPU as the start-up found it: its NVML handle, its CUDA device with the one context
// the process keeps for it, its properties (whose LUID names its Direct3D 11 adapter), its memory
// in MiB and the indices by which NVML and Direct3D 11 know it. Always held by std::shared_ptr;
// set while the register starts and read by everyone after.
struct SmNvidiaHardwareDevice
{
    NmPlatform::nvmlDevice_t m_nvmlHandle = nullptr;
    NmPlatform::CUdevice m_cudaDevice = 0;
    NmPlatform::CUcontext m_cudaContext = nullptr;
    NmPlatform::cudaDeviceProp m_properties{};
    uint32_t m_memoryTotal = 0; // MiB
    uint32_t m_index = 0;       // NVML's
    int32_t m_dx11Index = -1;   // the matching Direct3D 11 adapter's; -1 until matched
};
} // namespace NmHardwareInformation
