/*
 * Starts NVML and CUDA once and keeps a record of each GPU under its PCI bus id. InitCUDA checks
 * for the driver library, starts both interfaces and then fills the records, ending with the match
 * to the Direct3D 11 adapters by LUID. The lookups only read what that start left behind, so
 * before it they give null, an empty string or 0. One lock covers the start and the lookups, while
 * the probe function has a separate one because it can be registered before the register exists.
 */
#include "MediaProcessing/Video/HardwareInformation/NvidiaInitialization.h"

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace NmHardwareInformation
{
using namespace NmPlatform;
using NmError::CmIntegrityError;
using NmThread::CmCriticalSectionScope;

namespace
{
constexpr uint32_t FailureCode = 2;

// CUDA hands the LUID over as eight raw bytes, low part first. Copying them avoids reading through
// a misaligned or wrongly typed pointer; on a little-endian machine 34 12 00 00 00 00 00 00 gives
// low part 0x1234 and high part 0.
LUID LuidOf(const cudaDeviceProp& properties)
{
    LUID luid;
    std::memcpy(&luid.LowPart, properties.luid, sizeof(luid.LowPart));
    std::memcpy(&luid.HighPart, properties.luid + sizeof(luid.LowPart), sizeof(luid.HighPart));
    return luid;
}

struct SmRegisteredProbe
{
    std::mutex lock;
    FnNvidiaProbeSurface probe;
};

// Built on first use, so a registration made during static initialisation works whatever order the
// source files are initialised in.
SmRegisteredProbe& RegisteredProbe()
{
    static SmRegisteredProbe registered;
    return registered;
}
} // namespace

CmNvidiaInitialization& CmNvidiaInitialization::Instance()
{
    // The registered probe is looked up at each call and not when the instance is built, so one
    // registered later still takes effect.
    static CmNvidiaInitialization instance(*CmDX11Information::Instance(),
                                           [](const std::shared_ptr<SmDX11DeviceInfo>& device)
                                           {
                                               FnNvidiaProbeSurface probe;
                                               {
                                                   // Copied under the lock but called after its
                                                   // release, so a slow probe does not block
                                                   // registration.
                                                   std::lock_guard<std::mutex> guard(RegisteredProbe().lock);
                                                   probe = RegisteredProbe().probe;
                                               }
                                               return probe ? probe(device) : nullptr;
                                           });
    return instance;
}

void CmNvidiaInitialization::RegisterProbeSurface(FnNvidiaProbeSurface probe)
{
    std::lock_guard<std::mutex> guard(RegisteredProbe().lock);
    RegisteredProbe().probe = std::move(probe);
}

// Only a reference to `adapters` is kept, so it has to outlive this object.
CmNvidiaInitialization::CmNvidiaInitialization(CmDX11Information& adapters, FnNvidiaProbeSurface probe)
    : m_adapters(adapters)
    , m_probe(std::move(probe))
{
}

void CmNvidiaInitialization::InitCUDA()
{
    // A second caller waits here until the running start has ended, so it cannot return while
    // records are still being made.
    CmCriticalSectionScope scope(m_lock, true);
    if (m_initialised)
        return;
    // Set first: a start that fails is not tried again.
    m_initialised = true;
    AppendNVSMIToPath();
    InitNVML();
    // Has to come before the other CUDA driver calls. Any status but 0 is a failure.
    if (const CUresult status = cuInit(0))
        throw CmIntegrityError(QM_LOCATION, CudaDriverErrorText(status, "NVSMI - Error initializing CUDA!"),
                               FailureCode);
    PopulateHardwareList();
}

std::shared_ptr<SmNvidiaHardwareDevice> CmNvidiaInitialization::GetHardwareDevice(const std::string& busId)
{
    CmCriticalSectionScope scope(m_lock, true);
    const auto found = m_devices.find(busId);
    return found == m_devices.end() ? nullptr : found->second;
}

std::string CmNvidiaInitialization::GetBusIdByAdapterId(const LUID& luid)
{
    CmCriticalSectionScope scope(m_lock, true);
    for (const auto& [busId, device] : m_devices)
        if (NmMediaProcessing::LuidToInt64(LuidOf(device->m_properties)) == NmMediaProcessing::LuidToInt64(luid))
            return busId;
    return {};
}

uint32_t CmNvidiaInitialization::DeviceCount()
{
    CmCriticalSectionScope scope(m_lock, true);
    // NVML's count, set before the records are made; after a failed start it can exceed the number
    // of records.
    return m_deviceCount;
}

void CmNvidiaInitialization::AppendNVSMIToPath()
{
    // The loader finds the management library by its own search, so PATH needs no folder; what
    // remains is telling a machine without the NVIDIA driver.
    std::string folder;
    if (!NvmlLibraryFolder(folder))
        throw CmIntegrityError(QM_LOCATION,
                               std::string("NVSMI - Could not find the file '") + NvmlLibraryName +
                                   "' in the loader's search path!Is the latest NVIDIA driver installed ? ",
                               FailureCode);
}

void CmNvidiaInitialization::InitNVML()
{
    if (const nvmlReturn_t status = nvmlInit_v2())
        throw CmIntegrityError(QM_LOCATION, NvmlErrorText(status, "NVSMI - Error initializing NVML!"), FailureCode);
}

void CmNvidiaInitialization::CollectNumberOfDevices()
{
    if (const nvmlReturn_t status = nvmlDeviceGetCount_v2(&m_deviceCount))
        throw CmIntegrityError(QM_LOCATION, NvmlErrorText(status, "NVSMI - Error getting device count!"), FailureCode);
}

void CmNvidiaInitialization::PopulateHardwareList()
{
    // InitCUDA already holds this lock on the same thread, so m_lock must allow its owner to enter
    // again.
    CmCriticalSectionScope scope(m_lock, true);
    CollectNumberOfDevices();
    // Released only once every GPU is recorded, so each probe's texture outlives the matching.
    std::vector<std::shared_ptr<void>> probes;
    // Taken outside the lambda so that errors name this method.
    const NmError::SmSourcePlace place = QM_PLACE;
    const auto fail = [&place](const std::string& message)
    { throw CmIntegrityError(NmError::MakeLocation(place), message, FailureCode); };
    for (uint32_t index = 0; index < m_deviceCount; ++index)
    {
        auto device = std::make_shared<SmNvidiaHardwareDevice>();
        device->m_index = index;
        if (const nvmlReturn_t status = nvmlDeviceGetHandleByIndex_v2(index, &device->m_nvmlHandle))
            fail(NvmlErrorText(status, "NVSMI - Error getting handle of device!"));
        nvmlPciInfo_t pci;
        if (const nvmlReturn_t status = nvmlDeviceGetPciInfo_v3(device->m_nvmlHandle, &pci))
            fail(NvmlErrorText(status, "NVSMI - Error getting PCI info of device!"));
        // The length is bounded by the array in case it holds no terminator. The text links NVML's
        // device to CUDA's and becomes the map key.
        const std::string busId(pci.busId, strnlen(pci.busId, sizeof(pci.busId)));
        if (const CUresult status = cuDeviceGetByPCIBusId(&device->m_cudaDevice, busId.c_str()))
            fail(CudaDriverErrorText(status, "CUDA - Error getting bus id of device!"));
        // The new context also becomes current on this thread. With blocking sync, a thread
        // waiting for the GPU sleeps instead of spinning.
        if (const CUresult status =
                cuCtxCreate_v2(&device->m_cudaContext, CU_CTX_SCHED_BLOCKING_SYNC, device->m_cudaDevice))
            fail(CudaDriverErrorText(status, "CUDA - Error creating CUDA context for device!"));
        if (const cudaError_t status = cudaGetDeviceProperties_v2(&device->m_properties, static_cast<int32_t>(index)))
            fail(CudaRuntimeErrorText(status, "CUDA - Error getting properties for decvice!"));
        const auto entry = m_adapters.CreateDeviceByAdapterId(LuidOf(device->m_properties));
        // Must stay between creating and popping the context, as the probe needs it current. The
        // result may be null, which the list simply holds.
        if (m_probe)
            probes.push_back(m_probe(entry));
        // Popping does not destroy the context: it lives on in the record, and this thread is not
        // left with one more on its stack per GPU.
        if (const CUresult status = cuCtxPopCurrent_v2(nullptr))
            fail(CudaDriverErrorText(status, "CUDA - Error popping created CUDA context!"));
        CollectHardwareMemoryTotal(*device);
        // Stored last, so a GPU whose set-up throws leaves no record, while those before it stay.
        m_devices[busId] = device;
    }
    UpdateDX11AdapterIndex();
}

void CmNvidiaInitialization::CollectHardwareMemoryTotal(SmNvidiaHardwareDevice& device)
{
    nvmlMemory_t memory;
    if (const nvmlReturn_t status = nvmlDeviceGetMemoryInfo(device.m_nvmlHandle, &memory))
        throw CmIntegrityError(QM_LOCATION, NvmlErrorText(status, "Error collecting hardware memory total."),
                               FailureCode);
    // Bytes to whole MiB: 8589934592 becomes 8192.
    device.m_memoryTotal = static_cast<uint32_t>(memory.total >> 20);
}

void CmNvidiaInitialization::UpdateDX11AdapterIndex()
{
    for (const auto& adapter : m_adapters.GetAllAdapters())
    {
        // NVIDIA's PCI vendor id; other adapters cannot match a record.
        if (adapter->m_description.VendorId != 0x10DE)
            continue;
        const LUID& luid = adapter->m_description.AdapterLuid;
        for (const auto& [busId, device] : m_devices)
        {
            const LUID own = LuidOf(device->m_properties);
            if (!NmMediaProcessing::LuidEquals(own, luid))
                continue;
            // The first high part is printed signed and the second unsigned, so one LUID with high
            // part -1 shows as -1 and as 4294967295.
            const std::string line =
                "UpdateDX11AdapterIndex:Adapter matched to Dx Index:" + std::to_string(adapter->m_dx11Index) +
                " DxLuid:" + std::to_string(luid.HighPart) + "-" + std::to_string(luid.LowPart) +
                " NvidiaLuid: " + std::to_string(static_cast<uint32_t>(own.HighPart)) + "-" +
                std::to_string(own.LowPart) + "\n";
            OutputDebugStringA(line.c_str());
            device->m_dx11Index = adapter->m_dx11Index;
            // Only the first record with this LUID gets the index. A GPU without a matching
            // adapter keeps -1.
            break;
        }
    }
}
} // namespace NmHardwareInformation
