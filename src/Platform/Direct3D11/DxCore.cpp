/*
 * Serves a small DXCore from inside the program: a caller loads the module, looks up the factory
 * export, creates a factory, asks it for an adapter list and reads properties from the adapters in
 * it. Creation and lookup steps, and property reads, first consult CmD3D11Faults::Take, so a
 * configured failure can surface at that step. The same class supplies the adapter data, which a
 * list copies when it is built and each adapter object copies again. Objects reach the caller
 * through HandOut, which leaves the caller holding the reference.
 */
#include "Platform/Direct3D11/DxCore.h"

#include "Platform/Direct3D11/D3D11Faults.h"
#include "Platform/Direct3D11/SoftwareDevice.h"

#include <cstring>
#include <string_view>

namespace NmPlatform::NmD3D11Detail
{
namespace
{
// Hands a new object out through `iid`, or fails and lets it go.
HRESULT HandOut(IUnknown* created, REFIID iid, void** result)
{
    // QueryInterface takes the caller's own reference, so the creator's is dropped afterwards
    // whatever the answer. On success the caller's reference keeps the object alive; on failure
    // the release ends it. The answer is saved first because the object may be gone after Release.
    const HRESULT answer = created->QueryInterface(iid, result);
    created->Release();
    return answer;
}

class CmDxCoreAdapter final : public CmComObject<IDXCoreAdapter>
{
public:
    explicit CmDxCoreAdapter(const SmD3D11Adapter& adapter)
        : m_luid(adapter.m_description.AdapterLuid)
        , m_isHardware((adapter.m_description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) == 0)
        , m_isIntegrated(adapter.m_isIntegrated)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (Offer<IDXCoreAdapter>(this, iid, object) || Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    HRESULT GetProperty(DXCoreAdapterProperty property, size_t bufferSize, void* buffer) override
    {
        // Asked before the property and buffer are looked at, so a configured failure wins over
        // E_INVALIDARG and E_NOTIMPL.
        if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::GetDxCoreProperty); FAILED(fault))
            return fault;
        switch (property)
        {
        case InstanceLuid: return Copy(&m_luid, sizeof(m_luid), bufferSize, buffer);
        case IsHardware: return Copy(&m_isHardware, sizeof(m_isHardware), bufferSize, buffer);
        case IsIntegrated: return Copy(&m_isIntegrated, sizeof(m_isIntegrated), bufferSize, buffer);
        default: return E_NOTIMPL;
        }
    }

private:
    ~CmDxCoreAdapter() override = default;

    static HRESULT Copy(const void* value, size_t size, size_t bufferSize, void* buffer)
    {
        // A larger buffer is accepted but only the value's own bytes are written: IsHardware read
        // into 4 bytes sets the first and leaves the other three as they were.
        if (buffer == nullptr || bufferSize < size)
            return E_INVALIDARG;
        std::memcpy(buffer, value, size);
        return S_OK;
    }

    const LUID m_luid;
    // False when the software bit is set in the adapter's flags: flags 2 give false, flags 0 or 1
    // give true.
    const bool m_isHardware;
    const bool m_isIntegrated;
};

class CmDxCoreAdapterList final : public CmComObject<IDXCoreAdapterList>
{
public:
    CmDxCoreAdapterList()
        : m_adapters(CmD3D11Faults::Adapters())
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (Offer<IDXCoreAdapterList>(this, iid, object) || Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    HRESULT GetAdapter(uint32_t index, REFIID iid, void** adapter) override
    {
        if (adapter == nullptr)
            return E_INVALIDARG;
        *adapter = nullptr;
        if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::GetDxCoreAdapter); FAILED(fault))
            return fault;
        // With two adapters, indices 0 and 1 pass and 2 is refused; an empty list refuses every
        // index.
        if (index >= m_adapters.size())
            return E_INVALIDARG;
        return HandOut(static_cast<IDXCoreAdapter*>(new CmDxCoreAdapter(m_adapters[index])), iid, adapter);
    }

    uint32_t GetAdapterCount() override { return static_cast<uint32_t>(m_adapters.size()); }

private:
    ~CmDxCoreAdapterList() override = default;

    // The list's own constant copy, so the count and the meaning of an index hold for the list's
    // lifetime.
    const std::vector<SmD3D11Adapter> m_adapters;
};

class CmDxCoreAdapterFactory final : public CmComObject<IDXCoreAdapterFactory>
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (Offer<IDXCoreAdapterFactory>(this, iid, object) || Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    HRESULT CreateAdapterList(uint32_t attributeCount, const GUID* filterAttributes, REFIID iid, void** list) override
    {
        if (list == nullptr)
            return E_INVALIDARG;
        *list = nullptr;
        if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateDxCoreAdapterList); FAILED(fault))
            return fault;
        if (attributeCount == 0 || filterAttributes == nullptr)
            return E_INVALIDARG;
        // One unknown attribute refuses the whole request, while repeats of the known one pass.
        // The attributes are only checked; they do not narrow the list.
        for (uint32_t i = 0; i < attributeCount; ++i)
            if (!(filterAttributes[i] == DXCORE_ADAPTER_ATTRIBUTE_D3D11_GRAPHICS))
                return E_INVALIDARG;
        return HandOut(static_cast<IDXCoreAdapterList*>(new CmDxCoreAdapterList), iid, list);
    }

private:
    ~CmDxCoreAdapterFactory() override = default;
};

// The module's handle: any address that is not null serves.
char g_module;
} // namespace
} // namespace NmPlatform::NmD3D11Detail

HRESULT DXCoreCreateAdapterFactory(REFIID iid, void** factory)
{
    using namespace NmPlatform;
    // The null check must precede the write that clears the result, and clearing before the fault
    // check means a failure there leaves null behind.
    if (factory == nullptr)
        return E_INVALIDARG;
    *factory = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateDxCoreFactory); FAILED(fault))
        return fault;
    return NmD3D11Detail::HandOut(static_cast<IDXCoreAdapterFactory*>(new NmD3D11Detail::CmDxCoreAdapterFactory), iid,
                                  factory);
}

namespace NmPlatform
{
void* LoadDxCoreModule()
{
    if (FAILED(CmD3D11Faults::Take(EmD3D11Call::LoadDxCore)))
        return nullptr;
    return &NmD3D11Detail::g_module;
}

void* DxCoreModuleExport(void* module, const char* name)
{
    // Only the address LoadDxCoreModule returns is accepted, and a rejected call returns before
    // Take is consulted.
    if (module != &NmD3D11Detail::g_module || name == nullptr)
        return nullptr;
    if (FAILED(CmD3D11Faults::Take(EmD3D11Call::FindDxCoreExport)))
        return nullptr;
    // Compares the text, not the pointer, and case matters. The caller must cast the result back
    // to PFN_DXCoreCreateAdapterFactory before calling it.
    if (std::string_view(name) == "DXCoreCreateAdapterFactory")
        return reinterpret_cast<void*>(&DXCoreCreateAdapterFactory);
    return nullptr;
}

// Nothing to release: the handle is the address of a static, so it and any export already looked
// up stay usable afterwards.
void FreeDxCoreModule(void*)
{
}
} // namespace NmPlatform
