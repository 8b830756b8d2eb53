/*
 * Hands out the DXGI side of the software device as a chain: CreateDXGIFactory1 makes a factory,
 * the factory makes adapters by index, and an adapter makes outputs by index. Each object keeps
 * its own copy of its description, so it needs nothing from the object that made it. The calls
 * other than QueryInterface ask CmD3D11Faults::Take for their kind of call, and a failing result
 * is returned before anything is created or filled in.
 */
#include "Platform/Direct3D11/SoftwareDevice.h"

namespace NmPlatform::NmD3D11Detail
{
namespace
{
class CmSoftwareOutput final : public CmComObject<IDXGIOutput>
{
public:
    explicit CmSoftwareOutput(const DXGI_OUTPUT_DESC& description)
        : m_description(description)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (Offer<IDXGIOutput>(this, iid, object) || Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    HRESULT GetDesc(DXGI_OUTPUT_DESC* description) override
    {
        if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::GetOutputDescription); FAILED(fault))
            return fault;
        if (description == nullptr)
            return E_INVALIDARG;
        *description = m_description;
        return S_OK;
    }

private:
    // Private, so outside code can't delete an output directly; it goes when its references are
    // released.
    ~CmSoftwareOutput() override = default;

    const DXGI_OUTPUT_DESC m_description;
};

class CmSoftwareFactory final : public CmComObject<IDXGIFactory1>
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (Offer<IDXGIFactory1>(this, iid, object) || Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** result) override
    {
        if (result == nullptr)
            return E_INVALIDARG;
        *result = nullptr;
        if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::EnumAdapters); FAILED(fault))
            return fault;
        // The list is fetched anew for each call and is local, so the chosen entry can be moved
        // out of it. With two adapters, indices 0 and 1 succeed and 2 gives DXGI_ERROR_NOT_FOUND,
        // which ends a caller's enumeration loop.
        std::vector<SmD3D11Adapter> adapters = CmD3D11Faults::Adapters();
        if (index >= adapters.size())
            return DXGI_ERROR_NOT_FOUND;
        *result = new CmSoftwareAdapter(std::move(adapters[index]));
        return S_OK;
    }

private:
    ~CmSoftwareFactory() override = default;
};
} // namespace

CmSoftwareAdapter::CmSoftwareAdapter(SmD3D11Adapter adapter)
    : m_adapter(std::move(adapter))
{
}

HRESULT CmSoftwareAdapter::QueryInterface(REFIID iid, void** object)
{
    if (Offer<IDXGIAdapter1>(this, iid, object) || Offer<IDXGIAdapter>(this, iid, object) ||
        Offer<IUnknown>(this, iid, object))
        return S_OK;
    return NoInterface(object);
}

HRESULT CmSoftwareAdapter::EnumOutputs(UINT output, IDXGIOutput** result)
{
    if (result == nullptr)
        return E_INVALIDARG;
    *result = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::EnumOutputs); FAILED(fault))
        return fault;
    // Same contract as EnumAdapters1: the first index past the end ends the enumeration, and an
    // adapter without outputs answers so for index 0.
    if (output >= m_adapter.m_outputs.size())
        return DXGI_ERROR_NOT_FOUND;
    *result = new CmSoftwareOutput(m_adapter.m_outputs[output]);
    return S_OK;
}

HRESULT CmSoftwareAdapter::GetDesc1(DXGI_ADAPTER_DESC1* description)
{
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::GetAdapterDescription); FAILED(fault))
        return fault;
    if (description == nullptr)
        return E_INVALIDARG;
    *description = m_adapter.m_description;
    return S_OK;
}
} // namespace NmPlatform::NmD3D11Detail

HRESULT CreateDXGIFactory1(REFIID iid, void** factory)
{
    using namespace NmPlatform;
    if (factory == nullptr)
        return E_INVALIDARG;
    *factory = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateFactory); FAILED(fault))
        return fault;
    CmComPtr<IDXGIFactory1> created;
    // The local pointer holds the first reference and QueryInterface adds the caller's. If the
    // interface is unknown, the local reference is the last one and the factory goes away on
    // return.
    created.Attach(new NmD3D11Detail::CmSoftwareFactory);
    return created->QueryInterface(iid, factory);
}
