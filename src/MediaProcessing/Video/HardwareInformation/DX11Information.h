#pragma once

#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Luid/Luid.h"
#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmHardwareInformation
{
// The process's register of the Direct3D 11 adapters: enumerated once through one factory, kept
// until RefreshAdapters enumerates again, and handed out as new device entries. Entries handed
// out stay valid after a refresh; the previous generation's own entries are kept until the next
// one. Safe from any thread: the lists, the dump and device creation run under one process-wide
// lock. Failures throw the integrity error (codes as given), NmError::CmError or
// NmError::CmSystemError.
class CmDX11Information
{
public:
    // The process's register, built and populated on first use; a failed build leaves none, so
    // the next call tries again. It goes with its holder (below).
    static CmDX11Information* Instance();

    // A register of its own, populated; the process uses Instance.
    CmDX11Information();
    CmDX11Information(const CmDX11Information&) = delete;
    CmDX11Information& operator=(const CmDX11Information&) = delete;

    // The register's entries in enumeration order. Empty: "No DX11 devices were detected." (2).
    std::vector<std::shared_ptr<SmDX11DeviceInfo>> GetAllAdapters();
    // A device entry on the first adapter with that LUID, or with that enumeration index;
    // none: "... not found in the list." (2).
    std::shared_ptr<SmDX11DeviceInfo> CreateDeviceByAdapterId(const NmPlatform::LUID& luid);
    std::shared_ptr<SmDX11DeviceInfo> CreateDeviceByDX11Index(uint32_t index);
    // The adapter with the most outputs, the earlier one on equal counts; without adapters
    // "No DX11 devices detected." (2).
    std::shared_ptr<SmDX11DeviceInfo> CreateDeviceWithMostDisplaysAttached();
    std::shared_ptr<SmDX11DeviceInfo> GetDX11DeviceInfoWithMostDisplaysAttached();
    NmPlatform::LUID GetAdapterIdWithMostDisplaysAttached();
    int32_t GetDeviceIndexWithMostDisplaysAttached();
    // The UTF-8 name of the first output of the entry at `position` of GetAllAdapters.
    std::string GetDeviceFirstOutputNameByIndex(int32_t position);

    // Enumerates again, then sets the registered adapter-changed event.
    void RefreshAdapters();
    // The next enumeration makes a new factory, which sees adapters and outputs as they are now.
    void RequestFactoryRecreation();
    // One event at most: a second one fails with "Only one adapter change event can be
    // registered" (2); unregistering another fails with "Event is not the same as the current
    // registered one" (2) and keeps the registered one.
    void RegisterAdapterChangedEvent(NmThread::CmCondition* event);
    void UnregisterAdapterChangedEvent(NmThread::CmCondition* event);

    // Creates a device and its immediate context into `entry`, a copy of a register entry.
    void CreateDX11DeviceAndContext(const std::shared_ptr<SmDX11DeviceInfo>& entry);

private:
    static NmThread::CmCriticalSection& InformationLock();
    static NmThread::CmCriticalSection& InstanceLock();

    void PopulateDX11Adapters();
    void CreateDxFactory();
    bool EnumerateOutput(IDXGIAdapter1* adapter, uint32_t output, NmPlatform::CmComPtr<IDXGIOutput>& result);
    void PrintDX11Adapters();
    // A copy of `found` with a new device; under the information lock.
    std::shared_ptr<SmDX11DeviceInfo> CreateDeviceFrom(const SmDX11DeviceInfo& found);

    std::vector<std::shared_ptr<SmDX11DeviceInfo>> m_adapters;
    std::vector<std::shared_ptr<SmDX11DeviceInfo>> m_previousAdapters;
    NmPlatform::CmComPtr<IDXGIFactory1> m_factory;
    uint32_t m_creationFlags = 0;
    D3D_DRIVER_TYPE m_driverType = D3D_DRIVER_TYPE_UNKNOWN; // as an explicit adapter requires
    bool m_createFactory = true;
    // Registered and read on different threads, so kept atomic although no lock guards it.
    std::atomic<NmThread::CmCondition*> m_adapterChangedEvent{nullptr};

    static std::atomic<CmDX11Information*> s_instance;

    friend class CmDX11InformationHolder;
};

// Where Instance keeps the register: built, with the register's locks before it, on its first
// use, and destroyed, register and all, at process end or when the library is unloaded. Whatever
// uses the register until it goes builds the holder before itself.
class CmDX11InformationHolder
{
public:
    static CmDX11InformationHolder& Get();
    ~CmDX11InformationHolder();
    CmDX11InformationHolder(const CmDX11InformationHolder&) = delete;
    CmDX11InformationHolder& operator=(const CmDX11InformationHolder&) = delete;

private:
    friend class CmDX11Information;
    CmDX11InformationHolder();

    std::unique_ptr<CmDX11Information> m_register;
};
} // namespace NmHardwareInformation
