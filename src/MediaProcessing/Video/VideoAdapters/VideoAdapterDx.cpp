/*
 * Implements the part of a video adapter that rests on one DXGI adapter. The constructor reads the
 * description and the monitors; the identity getters then answer from that stored description,
 * which does not change and needs no lock. Devices are created on demand: both kinds of surface
 * pool pass through CreateDeviceInfo and CreateDxDevice to CreatePool, one with a new device for
 * each pool, the other with the shared device. The monitor list and the shared device have a lock
 * each, and no method here takes one while holding the other. UpdateAdapter brings the default
 * flag and the monitors up to date from a newer object.
 */
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDx.h"

#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/DxSurface/ImageDxSurfaceFactory.h"
#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <sstream>

namespace NmMediaProcessing
{
using NmHardwareInformation::SmDX11DeviceInfo;
using NmPlatform::CmComPtr;
using NmThread::CmCriticalSectionScope;

CmVideoAdapterDx::CmVideoAdapterDx(CmComPtr<IDXGIAdapter1> adapter, bool isDefault, bool isIntegrated,
                                   uint32_t fullyLoadedThreshold, uint32_t overloadedThreshold)
    : m_fullyLoadedThreshold(fullyLoadedThreshold)
    , m_overloadedThreshold(overloadedThreshold)
    , m_adapter(std::move(adapter))
    , m_isDefault(isDefault)
    , m_isIntegrated(isIntegrated)
{
    // Tests the member, because the parameter has already been moved from.
    if (!m_adapter)
        throw NmError::CmIntegrityError(
            QM_LOCATION, "CmVideoAdapterDx could not be created, it must receive a valid DXGI Adapter", 2);
    if (FAILED(m_adapter->GetDesc1(&m_description)))
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "CmVideoAdapterDx could not get Desc1 from the provided DXGI adapter", 2);
    // An output that cannot be described still drives a monitor; its placeholders count down
    // from -1 so that they never meet each other.
    uint64_t placeholder = static_cast<uint64_t>(-1);
    // DXGI numbers outputs from 0 without gaps and fails past the last one, which ends the loop.
    // An adapter that drives no output simply ends up with an empty list.
    for (UINT index = 0;; ++index)
    {
        CmComPtr<IDXGIOutput> output;
        if (FAILED(m_adapter->EnumOutputs(index, output.ReleaseAndGetAddressOf())) || !output)
            break;
        // Monitor handles are stored as numbers, the form HasMonitor compares. Two outputs without
        // a description would become 0xFFFFFFFFFFFFFFFF and 0xFFFFFFFFFFFFFFFE, and both count as
        // monitors.
        DXGI_OUTPUT_DESC description{};
        if (SUCCEEDED(output->GetDesc(&description)))
            m_monitors.push_back(reinterpret_cast<uintptr_t>(description.Monitor));
        else
            m_monitors.push_back(placeholder--);
    }
    // Comes last because it prints the description and the monitors gathered above.
    PrintDeviceInformation();
}

// Several PCI vendor ids can belong to one vendor. An unknown id throws here and not in the
// constructor, so such an adapter can still be created, and printed too, since
// PrintDeviceInformation writes the raw id.
ImVideoAdapter::vendor_t CmVideoAdapterDx::GetVendor() const
{
    switch (m_description.VendorId)
    {
    case 0x8086:
    case 0x8087:
    case 0x163C: return intel;
    case 0x10DE: return nvidia;
    case 0x1002:
    case 0x1022: return amd;
    case 0x1414: return microsoft;
    default: throw NmError::CmIntegrityError(QM_LOCATION, "GPU Vendor not supported", 0);
    }
}

std::string CmVideoAdapterDx::GetName() const
{
    return NmHardwareInformation::FieldText(m_description.Description);
}

