/*
 * Declares the classes behind the software device and the two helpers their QueryInterface methods
 * share. A texture or query holds a counted pointer to its device, and IsOn lets the context check
 * that an object belongs to it before use. The context is a member of the device and forwards its
 * count, so the two live and die together. One recursive lock in the device guards the context's
 * state and the flags on textures and queries, while texture bytes sit in SmTextureMemory, which
 * several texture objects may share.
 */
#pragma once

#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Platform/Direct3D11/TextureMemory.h"

#include <atomic>
#include <memory>
#include <mutex>

// The objects of the software device: the adapter a device is made on, the device with its
// immediate context, textures and event queries. Each counts its own references; children hold
// a reference to their device, so a device lives as long as anything made on it.
namespace NmPlatform::NmD3D11Detail
{
// Answers QueryInterface for `Interface` with `object` seen through it.
template <class Interface, class Object> bool Offer(Object* object, REFIID iid, void** result)
{
    // Callers chain these with ||, so the first match ends the search and adds exactly one
    // reference. The cast is needed as well as the match: with several base interfaces, each has
    // its own address within the object.
    if (!(iid == Interface::Iid))
        return false;
    *result = static_cast<Interface*>(object);
    object->AddRef();
    return true;
}

// The last step of a QueryInterface, after each Offer has declined. It writes through the pointer
// unchecked, so the caller must pass a valid one.
inline HRESULT NoInterface(void** result)
{
    *result = nullptr;
    return E_NOINTERFACE;
}

// Keeps its description and outputs as a constant copy, so the calls need no lock.
// D3D11CreateDevice recognises it by dynamic_cast and takes its LUID.
class CmSoftwareAdapter final : public CmComObject<IDXGIAdapter1>
{
public:
    explicit CmSoftwareAdapter(SmD3D11Adapter adapter);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT EnumOutputs(UINT output, IDXGIOutput** result) override;
    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* description) override;

    // A reference into the adapter, valid as long as the caller holds the adapter.
    const SmD3D11Adapter& Adapter() const { return m_adapter; }

private:
    ~CmSoftwareAdapter() override = default;

    const SmD3D11Adapter m_adapter;
};

class CmSoftwareDevice;
// A forward declaration is enough for the std::unique_ptr member below, but the context's
// constructor and destructor have to be defined where the type is complete.
struct SmPipelineState;

// The immediate context and the multithread face of a device; it is part of the device and
// shares its reference count.
class CmSoftwareContext final : public ID3D11DeviceContext1, public ID3D10Multithread, public ImDirectUpload
{
public:
    explicit CmSoftwareContext(CmSoftwareDevice& device);
    // Public, unlike those of the counted classes, because the context is destroyed as a member of
    // the device.
    ~CmSoftwareContext() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    // Both forward to the device, so releasing the last context pointer can destroy the device and
    // this object with it.
    ULONG AddRef() override;
    ULONG Release() override;
    void GetDevice(ID3D11Device** device) override;

    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                               ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) override;
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void Flush() override;
    void End(ID3D11Asynchronous* async) override;
    HRESULT GetData(ID3D11Asynchronous* async, void* data, UINT size, UINT flags) override;

    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override;
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count) override;
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count) override;
    void PSGetSamplers(UINT startSlot, UINT count, ID3D11SamplerState** samplers) override;
    void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) override;
    void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depthStencil) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT reference) override;
    void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT rowPitch, UINT depthPitch) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) override;
    void ClearView(ID3D11View* view, const float colour[4], const D3D11_RECT* rectangles, UINT count) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) override;
    void Draw(UINT count, UINT start) override;

    // Hold the device's lock across several calls, so that another thread can't slip its own in
    // between.
    void Enter() override;
    void Leave() override;
    BOOL SetMultithreadProtected(BOOL protect) override;
    BOOL GetMultithreadProtected() override;

    // The callback runs during the call with the locks held; its row pointer must not be kept.
    // Rows lie rowPitch bytes apart, which can be more than the width needs.
    HRESULT WriteInPlace(ID3D11Resource* resource, UINT subresource,
                         const std::function<void(uint8_t* rows, UINT rowPitch)>& write) override;
    HRESULT ReadInPlace(ID3D11Resource* resource, UINT subresource,
                        const std::function<void(const uint8_t* rows, UINT rowPitch)>& read) override;

private:
    // The memory of a texture of this device that the processor may reach in place, or null.
    SmTextureMemory* InPlaceMemory(ID3D11Resource* resource, UINT subresource);

    // A plain reference, not a counted one: the device contains this object, and a counted pointer
    // back would keep the count from ever reaching zero.
    CmSoftwareDevice& m_device;
    BOOL m_protected = 0;                     // under the device's lock
    std::unique_ptr<SmPipelineState> m_state; // under the device's lock
};

