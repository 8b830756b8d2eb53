#include "MediaProcessing/Video/HardwareInformation/DX9Information.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cstring>

namespace NmHardwareInformation
{
using NmError::CmIntegrityError;
using NmPlatform::CmComPtr;
using NmThread::CmCriticalSectionScope;

namespace
{
constexpr char WindowClass[] = "ControllerClass";
} // namespace

std::atomic<CmDX9Information*> CmDX9Information::s_instance{nullptr};
std::atomic<bool> CmDX9Information::s_remoteDisconnected{false};

NmThread::CmCriticalSection& CmDX9Information::InformationLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

NmThread::CmCriticalSection& CmDX9Information::InstanceLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

CmDX9Information* CmDX9Information::Instance()
{
    if (CmDX9Information* instance = s_instance.load(std::memory_order_acquire))
        return instance;
    CmCriticalSectionScope scope(InstanceLock(), true);
    if (CmDX9Information* instance = s_instance.load(std::memory_order_acquire))
        return instance;
    // Published only once populated; a throw leaves the pointer unset.
    std::unique_ptr<CmDX9Information> instance(new CmDX9Information);
    s_instance.store(instance.get(), std::memory_order_release);
    return instance.release();
}

CmDX9Information::CmDX9Information()
{
    PopulateDX9Adapters();
}

std::shared_ptr<SmDX9DeviceInfo> CmDX9Information::CreateDeviceByAdapterId(uint32_t adapterIndex)
{
    CmCriticalSectionScope scope(InformationLock(), true);
    for (const std::shared_ptr<SmDX9DeviceInfo>& entry : m_adapters)
        if (entry->m_adapterIndex == adapterIndex)
        {
            auto copy = std::make_shared<SmDX9DeviceInfo>(*entry);
            copy->m_device = CreateDirect3DDeviceObject(copy->m_direct3D.Get(), copy->m_window, copy->m_adapterIndex);
            return copy;
        }
    throw CmIntegrityError(QM_LOCATION,
                           "Device with DX9 index: " + std::to_string(adapterIndex) + " not found in the list.", 2);
}

uint32_t CmDX9Information::GetDeviceIndexByName(const std::string& name)
{
    CmCriticalSectionScope scope(InformationLock(), true);
    for (const std::shared_ptr<SmDX9DeviceInfo>& entry : m_adapters)
    {
        const char* deviceName = entry->m_identifier.DeviceName;
        if (strnlen(deviceName, sizeof(entry->m_identifier.DeviceName)) == name.size() &&
            std::memcmp(deviceName, name.data(), name.size()) == 0)
            return entry->m_adapterIndex;
    }
    throw CmIntegrityError(QM_LOCATION, "Device with DX9 name: " + name + " not found in the list.", 2);
}

void CmDX9Information::RefreshAdapters()
{
    CmCriticalSectionScope scope(InformationLock(), true);
    for (const std::shared_ptr<SmDX9DeviceInfo>& entry : m_previousAdapters)
        DestroyWindow(entry->m_window);
    m_previousAdapters.clear();
    m_previousAdapters = m_adapters;
    m_adapters.clear();
    PopulateDX9Adapters();
}

void CmDX9Information::RequestDirect3DObjectRecreation()
{
    CmCriticalSectionScope scope(InformationLock(), true);
    m_createDirect3DObject = true;
}

void CmDX9Information::PopulateDX9Adapters()
{
    m_deviceRecreationRequired.store(false, std::memory_order_release);
    m_sessionUnlocked.store(true, std::memory_order_release);
    s_remoteDisconnected.store(false, std::memory_order_release);
    CmCriticalSectionScope scope(InformationLock(), true);
    if (m_adapters.empty())
    {
        if (m_createDirect3DObject)
            CreateDirect3DObject();
        const UINT count = m_direct3D->GetAdapterCount();
        for (UINT ordinal = 0; ordinal < count; ++ordinal)
        {
            auto entry = std::make_shared<SmDX9DeviceInfo>();
            entry->m_adapterIndex = ordinal;
            entry->m_direct3D = m_direct3D;
            entry->m_window = CreateDummyWindow();
            if (FAILED(m_direct3D->GetAdapterIdentifier(ordinal, 0, &entry->m_identifier)))
            {
                // The entry is not kept, so no refresh would ever destroy its window.
                DestroyWindow(entry->m_window);
                throw CmIntegrityError(
                    QM_LOCATION, "Could not get description for adapter with index: " + std::to_string(ordinal), 1);
            }
            m_adapters.push_back(entry);
        }
    }
    PrintDX9Adapters();
}

void CmDX9Information::CreateDirect3DObject()
{
    m_direct3D.Reset();
    if (FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, m_direct3D.ReleaseAndGetAddressOf())))
        throw NmError::CmError(QM_LOCATION, "Error creating Direct3D9Ex object!");
    m_createDirect3DObject = false;
}

