#pragma once

#include "MediaProcessing/Video/HardwareInformation/DX9DeviceInfo.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Window/Window.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmHardwareInformation
{
// The process's register of the Direct3D 9Ex adapters for the renderer's Direct3D 9 path: one
// Direct3D object, one entry per adapter with a hidden window of its own (Direct3D 9 needs a
// focus window to create a device), and the session state those windows hear of: a locked
// session pauses drawing, a remote connection, or an unlock after a remote disconnection, asks
// for new devices. The window procedure runs on the thread that populated the register, when
// that thread dispatches its messages; it writes the session flags, which any thread polls. The
// lists, population, refresh and device creation run under one process-wide lock. Failures throw
// the integrity error (codes as given) or NmError::CmError.
class CmDX9Information
{
public:
    // The process's register, built and populated on first use; a failed build leaves none, so
    // the next call tries again. Never destroyed.
    static CmDX9Information* Instance();

    CmDX9Information(const CmDX9Information&) = delete;
    CmDX9Information& operator=(const CmDX9Information&) = delete;

    // A device entry with a new device on the first adapter with that ordinal; none: "Device with
    // DX9 index: <index> not found in the list." (2).
    std::shared_ptr<SmDX9DeviceInfo> CreateDeviceByAdapterId(uint32_t adapterIndex);
    // The ordinal of the first adapter whose device name is exactly `name`; none: "Device with DX9
    // name: <name> not found in the list." (2).
    uint32_t GetDeviceIndexByName(const std::string& name);
    // Enumerates again. The windows of the list before the previous one are destroyed now, so the
    // windows of the current and the previous list exist side by side. The Direct3D object is
    // kept unless a new one was requested.
    void RefreshAdapters();
    // The next population makes a new Direct3D object.
    void RequestDirect3DObjectRecreation();
    // Both start as (false, true) at each population and then follow the session.
    bool IsDeviceRecreationRequired() const { return m_deviceRecreationRequired.load(std::memory_order_acquire); }
    bool IsSessionUnlocked() const { return m_sessionUnlocked.load(std::memory_order_acquire); }

private:
    CmDX9Information();

    static NmThread::CmCriticalSection& InformationLock();
    static NmThread::CmCriticalSection& InstanceLock();
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static HWND CreateDummyWindow();
    static NmPlatform::CmComPtr<IDirect3DDevice9Ex> CreateDirect3DDeviceObject(IDirect3D9Ex* direct3D, HWND window,
                                                                               uint32_t adapterIndex);

    void PopulateDX9Adapters();
    void CreateDirect3DObject();
    void PrintDX9Adapters();

    std::vector<std::shared_ptr<SmDX9DeviceInfo>> m_adapters;
    std::vector<std::shared_ptr<SmDX9DeviceInfo>> m_previousAdapters;
    NmPlatform::CmComPtr<IDirect3D9Ex> m_direct3D;
    // Written by the window procedure without a lock while other threads poll them.
    std::atomic<bool> m_deviceRecreationRequired{false};
    std::atomic<bool> m_sessionUnlocked{true};
    bool m_createDirect3DObject = true; // under the information lock

    static std::atomic<CmDX9Information*> s_instance;
    static std::atomic<bool> s_remoteDisconnected;
};
} // namespace NmHardwareInformation
