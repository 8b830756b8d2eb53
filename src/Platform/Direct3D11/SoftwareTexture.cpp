/*
 * Presents a block of texture memory as a Direct3D 11 texture of one device. The object shares
 * ownership of the block, so several textures can show the same bytes, and it answers for
 * description and shared handle straight from it.
 */
#include "Platform/Direct3D11/SoftwareDevice.h"

namespace NmPlatform::NmD3D11Detail
{
CmSoftwareTexture::CmSoftwareTexture(CmSoftwareDevice& device, std::shared_ptr<SmTextureMemory> memory)
    : m_device(&device)
    , m_memory(std::move(memory))
{
    CmD3D11Faults::CountTexture(1);
}

CmSoftwareTexture::~CmSoftwareTexture()
{
    CmD3D11Faults::CountTexture(-1);
}

HRESULT CmSoftwareTexture::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    // Comes after the null check, so a call with a null pointer never reaches the fault list.
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::QueryTexture); FAILED(fault))
    {
        *object = nullptr;
        return fault;
    }
    // IUnknown is reachable through more than one base, so the cast picks one.
    if (Offer<ID3D11Texture2D>(this, iid, object) || Offer<ID3D11Resource>(this, iid, object) ||
        Offer<IDXGIResource>(this, iid, object) || Offer<IUnknown>(static_cast<ID3D11Texture2D*>(this), iid, object))
        return S_OK;
    return NoInterface(object);
}

void CmSoftwareTexture::GetDevice(ID3D11Device** device)
{
    if (device != nullptr)
    {
        // The caller receives its own reference and must release it.
        m_device->AddRef();
        *device = m_device.Get();
    }
}

void CmSoftwareTexture::GetDesc(D3D11_TEXTURE2D_DESC* description)
{
    if (description != nullptr)
        *description = m_memory->description;
}

HRESULT CmSoftwareTexture::GetSharedHandle(HANDLE* handle)
{
    if (handle == nullptr)
        return E_INVALIDARG;
    *handle = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::GetSharedHandle); FAILED(fault))
        return fault;
    // A texture created unshared fails here, with the caller's handle already null.
    if (m_memory->sharedHandle == nullptr)
        return DXGI_ERROR_INVALID_CALL;
    *handle = m_memory->sharedHandle;
    return S_OK;
}
} // namespace NmPlatform::NmD3D11Detail
