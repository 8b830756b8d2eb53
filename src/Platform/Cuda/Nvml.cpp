/*
 * Answers the NVML calls from the machine that CmCudaFaults describes. A caller gets a handle by
 * index, and later calls turn it back into a device through DeviceOf, which looks it up in the
 * machine as it is at that moment. The handles hold nothing but an index, so they stay valid when
 * the machine changes. Most nvml calls first ask CmCudaFaults::Take for a fault and return it
 * before checking their arguments.
 */
#include "Platform/Cuda/Nvml.h"

#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Cuda/CudaState.h"

#include <cstring>
#include <map>

namespace NmPlatform
{
namespace
{
// Handles by index, valid until the process ends.
constexpr uint32_t MostDevices = 64;

// An empty folder stands for a library that is not installed.
nvmlReturn_t Installed()
{
    return CmCudaFaults::Machine().m_nvmlFolder.empty() ? NVML_ERROR_LIBRARY_NOT_FOUND : NVML_SUCCESS;
}

// The table is static and filled once on first use; C++ makes that initialisation thread-safe.
const SmNvmlDevice* Handles()
{
    static const auto handles = []
    {
        static SmNvmlDevice all[MostDevices];
        for (uint32_t i = 0; i < MostDevices; ++i)
            all[i].index = i;
        return all;
    }();
    return handles;
}

// The device behind a handle, or false when the machine has no such device.
bool DeviceOf(nvmlDevice_t handle, SmCudaDevice& device)
{
    // Works on a copy of the list, so the index check and the read agree. A handle whose index is
    // past the end, as after the machine shrank, is refused.
    const auto devices = CmCudaFaults::Machine().m_devices;
    if (handle == nullptr || handle->index >= devices.size())
        return false;
    device = devices[handle->index];
    return true;
}
} // namespace

bool NvmlLibraryFolder(std::string& folder)
{
    folder = CmCudaFaults::Machine().m_nvmlFolder;
    return !folder.empty();
}

const char* nvmlErrorString(nvmlReturn_t status)
{
    static const std::map<nvmlReturn_t, const char*> texts = {
        {NVML_SUCCESS, "Success"},
        {NVML_ERROR_UNINITIALIZED, "Uninitialized"},
        {NVML_ERROR_INVALID_ARGUMENT, "Invalid Argument"},
        {NVML_ERROR_DRIVER_NOT_LOADED, "Driver Not Loaded"},
        {NVML_ERROR_LIBRARY_NOT_FOUND, "NVML Shared Library Not Found"},
        {NVML_ERROR_UNKNOWN, "Unknown Error"},
    };
    const auto found = texts.find(status);
    // Codes outside the table get the same text as NVML_ERROR_UNKNOWN.
    return found == texts.end() ? "Unknown Error" : found->second;
}

// The order decides which error wins: a missing library, then a fault, then a machine without
// devices.
nvmlReturn_t nvmlInit_v2()
{
    if (const nvmlReturn_t status = Installed())
        return status;
    if (const nvmlReturn_t fault = CmCudaFaults::Take(EmCudaCall::NvmlInit))
        return fault;
    return CmCudaFaults::Machine().m_devices.empty() ? NVML_ERROR_DRIVER_NOT_LOADED : NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetCount_v2(uint32_t* count)
{
    if (const nvmlReturn_t fault = CmCudaFaults::Take(EmCudaCall::NvmlDeviceGetCount))
        return fault;
    if (count == nullptr)
        return NVML_ERROR_INVALID_ARGUMENT;
    // Capped at the size of the handle table, so every index below the count has a handle.
    const size_t devices = CmCudaFaults::Machine().m_devices.size();
    *count = static_cast<uint32_t>(devices < MostDevices ? devices : MostDevices);
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetHandleByIndex_v2(uint32_t index, nvmlDevice_t* device)
{
    if (const nvmlReturn_t fault = CmCudaFaults::Take(EmCudaCall::NvmlDeviceGetHandleByIndex))
        return fault;
    if (device == nullptr || index >= MostDevices || index >= CmCudaFaults::Machine().m_devices.size())
        return NVML_ERROR_INVALID_ARGUMENT;
    *device = const_cast<nvmlDevice_t>(Handles() + index);
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetPciInfo_v3(nvmlDevice_t handle, nvmlPciInfo_t* pci)
{
    if (const nvmlReturn_t fault = CmCudaFaults::Take(EmCudaCall::NvmlDeviceGetPciInfo))
        return fault;
    SmCudaDevice device;
    if (pci == nullptr || !DeviceOf(handle, device))
        return NVML_ERROR_INVALID_ARGUMENT;
    *pci = {};
    // Copies at most one byte less than the field; the reset above supplies the final zero. The
    // 16-byte legacy field therefore keeps at most 15 characters.
    std::strncpy(pci->busId, device.m_busId.c_str(), sizeof(pci->busId) - 1);
    std::strncpy(pci->busIdLegacy, device.m_busId.c_str(), sizeof(pci->busIdLegacy) - 1);
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetMemoryInfo(nvmlDevice_t handle, nvmlMemory_t* memory)
{
    if (const nvmlReturn_t fault = CmCudaFaults::Take(EmCudaCall::NvmlDeviceGetMemoryInfo))
        return fault;
    SmCudaDevice device;
    if (memory == nullptr || !DeviceOf(handle, device))
        return NVML_ERROR_INVALID_ARGUMENT;
    *memory = {device.m_memory, device.m_memory, 0};
    return NVML_SUCCESS;
}
} // namespace NmPlatform