HWND CmDX9Information::CreateDummyWindow()
{
    try
    {
        const WNDCLASSA windowClass = {CS_HREDRAW | CS_VREDRAW,
                                       WindowProcedure,
                                       0,
                                       0,
                                       nullptr,
                                       LoadIconA(nullptr, IDI_APPLICATION),
                                       LoadCursorA(nullptr, IDC_ARROW),
                                       GetStockObject(WHITE_BRUSH),
                                       nullptr,
                                       WindowClass};
        // Fails once the class exists, which is all that is needed.
        RegisterClassA(&windowClass);
        const HWND window = CreateWindowExA(0, WindowClass, WindowClass, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                                            nullptr, nullptr, nullptr);
        if (window == nullptr)
            throw NmError::CmSystemError(QM_LOCATION, "Error creating actual window!");
        WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
        return window;
    }
    catch (const NmError::CmSystemError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error creating dummy window needed for initializing a Direct3D9 device!",
                               error);
    }
}

LRESULT CmDX9Information::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
    {
        WTSUnRegisterSessionNotification(window);
    }
    else if (message == WM_WTSSESSION_CHANGE)
    {
        CmDX9Information* information = Instance();
        switch (wParam)
        {
        case WTS_REMOTE_CONNECT: information->m_deviceRecreationRequired.store(true, std::memory_order_release); break;
        case WTS_REMOTE_DISCONNECT: s_remoteDisconnected.store(true, std::memory_order_release); break;
        case WTS_SESSION_LOCK: information->m_sessionUnlocked.store(false, std::memory_order_release); break;
        case WTS_SESSION_UNLOCK:
            // After a remote session the devices are lost, and the unlock brings the console back.
            if (s_remoteDisconnected.load(std::memory_order_acquire))
                information->m_deviceRecreationRequired.store(true, std::memory_order_release);
            else
                information->m_sessionUnlocked.store(true, std::memory_order_release);
            break;
        default: break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

CmComPtr<IDirect3DDevice9Ex> CmDX9Information::CreateDirect3DDeviceObject(IDirect3D9Ex* direct3D, HWND window,
                                                                          uint32_t adapterIndex)
{
    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = 1;
    presentation.BackBufferHeight = 1;
    presentation.BackBufferFormat = D3DFMT_UNKNOWN;
    presentation.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentation.Windowed = 1;
    presentation.hDeviceWindow = nullptr;

    D3DCAPS9 caps{};
    if (FAILED(direct3D->GetDeviceCaps(adapterIndex, D3DDEVTYPE_HAL, &caps)))
        throw NmError::CmError(QM_LOCATION, "Error getting device capabilities!");
    DWORD flags = D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED;
    flags |= (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                  : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    CmComPtr<IDirect3DDevice9Ex> device;
    if (FAILED(direct3D->CreateDeviceEx(adapterIndex, D3DDEVTYPE_HAL, window, flags, &presentation, nullptr,
                                        device.ReleaseAndGetAddressOf())))
        throw NmError::CmError(QM_LOCATION, "Error creating Direct3D device!");
    return device;
}
} // namespace NmHardwareInformation