// With thresholds of 80 and 95, a load of 79 is regular, 80 and 94 are fully loaded and 95 is
// overloaded. The classes exclude each other only if the first threshold is not above the second,
// which the constructor takes as given: with 90 and 80, a load of 85 would be both regular and
// overloaded.
bool CmVideoAdapterDx::IsInLoadClass(uint32_t load, load_class_t loadClass) const
{
    switch (loadClass)
    {
    case regular: return load < m_fullyLoadedThreshold;
    case fully_loaded: return m_fullyLoadedThreshold <= load && load < m_overloadedThreshold;
    case overloaded: return load >= m_overloadedThreshold;
    default: return false;
    }
}

// The count is a snapshot; UpdateAdapter may replace the list as soon as the lock is released, so
// a later HasMonitor can answer from another list.
uint64_t CmVideoAdapterDx::GetNumberOfMonitors() const
{
    CmCriticalSectionScope scope(m_monitorLock, true);
    return m_monitors.size();
}

bool CmVideoAdapterDx::HasMonitor(uint64_t monitor) const
{
    CmCriticalSectionScope scope(m_monitorLock, true);
    return std::find(m_monitors.begin(), m_monitors.end(), monitor) != m_monitors.end();
}

void CmVideoAdapterDx::CreateDxDevice(CmComPtr<ID3D11Device>& device, CmComPtr<ID3D11DeviceContext1>& context)
{
    CmComPtr<ID3D11DeviceContext> plain;
    // Direct3D accepts an explicit adapter only together with the unknown driver type; any other
    // type makes the call fail with an invalid argument. The null list of feature levels asks for
    // the default ones.
    const HRESULT created =
        D3D11CreateDevice(m_adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                          device.ReleaseAndGetAddressOf(), nullptr, plain.ReleaseAndGetAddressOf());
    if (FAILED(created))
    {
        // The error's system text is the device's own failure.
        NmPlatform::SetLastError(static_cast<uint32_t>(created));
        std::ostringstream message;
        message << "Failed to create DX11 device on adapter: " << static_cast<const void*>(m_adapter.Get())
                << " Description: " << GetName() << "Error Code: " << static_cast<int32_t>(created);
        throw NmError::CmSystemError(QM_LOCATION, message.str());
    }
    // The device hands out the basic context interface, while the callers work with
    // ID3D11DeviceContext1, so it has to be queried for.
    const HRESULT queried = plain.As(context);
    if (FAILED(queried))
    {
        // The caller's pointer is cleared so that it never holds a device without its context. The
        // error code is set after that, so releasing the device cannot overwrite it.
        device.Reset();
        NmPlatform::SetLastError(static_cast<uint32_t>(queried));
        throw NmError::CmSystemError(QM_LOCATION,
                                     "Failed to query D3D11Device( " + GetName() + ") for D3D11DeviceContext.");
    }
}

std::shared_ptr<SmDX11DeviceInfo> CmVideoAdapterDx::CreateDeviceInfo()
{
    auto info = std::make_shared<SmDX11DeviceInfo>();
    info->m_description = m_description;
    info->m_adapter = m_adapter;
    // Taken from the default flag as it is now; a later UpdateAdapter does not touch descriptions
    // already handed out.
    info->m_dx11Index = IsDefault() ? 0 : -1;
    // If this throws, the half-filled description is dropped and the caller gets nothing.
    CreateDxDevice(info->m_device, info->m_context);
    return info;
}

std::shared_ptr<SmDX11DeviceInfo> CmVideoAdapterDx::GetSharedDeviceInfo()
{
    // Held while the device is being made, so two threads asking first at the same time get the
    // same one, the second after waiting. If creation throws, the member stays empty and the next
    // call tries again.
    CmCriticalSectionScope scope(m_deviceLock, true);
    if (!m_sharedDevice)
        m_sharedDevice = CreateDeviceInfo();
    return m_sharedDevice;
}

std::shared_ptr<CmDxSurfacePool> CmVideoAdapterDx::CreatePool(bool imageSurfaces,
                                                              const std::shared_ptr<SmDX11DeviceInfo>& device)
{
    // The pool kinds differ only in the factory that makes their surfaces; both factories receive
    // the same device description.
    if (imageSurfaces)
        return CmDxSurfacePool::Create(std::make_shared<CmImageDxSurfaceFactory>(device));
    return CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(device));
}

