#pragma once

#include <cstdint>
#include <string>

// The NVIDIA management library calls the NVIDIA code makes, over the emulated machine of
// CmCudaFaults. The library is found by the loader, without PATH: NvmlLibraryFolder says where,
// or that it is not installed (the default). Safe from any thread.
namespace NmPlatform
{
using nvmlReturn_t = int32_t;
struct SmNvmlDevice;
using nvmlDevice_t = SmNvmlDevice*;

constexpr nvmlReturn_t NVML_SUCCESS = 0;
constexpr nvmlReturn_t NVML_ERROR_UNINITIALIZED = 1;
constexpr nvmlReturn_t NVML_ERROR_INVALID_ARGUMENT = 2;
constexpr nvmlReturn_t NVML_ERROR_DRIVER_NOT_LOADED = 9;
constexpr nvmlReturn_t NVML_ERROR_LIBRARY_NOT_FOUND = 12;
constexpr nvmlReturn_t NVML_ERROR_UNKNOWN = 999;

struct nvmlPciInfo_t
{
    char busIdLegacy[16] = {};
    uint32_t domain = 0;
    uint32_t bus = 0;
    uint32_t device = 0;
    uint32_t pciDeviceId = 0;
    uint32_t pciSubSystemId = 0;
    char busId[32] = {};
};

struct nvmlMemory_t
{
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t used = 0;
};

// The file name the loader looks for.
constexpr const char* NvmlLibraryName = "libnvidia-ml.so.1";
// The folder the loader finds the library in; false when it is not installed.
bool NvmlLibraryFolder(std::string& folder);

const char* nvmlErrorString(nvmlReturn_t status);
nvmlReturn_t nvmlInit_v2();
nvmlReturn_t nvmlDeviceGetCount_v2(uint32_t* count);
nvmlReturn_t nvmlDeviceGetHandleByIndex_v2(uint32_t index, nvmlDevice_t* device);
nvmlReturn_t nvmlDeviceGetPciInfo_v3(nvmlDevice_t device, nvmlPciInfo_t* pci);
nvmlReturn_t nvmlDeviceGetMemoryInfo(nvmlDevice_t device, nvmlMemory_t* memory);
} // namespace NmPlatform