// Counts references for itself and its context, and is the factory for textures, queries, shaders,
// views and states. The lock and the context are members, so both exist for the whole life of the
// device.
class CmSoftwareDevice final : public CmComObject<ID3D11Device>
{
public:
    CmSoftwareDevice(const LUID& adapter, D3D_FEATURE_LEVEL level);

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* description, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture) override;
    HRESULT OpenSharedResource(HANDLE handle, REFIID iid, void** resource) override;
    HRESULT CreateQuery(const D3D11_QUERY_DESC* description, ID3D11Query** query) override;
    HRESULT GetDeviceRemovedReason() override;
    void GetImmediateContext(ID3D11DeviceContext** context) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_level; }

    HRESULT CreateVertexShader(const void* byteCode, SIZE_T size, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override;
    HRESULT CreatePixelShader(const void* byteCode, SIZE_T size, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* description, ID3D11SamplerState** sampler) override;
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* description, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* description,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const void* description,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* description,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byteCode, SIZE_T size,
                              ID3D11InputLayout** layout) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* description,
                                    ID3D11DepthStencilState** state) override;

    // Adds no reference, unlike GetImmediateContext; use it while the device is held by other
    // means.
    CmSoftwareContext& Context() { return m_context; }
    // Recursive, since a thread between Enter and Leave takes it again in each call it makes.
    std::recursive_mutex& Lock() { return m_lock; }

private:
    // Private: the device goes when the last reference to it, its context or a child is released.
    ~CmSoftwareDevice() override;

    // Has to match the adapter noted in shared memory for OpenSharedResource to accept it.
    const LUID m_adapter;
    const D3D_FEATURE_LEVEL m_level;
    // Declared before the context, so it is built earlier and destroyed later than the context
    // that uses it.
    std::recursive_mutex m_lock;
    // Gets the device while that is still under construction, so the context's constructor may
    // keep the reference but should not call into the device.
    CmSoftwareContext m_context{*this};
};

// One opening of some texture memory on one device. Two openings of a shared texture are two of
// these objects with the same SmTextureMemory: they see each other's bytes but are mapped
// separately.
class CmSoftwareTexture final : public CmComObject<ID3D11Texture2D, IDXGIResource>
{
public:
    CmSoftwareTexture(CmSoftwareDevice& device, std::shared_ptr<SmTextureMemory> memory);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    void GetDevice(ID3D11Device** device) override;
    void GetDesc(D3D11_TEXTURE2D_DESC* description) override;
    HRESULT GetSharedHandle(HANDLE* handle) override;

    // Compares the device object itself, so a texture of another device on the same adapter
    // doesn't count as this one's.
    bool IsOn(const CmSoftwareDevice& device) const { return m_device.Get() == &device; }
    // Dereferences without a check: the constructor must be given memory that isn't null. Lock the
    // memory before touching its bytes.
    SmTextureMemory& Memory() { return *m_memory; }
    // Copy the pointer to keep the bytes alive beyond this texture.
    const std::shared_ptr<SmTextureMemory>& SharedMemory() const { return m_memory; }
    // Under the device's lock.
    bool m_mapped = false;

private:
    ~CmSoftwareTexture() override;

    // Keeps the device, and so its lock and context, alive for as long as the texture exists.
    CmComPtr<CmSoftwareDevice> m_device;
    // Shared ownership: the bytes stay until the last holder lets go, even if the texture that
    // first made them is gone.
    std::shared_ptr<SmTextureMemory> m_memory;
};

// An event query whose state the context drives: End arms it and GetData counts it down. The
// object itself does no waiting.
class CmSoftwareQuery final : public CmComObject<ID3D11Query>
{
public:
    explicit CmSoftwareQuery(CmSoftwareDevice& device);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    void GetDevice(ID3D11Device** device) override;
    // GetData refuses any other size when it is given a buffer.
    UINT GetDataSize() override { return sizeof(BOOL); }
    void GetDesc(D3D11_QUERY_DESC* description) override;

    bool IsOn(const CmSoftwareDevice& device) const { return m_device.Get() == &device; }
    // Under the device's lock: whether End was called, and the polls still to answer S_FALSE.
    bool m_ended = false;
    uint32_t m_pendingPolls = 0;

private:
    ~CmSoftwareQuery() override = default;

    CmComPtr<CmSoftwareDevice> m_device;
};
} // namespace NmPlatform::NmD3D11Detail
