#pragma once

#include "Platform/Luid/Luid.h"
#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <string>
#include <vector>

// The test seam of the CUDA, NVML, NPP and NVDEC stand-in: the emulated machine's NVIDIA devices and
// failures of its calls. By default the machine has no NVIDIA driver: NVML is not installed and
// every call reports that there is no device. Safe to use from any thread; with nothing injected
// a call costs one atomic load.
namespace NmPlatform
{
enum class EmCudaCall : uint32_t
{
    NvmlInit,
    NvmlDeviceGetCount,
    NvmlDeviceGetHandleByIndex,
    NvmlDeviceGetPciInfo,
    NvmlDeviceGetMemoryInfo,
    CuInit,
    CuDeviceGetByPCIBusId,
    CuCtxCreate,
    CuCtxPushCurrent,
    CuCtxPopCurrent,
    CuCtxGetCurrent,
    CuMemAllocPitch,
    CuMemFree,
    CuMemcpy2DAsync,
    CuTexObjectCreate,
    CudaGetDeviceProperties,
    CudaGetDevice,
    CudaDeviceGetAttribute,
    CudaStreamGetFlags,
    CudaMemcpy2D,
    CudaMemcpy2DToArray,
    CudaGraphicsMapResources,
    CudaGraphicsUnregisterResource,
    CudaLaunchKernel,
    NppiResize,
    CuvidCreateDecoder,
    CuvidDestroyDecoder,
    CuvidCreateVideoParser,
    CuvidParseVideoData,
    CuvidDecodePicture,
    CuvidMapVideoFrame,
    CuvidUnmapVideoFrame,
    CuStreamCreate,
    CuStreamSynchronize,
};

// One NVIDIA GPU: NVML's index and the CUDA ordinal are its place in the machine's list.
struct SmCudaDevice
{
    std::string m_busId; // NVML's PCI bus id text, "00000000:01:00.0"
    LUID m_luid;         // equal to the AdapterLuid of the same GPU's Direct3D 11 adapter
    uint64_t m_memory = uint64_t{8} << 30;
    int32_t m_multiProcessors = 46;
    int32_t m_threadsPerMultiProcessor = 1536;
    int32_t m_threadsPerBlock = 1024;
    uint64_t m_sharedMemoryPerBlock = 48 * 1024;
    int32_t m_major = 8;
    int32_t m_minor = 6;
    uint32_t m_maxDecodeWidth = 8192; // NVDEC's limits, for every codec
    uint32_t m_maxDecodeHeight = 8192;
};

struct SmCudaMachine
{
    std::string m_nvmlFolder; // where the loader finds NVML; empty: not installed
    std::vector<SmCudaDevice> m_devices;
};

class CmCudaFaults
{
public:
    // The machine later calls find. Contexts made on an earlier machine stay valid handles.
    static void InjectMachine(SmCudaMachine machine);
    // After `skip` calls that go ahead, the next `count` calls of `call` fail with `status`.
    static void Inject(EmCudaCall call, int32_t status, uint32_t count = 1, uint32_t skip = 0);
    // Registrations of textures on the adapter `luid` fail with `status`, the next `count` times.
    static void InjectRegistration(const LUID& luid, int32_t status, uint32_t count = 1);
    // The next `count` allocations of device memory find the device out of memory.
    static void InjectOutOfMemory(uint32_t count) { Inject(EmCudaCall::CuMemAllocPitch, 2, count); }
    // The machine without driver again, no failures.
    static void Clear();

    // Device memory blocks, registered textures, texture objects and decoders alive now.
    static uint64_t LiveAllocations();
    static uint64_t LiveRegistrations();
    static uint64_t LiveTextureObjects();
    static uint64_t LiveDecoders();

    // Used by the stand-in.
    static SmCudaMachine Machine();
    static int32_t Take(EmCudaCall call);
    static int32_t TakeRegistration(const LUID& luid);
};

using CmCudaFaultScope = CmSeamScope<CmCudaFaults>;
} // namespace NmPlatform
