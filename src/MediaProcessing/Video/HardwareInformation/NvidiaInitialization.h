#pragma once

#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaHardwareDevice.h"
#include "Platform/Luid/Luid.h"
#include "Primitives/Thread/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace NmHardwareInformation
{
// Makes the probe surface that tries CUDA registration of a texture on a GPU's adapter, with
// the GPU's context current; null when the adapter cannot register and the fallback took over.
using FnNvidiaProbeSurface = std::function<std::shared_ptr<void>(const std::shared_ptr<SmDX11DeviceInfo>& device)>;

// The NVIDIA GPUs of the process: NVML and CUDA are started once, and every GPU gets a record
// with a CUDA context of its own, matched to its Direct3D 11 adapter. Records are found by the
// PCI bus id NVML reports (the device id of the NVIDIA code). Safe from any thread: starting and
// the lookups run under one lock. Start-up failures throw the integrity error, code 2.
class CmNvidiaInitialization
{
public:
    // The process's register, over the process's Direct3D 11 register and the registered probe.
    static CmNvidiaInitialization& Instance();
    // Set once by the NVIDIA surfaces when the library loads; without one no probe is made.
    static void RegisterProbeSurface(FnNvidiaProbeSurface probe);

    // A register of its own over `adapters`; the process uses Instance.
    CmNvidiaInitialization(CmDX11Information& adapters, FnNvidiaProbeSurface probe);
    CmNvidiaInitialization(const CmNvidiaInitialization&) = delete;
    CmNvidiaInitialization& operator=(const CmNvidiaInitialization&) = delete;

    // The first call starts NVML and CUDA and records the GPUs; it runs once even when it fails,
    // and the register then keeps what it recorded before the failure. Later calls do nothing.
    void InitCUDA();
    // The record of the GPU with that PCI bus id, or null.
    std::shared_ptr<SmNvidiaHardwareDevice> GetHardwareDevice(const std::string& busId);
    // The bus id of the first record (in bus id order) whose LUID is `luid`, or "".
    std::string GetBusIdByAdapterId(const NmPlatform::LUID& luid);
    uint32_t DeviceCount();

private:
    void AppendNVSMIToPath();
    void InitNVML();
    void CollectNumberOfDevices();
    void PopulateHardwareList();
    void CollectHardwareMemoryTotal(SmNvidiaHardwareDevice& device);
    void UpdateDX11AdapterIndex();

    CmDX11Information& m_adapters;
    FnNvidiaProbeSurface m_probe;
    NmThread::CmCriticalSection m_lock;
    bool m_initialised = false;
    uint32_t m_deviceCount = 0;
    std::map<std::string, std::shared_ptr<SmNvidiaHardwareDevice>> m_devices;
};
} // namespace NmHardwareInformation
