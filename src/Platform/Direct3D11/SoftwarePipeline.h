#pragma once

#include "Platform/Direct3D11/ShaderRegistry.h"
#include "Platform/Direct3D11/SoftwareDevice.h"

#include <atomic>
#include <utility>
#include <vector>

// The drawing objects of the software device. Each counts the references of its users, and holds
// one on the device that made it while it has users. The immediate context binds objects with
// references of its own (CmBinding) that do not keep the device alive, so a device whose users
// have all let go is destroyed with whatever its context still binds.
namespace NmPlatform::NmD3D11Detail
{
template <class Interface> class CmSoftwareChild : public Interface
{
public:
    explicit CmSoftwareChild(CmSoftwareDevice& device)
        : m_device(&device)
    {
        m_device->AddRef();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_INVALIDARG;
        if (Offer<Interface>(this, iid, object) || Offer<ID3D11DeviceChild>(this, iid, object) ||
            Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }
    ULONG AddRef() override
    {
        // A user again, through a getter of the context: the device is alive while it answers.
        const ULONG count = ++m_references;
        if (count == 1)
            m_device->AddRef();
        return count;
    }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
        {
            // The device may go with this reference and release the context's bindings of this object.
            ++m_bindings;
            Unreferenced();
            m_device->Release();
            Unbind();
        }
        return left;
    }
    void GetDevice(ID3D11Device** device) override
    {
        if (device != nullptr)
        {
            m_device->AddRef();
            *device = m_device;
        }
    }
    bool IsOn(const CmSoftwareDevice& device) const { return m_device == &device; }

    void Bind() { ++m_bindings; }
    void Unbind()
    {
        if (--m_bindings == 0 && m_references == 0)
            delete this;
    }

protected:
    ~CmSoftwareChild() override = default;
    // The last user has let go; what only users need may go.
    virtual void Unreferenced() {}

private:
    std::atomic<ULONG> m_references{1};
    std::atomic<ULONG> m_bindings{0};
    CmSoftwareDevice* const m_device;
};

// The context's binding of one object.
template <class T> class CmBinding
{
public:
    CmBinding() = default;
    CmBinding(const CmBinding&) = delete;
    CmBinding& operator=(const CmBinding&) = delete;
    ~CmBinding() { Reset(); }
    CmBinding& operator=(T* object)
    {
        if (object != nullptr)
            object->Bind();
        Reset();
        m_object = object;
        return *this;
    }
    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Unbind();
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

template <class Interface> class CmSoftwareView final : public CmSoftwareChild<Interface>
{
public:
    CmSoftwareView(CmSoftwareDevice& device, CmSoftwareTexture* texture, EmTexelLayout layout, bool chromaPlane)
        : CmSoftwareChild<Interface>(device)
        , m_texture(texture)
        , m_memory(texture->SharedMemory())
        , m_layout(layout)
        , m_chromaPlane(chromaPlane)
    {
    }

    void GetResource(ID3D11Resource** resource) override
    {
        if (resource != nullptr)
        {
            *resource = static_cast<ID3D11Texture2D*>(m_texture.Get());
            if (*resource != nullptr)
                (*resource)->AddRef();
        }
    }

    // The texture's memory, which a binding keeps after the texture object has gone.
    SmTextureMemory& Memory() const { return *m_memory; }
    EmTexelLayout Layout() const { return m_layout; }
    // On NV12: the chroma plane (half width and height) rather than the luma plane.
    bool IsChromaPlane() const { return m_chromaPlane; }

private:
    void Unreferenced() override { m_texture.Reset(); }

    CmComPtr<CmSoftwareTexture> m_texture;
    const std::shared_ptr<SmTextureMemory> m_memory;
    const EmTexelLayout m_layout;
    const bool m_chromaPlane;
};

using CmSoftwareShaderResourceView = CmSoftwareView<ID3D11ShaderResourceView>;
using CmSoftwareRenderTargetView = CmSoftwareView<ID3D11RenderTargetView>;
using CmSoftwareDepthStencilView = CmSoftwareView<ID3D11DepthStencilView>;

class CmSoftwareVertexShader final : public CmSoftwareChild<ID3D11VertexShader>
{
public:
    CmSoftwareVertexShader(CmSoftwareDevice& device, SmRegisteredShader shader)
        : CmSoftwareChild(device)
        , m_shader(std::move(shader))
    {
    }
    const SmRegisteredShader m_shader;
};

class CmSoftwarePixelShader final : public CmSoftwareChild<ID3D11PixelShader>
{
public:
    CmSoftwarePixelShader(CmSoftwareDevice& device, PixelShaderEntry entry, PixelSpanWriter spanWriter)
        : CmSoftwareChild(device)
        , m_entry(entry)
        , m_spanWriter(spanWriter)
    {
    }
    const PixelShaderEntry m_entry;
    const PixelSpanWriter m_spanWriter;
};

class CmSoftwareSamplerState final : public CmSoftwareChild<ID3D11SamplerState>
{
public:
    CmSoftwareSamplerState(CmSoftwareDevice& device, const D3D11_SAMPLER_DESC& description)
        : CmSoftwareChild(device)
        , m_description(description)
    {
    }
    void GetDesc(D3D11_SAMPLER_DESC* description) override
    {
        if (description != nullptr)
            *description = m_description;
    }
    EmShaderFilter Filter() const
    {
        return m_description.Filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR ? EmShaderFilter::Linear : EmShaderFilter::Point;
    }

private:
    const D3D11_SAMPLER_DESC m_description;
};

class CmSoftwareBuffer final : public CmSoftwareChild<ID3D11Buffer>
{
public:
    CmSoftwareBuffer(CmSoftwareDevice& device, const D3D11_BUFFER_DESC& description)
        : CmSoftwareChild(device)
        , m_description(description)
        , m_bytes(description.ByteWidth)
    {
    }
    void GetDesc(D3D11_BUFFER_DESC* description) override
    {
        if (description != nullptr)
            *description = m_description;
    }
    const D3D11_BUFFER_DESC m_description;
    std::vector<uint8_t> m_bytes; // under the device's lock
};

// Where each input of one vertex shader comes from: slot and byte offset within a vertex.
struct SmVertexElement
{
    UINT m_slot = 0;
    UINT m_offset = 0;
};

class CmSoftwareInputLayout final : public CmSoftwareChild<ID3D11InputLayout>
{
public:
    CmSoftwareInputLayout(CmSoftwareDevice& device, std::vector<SmVertexElement> elements)
        : CmSoftwareChild(device)
        , m_elements(std::move(elements))
    {
    }
    const std::vector<SmVertexElement> m_elements;
};

class CmSoftwareDepthStencilState final : public CmSoftwareChild<ID3D11DepthStencilState>
{
public:
    CmSoftwareDepthStencilState(CmSoftwareDevice& device, const D3D11_DEPTH_STENCIL_DESC& description)
        : CmSoftwareChild(device)
        , m_description(description)
    {
    }
    void GetDesc(D3D11_DEPTH_STENCIL_DESC* description) override
    {
        if (description != nullptr)
            *description = m_description;
    }
    const D3D11_DEPTH_STENCIL_DESC m_description;
};

// What the immediate context has bound for drawing; under the device's lock.
struct SmPipelineState
{
    static constexpr UINT VertexBufferSlots = 16;

    D3D11_VIEWPORT m_viewport{};
    bool m_hasViewport = false;
    D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    CmBinding<CmSoftwareInputLayout> m_inputLayout;
    CmBinding<CmSoftwareBuffer> m_vertexBuffers[VertexBufferSlots];
    UINT m_strides[VertexBufferSlots] = {};
    UINT m_offsets[VertexBufferSlots] = {};
    CmBinding<CmSoftwareVertexShader> m_vertexShader;
    CmBinding<CmSoftwarePixelShader> m_pixelShader;
    CmBinding<CmSoftwareSamplerState> m_samplers[SmShaderResources::SamplerSlots];
    CmBinding<CmSoftwareShaderResourceView> m_views[SmShaderResources::TextureSlots];
    CmBinding<CmSoftwareBuffer> m_constants[SmShaderResources::ConstantSlots];
    CmBinding<CmSoftwareRenderTargetView> m_renderTarget;
    CmBinding<CmSoftwareDepthStencilView> m_depthStencil;
    CmBinding<CmSoftwareDepthStencilState> m_depthStencilState;
    UINT m_stencilReference = 0;
};

// Draws with the bound state; SoftwareDraw.cpp.
void DrawTriangles(CmSoftwareDevice& device, const SmPipelineState& state, UINT count, UINT start);
} // namespace NmPlatform::NmD3D11Detail
