/*
 * Enumerates the DXGI adapters with their outputs into a list and builds Direct3D 11 devices on
 * copies of its entries. Instance builds the shared register and leaves it with the holder; the
 * constructor fills the list through PopulateDX11Adapters, and RefreshAdapters empties and refills
 * it. The lookups choose an entry under InformationLock and keep the lock while CreateDeviceFrom
 * makes the device. Methods holding that lock call others that take it again, so it must stay
 * re-entrant. Instance takes InstanceLock before InformationLock, so code under InformationLock
 * must not call Instance.
 */
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <sstream>

namespace NmHardwareInformation
{
using NmError::CmIntegrityError;
using NmPlatform::CmComPtr;
using NmThread::CmCriticalSectionScope;

std::atomic<CmDX11Information*> CmDX11Information::s_instance{nullptr};

// One lock for all registers, also those built apart from Instance, so their enumerations run one
// at a time.
NmThread::CmCriticalSection& CmDX11Information::InformationLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

NmThread::CmCriticalSection& CmDX11Information::InstanceLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

CmDX11Information* CmDX11Information::Instance()
{
    // Spares later calls the lock. The acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the filled register.
    if (CmDX11Information* instance = s_instance.load(std::memory_order_acquire))
        return instance;
    CmCriticalSectionScope scope(InstanceLock(), true);
    // Another thread may have built the register while this one waited for the lock.
    if (CmDX11Information* instance = s_instance.load(std::memory_order_acquire))
        return instance;
    // Published only once populated; a throw leaves the pointer unset.
    CmDX11InformationHolder& holder = CmDX11InformationHolder::Get();
    holder.m_register = std::make_unique<CmDX11Information>();
    s_instance.store(holder.m_register.get(), std::memory_order_release);
    return holder.m_register.get();
}

CmDX11InformationHolder& CmDX11InformationHolder::Get()
{
    static CmDX11InformationHolder holder;
    return holder;
}

CmDX11InformationHolder::CmDX11InformationHolder()
{
    // The locks the register's users take are built first, so that they go after it.
    CmDX11Information::InformationLock();
    CmDX11Information::InstanceLock();
}

CmDX11InformationHolder::~CmDX11InformationHolder()
{
    // The destructor's body runs before m_register is destroyed, so the pointer is cleared while
    // the register still exists.
    CmDX11Information::s_instance.store(nullptr, std::memory_order_release);
}

CmDX11Information::CmDX11Information()
{
    PopulateDX11Adapters();
}

std::vector<std::shared_ptr<SmDX11DeviceInfo>> CmDX11Information::GetAllAdapters()
{
    CmCriticalSectionScope scope(InformationLock(), true);
    if (m_adapters.empty())
        throw CmIntegrityError(QM_LOCATION, "No DX11 devices were detected.", 2);
    // The caller gets its own list of shared entries, which a later refresh neither empties nor
    // reorders.
    return m_adapters;
}

std::shared_ptr<SmDX11DeviceInfo> CmDX11Information::CreateDeviceByAdapterId(const NmPlatform::LUID& luid)
{
    CmCriticalSectionScope scope(InformationLock(), true);
    for (const std::shared_ptr<SmDX11DeviceInfo>& entry : m_adapters)
        if (NmMediaProcessing::LuidEquals(entry->m_description.AdapterLuid, luid))
            return CreateDeviceFrom(*entry);
    throw CmIntegrityError(QM_LOCATION,
                           "Device with AdapterId : " + std::to_string(NmMediaProcessing::LuidToInt64(luid)) +
                               " not found in the list.",
                           2);
}

std::shared_ptr<SmDX11DeviceInfo> CmDX11Information::CreateDeviceByDX11Index(uint32_t index)
{
    CmCriticalSectionScope scope(InformationLock(), true);
    // The index is the place in the factory's enumeration, not in m_adapters: if adapter 0 was
    // left out, index 1 is found at position 0. The sign is tested first, as an unset -1 would
    // turn into 4294967295 in the cast.
    for (const std::shared_ptr<SmDX11DeviceInfo>& entry : m_adapters)
        if (entry->m_dx11Index >= 0 && static_cast<uint32_t>(entry->m_dx11Index) == index)
            return CreateDeviceFrom(*entry);
    throw CmIntegrityError(QM_LOCATION, "Device with DX11 index: " + std::to_string(index) + " not found in the list.",
                           2);
}

std::shared_ptr<SmDX11DeviceInfo> CmDX11Information::CreateDeviceFrom(const SmDX11DeviceInfo& found)
{
    // The device goes into the copy, so the register's own entry stays without one. If creation
    // throws, the copy is dropped and the register is unchanged.
    auto copy = std::make_shared<SmDX11DeviceInfo>(found);
    CreateDX11DeviceAndContext(copy);
    return copy;
}

std::shared_ptr<SmDX11DeviceInfo> CmDX11Information::CreateDeviceWithMostDisplaysAttached()
{
    // Held over both steps, so no refresh can replace the list between the choice of the adapter
    // and the lookup by its index.
    CmCriticalSectionScope scope(InformationLock(), true);
    return CreateDeviceByDX11Index(static_cast<uint32_t>(GetDX11DeviceInfoWithMostDisplaysAttached()->m_dx11Index));
}

std::shared_ptr<SmDX11DeviceInfo> CmDX11Information::GetDX11DeviceInfoWithMostDisplaysAttached()
{
    CmCriticalSectionScope scope(InformationLock(), true);
    if (m_adapters.empty())
        throw CmIntegrityError(QM_LOCATION, "No DX11 devices detected.", 2);
    std::shared_ptr<SmDX11DeviceInfo> best = m_adapters.front();
    // Only a larger count replaces the choice: output counts 1, 2, 2 give the second entry. If no
    // adapter has outputs, the first entry stays.
    for (const std::shared_ptr<SmDX11DeviceInfo>& entry : m_adapters)
        if (entry->m_outputs.size() > best->m_outputs.size())
            best = entry;
    return best;
}

NmPlatform::LUID CmDX11Information::GetAdapterIdWithMostDisplaysAttached()
{
    return GetDX11DeviceInfoWithMostDisplaysAttached()->m_description.AdapterLuid;
}

int32_t CmDX11Information::GetDeviceIndexWithMostDisplaysAttached()
{
    return GetDX11DeviceInfoWithMostDisplaysAttached()->m_dx11Index;
}

std::string CmDX11Information::GetDeviceFirstOutputNameByIndex(int32_t position)
{
    CmCriticalSectionScope scope(InformationLock(), true);
    // This is a position in m_adapters, which differs from the DX11 index once an adapter has been
    // left out of the list.
    if (position < 0 || static_cast<size_t>(position) >= m_adapters.size())
        throw CmIntegrityError(QM_LOCATION,
                               "Device with index: " + std::to_string(position) + " not found in the list.", 2);
    const SmDX11DeviceInfo& entry = *m_adapters[static_cast<size_t>(position)];
    if (entry.m_outputs.empty())
        throw CmIntegrityError(
            QM_LOCATION, "Device output name for index: " + std::to_string(position) + " not found in the list.", 2);
    return FieldText(entry.m_outputs.front().DeviceName);
}

void CmDX11Information::RequestFactoryRecreation()
{
    CmCriticalSectionScope scope(InformationLock(), true);
    // Only leaves a mark: the present factory and list stay in use until RefreshAdapters
    // enumerates again.
    m_createFactory = true;
}

void CmDX11Information::RefreshAdapters()
{
    {
        CmCriticalSectionScope scope(InformationLock(), true);
        m_previousAdapters = m_adapters;
        // PopulateDX11Adapters enumerates only into an empty list, so without this the refresh
        // would just print the old one. The assignment above has released the generation before
        // the previous one.
        m_adapters.clear();
        PopulateDX11Adapters();
    }
    // Set after the lock is released, so a woken thread can read the new list without waiting for
    // this one. An enumeration that throws leaves the event unset.
    if (NmThread::CmCondition* event = m_adapterChangedEvent.load(std::memory_order_acquire))
        event->Set();
}

void CmDX11Information::RegisterAdapterChangedEvent(NmThread::CmCondition* event)
{
    NmThread::CmCondition* none = nullptr;
    // Succeeds only while no event is registered, so registering the same event twice fails too.
    // Just the pointer is kept, so the caller must keep the event alive while it is registered.
    if (!m_adapterChangedEvent.compare_exchange_strong(none, event, std::memory_order_acq_rel))
        throw CmIntegrityError(QM_LOCATION, "Only one adapter change event can be registered", 2);
}

void CmDX11Information::UnregisterAdapterChangedEvent(NmThread::CmCondition* event)
{
    // The exchange writes the pointer it found into its first argument on failure, hence the local
    // copy.
    NmThread::CmCondition* registered = event;
    if (!m_adapterChangedEvent.compare_exchange_strong(registered, nullptr, std::memory_order_acq_rel))
        throw CmIntegrityError(QM_LOCATION, "Event is not the same as the current registered one", 2);
}

void CmDX11Information::CreateDX11DeviceAndContext(const std::shared_ptr<SmDX11DeviceInfo>& entry)
{
    CmComPtr<ID3D11DeviceContext> context;
    const HRESULT created =
        D3D11CreateDevice(entry->m_adapter.Get(), m_driverType, nullptr, m_creationFlags, nullptr, 0, D3D11_SDK_VERSION,
                          entry->m_device.ReleaseAndGetAddressOf(), nullptr, context.ReleaseAndGetAddressOf());
    if (FAILED(created))
    {
        // The error's system text is the device's own failure.
        NmPlatform::SetLastError(static_cast<uint32_t>(created));
        std::ostringstream message;
        message << "Failed to create DX11 device on adapter: " << static_cast<const void*>(entry->m_adapter.Get())
                << " Description: " << FieldText(entry->m_description.Description) << " Index: " << entry->m_dx11Index
                << " Flags: " << m_creationFlags << " Driver: " << m_driverType;
        throw NmError::CmSystemError(QM_LOCATION, message.str());
    }
    // D3D11CreateDevice returns the context as ID3D11DeviceContext, while the entry holds the
    // ID3D11DeviceContext1 interface of the same object.
    const HRESULT queried = context.As(entry->m_context);
    if (FAILED(queried))
    {
        NmPlatform::SetLastError(static_cast<uint32_t>(queried));
        throw NmError::CmSystemError(QM_LOCATION, "Failed to query D3D11Device( " +
                                                      FieldText(entry->m_description.Description) +
                                                      ") for D3D11DeviceContext.");
    }
}

void CmDX11Information::PopulateDX11Adapters()
{
    CmCriticalSectionScope scope(InformationLock(), true);
    if (m_adapters.empty())
    {
        if (m_createFactory)
            CreateDxFactory();
        for (UINT index = 0;; ++index)
        {
            // The enumeration ends with DXGI_ERROR_NOT_FOUND; any other failure ends it too, as a
            // factory that keeps failing would otherwise be asked forever.
            CmComPtr<IDXGIAdapter1> adapter;
            if (FAILED(m_factory->EnumAdapters1(index, adapter.ReleaseAndGetAddressOf())) || !adapter)
                break;
            auto entry = std::make_shared<SmDX11DeviceInfo>();
            entry->m_dx11Index = static_cast<int32_t>(index);
            entry->m_adapter = adapter;
            CmComPtr<IDXGIOutput> output;
            // Outputs are read before the adapter's own description, so a failing output
            // description throws even for an adapter that would be left out below.
            for (UINT j = 0; EnumerateOutput(adapter.Get(), j, output); ++j)
            {
                DXGI_OUTPUT_DESC description{};
                if (FAILED(output->GetDesc(&description)))
                    throw CmIntegrityError(
                        QM_LOCATION, "Could not get output descriptor for adapter with index: " + std::to_string(index),
                        1);
                entry->m_outputs.push_back(description);
            }
            // Leaves the adapter out, but the loop still counts its index, so the adapters after
            // it keep their places in the factory's enumeration.
            if (FAILED(adapter->GetDesc1(&entry->m_description)))
                continue;
            m_adapters.push_back(entry);
        }
    }
    PrintDX11Adapters();
}

void CmDX11Information::CreateDxFactory()
{
    m_factory.Reset();
    if (FAILED(CreateDXGIFactory1(IDXGIFactory1::Iid, reinterpret_cast<void**>(m_factory.ReleaseAndGetAddressOf()))))
        throw NmError::CmError(QM_LOCATION, "Fail in creating IDXGIFactory1!");
    // Cleared only on success: after a failure m_factory is null, and the mark makes the next
    // enumeration create a factory before using it.
    m_createFactory = false;
}

bool CmDX11Information::EnumerateOutput(IDXGIAdapter1* adapter, uint32_t output, CmComPtr<IDXGIOutput>& result)
{
    const HRESULT enumerated = adapter->EnumOutputs(output, result.ReleaseAndGetAddressOf());
    // The end of the list and outputs that are not available at present are expected and pass
    // silently. Other results are reported as a signed decimal number. Whatever the result,
    // anything but S_OK ends this adapter's outputs.
    if (enumerated != S_OK && enumerated != DXGI_ERROR_NOT_FOUND && enumerated != DXGI_ERROR_NOT_CURRENTLY_AVAILABLE)
        NmPlatform::OutputDebugStringA(("EnumOutputs() returned " + std::to_string(enumerated) + "\n").c_str());
    return enumerated == S_OK;
}
} // namespace NmHardwareInformation