std::shared_ptr<CmDxSurfacePool> CmVideoAdapterDx::CreateSurfacePool(bool imageSurfaces)
{
    return CreatePool(imageSurfaces, CreateDeviceInfo());
}

std::shared_ptr<CmDxSurfacePool> CmVideoAdapterDx::CreateSurfacePoolOnSharedDevice(bool imageSurfaces)
{
    return CreatePool(imageSurfaces, GetSharedDeviceInfo());
}

void CmVideoAdapterDx::PrintDeviceInformation() const
{
    // Shifting by 20 divides by 1048576 and rounds down: 8589934592 bytes print as "8192 MB", and
    // anything below 1048576 as "0 MB".
    const auto megabytes = [](uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; };
    std::ostringstream text;
    text << std::boolalpha;
    text << "----- Dx11 DEVICE INFORMATION -----\r\n"
         << "+------------- Adapter ----------------------\r\n"
         << " Adapter: " << static_cast<const void*>(m_adapter.Get()) << "\r\n"
         << " Default: " << IsDefault() << "\r\n"
         << " Hardware: " << IsHardware() << "\r\n"
         << "++------------ Adapter Description -----------\r\n"
         << "++ DeviceId: " << m_description.DeviceId << "\r\n"
         << "++ VendorId: " << m_description.VendorId << "\r\n"
         << "++ SubSysId: " << m_description.SubSysId << "\r\n"
         << "++ AdapterLuid.HighPart: " << m_description.AdapterLuid.HighPart << "\r\n"
         << "++ AdapterLuid.LowPart: " << m_description.AdapterLuid.LowPart << "\r\n"
         << "++ Description: " << GetName() << "\r\n"
         << "++ Flags: " << m_description.Flags << "\r\n"
         << "++ Revision: " << m_description.Revision << "\r\n"
         << "++ DedicatedVideoMemory: " << megabytes(m_description.DedicatedVideoMemory) << "\r\n"
         << "++ DedicatedSystemMemory: " << megabytes(m_description.DedicatedSystemMemory) << "\r\n"
         << "++ SharedSystemMemory: " << megabytes(m_description.SharedSystemMemory) << "\r\n";
    {
        // The inner block limits the lock to reading the list, so a direct call has released it
        // before the text goes out. Called from UpdateAdapter, the thread holds the lock already
        // and enters it a second time.
        CmCriticalSectionScope scope(m_monitorLock, true);
        text << "++ NumberOfMonitors : " << m_monitors.size() << "\r\n";
        for (const uint64_t monitor : m_monitors)
            text << "+++------------ Adapter Output Description -----------\r\n"
                 << "+++ Monitor(handle): " << reinterpret_cast<const void*>(static_cast<uintptr_t>(monitor)) << "\r\n";
    }
    text << "-----------------------------\r\n";
    NmPlatform::OutputDebugStringA(text.str().c_str());
}

void CmVideoAdapterDx::UpdateAdapter(const std::shared_ptr<CmVideoAdapterDx>& other)
{
    // Checked before anything is changed. The LUID identifies the adapter, so the monitors of
    // another one cannot end up here.
    if (!other || LuidNotEquals(other->GetLuid(), GetLuid()))
        throw NmError::CmIntegrityError(QM_LOCATION, "Provided Adapter is not correct", 2);
    // The list is copied under the other adapter's lock, which is released before this one's is
    // taken. As the two are not held together, two adapters updating from each other at the same
    // time cannot block one another.
    std::vector<uint64_t> monitors;
    {
        CmCriticalSectionScope scope(other->m_monitorLock, true);
        monitors = other->m_monitors;
    }
    // Kept to the end, so the monitors printed are the ones just stored. The default flag is
    // atomic and read without this lock, so another thread may see the new flag shortly before the
    // new monitors.
    CmCriticalSectionScope scope(m_monitorLock, true);
    m_isDefault.store(other->IsDefault());
    m_monitors = std::move(monitors);
    PrintDeviceInformation();
}
} // namespace NmMediaProcessing
