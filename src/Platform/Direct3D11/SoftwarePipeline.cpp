/*
 * Runs a Direct3D 11 style device and immediate context in ordinary memory, accepting a narrow set
 * of formats, states and views. The device's Create calls check their arguments and make objects
 * tied to that device, refusing what the renderer does not support with E_INVALIDARG. The
 * context's setters store those objects in one SmPipelineState, which Draw hands to DrawTriangles,
 * while clears and buffer updates write straight into the resource's bytes. Context calls hold the
 * device's recursive lock, and code that touches texture bytes takes the texture's own lock inside
 * it, so the order is device first, then memory.
 */
#include "Platform/Direct3D11/SoftwarePipeline.h"

#include "Platform/Direct3D11/ShaderByteCode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace NmPlatform::NmD3D11Detail
{
namespace
{
using Guard = std::lock_guard<std::recursive_mutex>;

// Turns an interface pointer from the caller into this pipeline's own class. The result is null
// for a null pointer, an object of another class or one made on another device, so callers need a
// single null test. No reference is added here.
template <class Concrete, class Interface> Concrete* OwnOf(Interface* object, const CmSoftwareDevice& device)
{
    auto* concrete = dynamic_cast<Concrete*>(object);
    return concrete != nullptr && concrete->IsOn(device) ? concrete : nullptr;
}

// Hands a new object to `out`, or E_OUTOFMEMORY.
template <class Interface, class Make> HRESULT Create(Interface** out, Make make)
{
    // The pointer is assigned only after make() has returned, so when an allocation throws, `out`
    // keeps the null the caller stored in it. The catch turns std::bad_alloc into an HRESULT
    // rather than letting it leave a COM style call.
    try
    {
        *out = make();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// NV12 and the depth format are left out, so no render target view is made on them. A format added
// here also needs a case in LayoutOf and a texel size in FillTexels, whose default is four bytes
// in RGBA order.
bool IsColourTarget(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM ||
           format == DXGI_FORMAT_R8_UNORM || format == DXGI_FORMAT_R8G8_UNORM;
}

// None marks a format the pipeline cannot read as colour, and CreateShaderResourceView refuses a
// view on it. NV12 has its own layout, meaning both planes are read together as one colour.
EmTexelLayout LayoutOf(DXGI_FORMAT format)
{
    switch (format)
    {
    case DXGI_FORMAT_R8_UNORM: return EmTexelLayout::R8;
    case DXGI_FORMAT_R8G8_UNORM: return EmTexelLayout::R8G8;
    case DXGI_FORMAT_B8G8R8A8_UNORM: return EmTexelLayout::B8G8R8A8;
    case DXGI_FORMAT_R8G8B8A8_UNORM: return EmTexelLayout::R8G8B8A8;
    case DXGI_FORMAT_NV12: return EmTexelLayout::Nv12Colour;
    default: return EmTexelLayout::None;
    }
}

uint8_t ToUnorm(float value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, gives 0 here
    // instead of reaching the integer cast below.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Adding a half before the cast truncates rounds to the nearest step: 0.5 becomes 127.5 + 0.5
    // = 128.
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

// The colour in the view's texel layout over columns [left, right) and rows [top, bottom) of the
// view's memory.
void FillTexels(CmSoftwareRenderTargetView& target, const float colour[4], UINT left, UINT top, UINT right, UINT bottom)
{
    // Nothing here checks bounds: the caller must pass columns and rows that lie within the
    // texture's memory. Rows count from the start of the memory, so a caller aiming at a chroma
    // plane adds the luma rows itself.
    SmTextureMemory& memory = target.Memory();
    std::lock_guard<std::mutex> bytes(memory.lock);
    const uint8_t r = ToUnorm(colour[0]), g = ToUnorm(colour[1]), b = ToUnorm(colour[2]), a = ToUnorm(colour[3]);
    uint8_t texel[4] = {r, g, b, a};
    uint32_t size = 4;
    // The texel is built as R, G, B, A bytes, then red and blue swap for BGRA, so opaque red is
    // stored as 00 00 FF FF. One and two channel layouts keep the order and copy just the first
    // one or two bytes.
    if (target.Layout() == EmTexelLayout::B8G8R8A8)
        texel[0] = b, texel[2] = r;
    else if (target.Layout() == EmTexelLayout::R8)
        size = 1;
    else if (target.Layout() == EmTexelLayout::R8G8)
        size = 2;
    for (UINT y = top; y < bottom; ++y)
    {
        // The row pitch is in bytes and may exceed width times texel size, so each row is located
        // by pitch. Widening y to size_t first keeps the product from wrapping in 32 bits.
        uint8_t* row = memory.bytes.data() + size_t{y} * memory.rowPitch;
        for (UINT x = left; x < right; ++x)
            std::memcpy(row + size * x, texel, size);
    }
}

template <class Slot, class Interface, size_t N>
void Bind(CmBinding<Slot> (&slots)[N], UINT start, UINT count, Interface* const* objects,
          const CmSoftwareDevice& device)
{
    // Slots past the end of the array are skipped: with N = 8, start = 7 and count = 3, only slot
    // 7 changes. A null array clears the whole range, and a null or foreign object clears its own
    // slot, so an earlier binding does not linger.
    for (UINT i = 0; i < count && start + i < N; ++i)
        slots[start + i] = objects != nullptr ? OwnOf<Slot>(objects[i], device) : nullptr;
}
} // namespace

CmSoftwareContext::CmSoftwareContext(CmSoftwareDevice& device)
    : m_device(device)
    , m_state(std::make_unique<SmPipelineState>())
{
}

CmSoftwareContext::~CmSoftwareContext() = default;

CmSoftwareDevice::~CmSoftwareDevice() = default;

HRESULT CmSoftwareDevice::CreateVertexShader(const void* byteCode, SIZE_T size, ID3D11ClassLinkage* linkage,
                                             ID3D11VertexShader** shader)
{
    // The out pointer is checked and nulled before anything else can fail, so later error returns
    // leave the caller with null instead of a stale pointer. The other Create calls follow the
    // same order.
    if (shader == nullptr)
        return E_INVALIDARG;
    *shader = nullptr;
    // A failing HRESULT from CmD3D11Faults ends the call before the byte code is examined, so it
    // takes precedence over E_INVALIDARG for bad input.
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateShader); FAILED(fault))
        return fault;
    std::string name;
    SmRegisteredShader registered;
    // The byte code serves only to find a name; the code that runs comes from the registry entry
    // of that name. The tests must stay in this order, since Find needs the name DecodeShader
    // fills in and m_vertex is meaningful only after Find succeeds. An entry without a vertex
    // function is refused.
    if (linkage != nullptr || !DecodeShader(byteCode, size, true, name) || !CmShaderRegistry::Find(name, registered) ||
        registered.m_vertex == nullptr)
        return E_INVALIDARG;
    return Create(shader, [&] { return new CmSoftwareVertexShader(*this, std::move(registered)); });
}

HRESULT CmSoftwareDevice::CreatePixelShader(const void* byteCode, SIZE_T size, ID3D11ClassLinkage* linkage,
                                            ID3D11PixelShader** shader)
{
    if (shader == nullptr)
        return E_INVALIDARG;
    *shader = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateShader); FAILED(fault))
        return fault;
    std::string name;
    SmRegisteredShader registered;
    // The `false` asks DecodeShader for a pixel shader, where CreateVertexShader passes `true`.
    // The entry must carry a pixel function; m_spanWriter is passed on without a check, so it may
    // be null.
    if (linkage != nullptr || !DecodeShader(byteCode, size, false, name) || !CmShaderRegistry::Find(name, registered) ||
        registered.m_pixel == nullptr)
        return E_INVALIDARG;
    return Create(shader,
                  [&] { return new CmSoftwarePixelShader(*this, registered.m_pixel, registered.m_spanWriter); });
}

HRESULT CmSoftwareDevice::CreateSamplerState(const D3D11_SAMPLER_DESC* description, ID3D11SamplerState** sampler)
{
    // A null description returns before the out pointer is cleared, so in that case the caller's
    // variable keeps its old value.
    if (sampler == nullptr || description == nullptr)
        return E_INVALIDARG;
    *sampler = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateSamplerState); FAILED(fault))
        return fault;
    // Point and linear filtering for all three stages are the only filters accepted; mixed,
    // comparison and anisotropic ones fail. The rest of the description goes to the sampler object
    // unchecked.
    if (description->Filter != D3D11_FILTER_MIN_MAG_MIP_POINT && description->Filter != D3D11_FILTER_MIN_MAG_MIP_LINEAR)
        return E_INVALIDARG;
    return Create(sampler, [&] { return new CmSoftwareSamplerState(*this, *description); });
}

HRESULT CmSoftwareDevice::CreateBuffer(const D3D11_BUFFER_DESC* description, const D3D11_SUBRESOURCE_DATA* initialData,
                                       ID3D11Buffer** buffer)
{
    if (buffer == nullptr || description == nullptr)
        return E_INVALIDARG;
    *buffer = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateBuffer); FAILED(fault))
        return fault;
    // The largest buffer the device makes, as a real device's limit of 128 MiB.
    constexpr UINT MaximumBytes = 128u << 20;
    // The bind flags are compared as a whole, so a buffer is either a constant buffer or a vertex
    // buffer, and a combination of flags is refused. Constant buffers must also be a multiple of
    // 16 bytes: 32 passes, 20 does not.
    const UINT bind = description->BindFlags;
    const bool constant = bind == D3D11_BIND_CONSTANT_BUFFER;
    if (description->ByteWidth == 0 || description->ByteWidth > MaximumBytes ||
        description->Usage != D3D11_USAGE_DEFAULT || description->CPUAccessFlags != 0 ||
        (!constant && bind != D3D11_BIND_VERTEX_BUFFER) || (constant && description->ByteWidth % 16 != 0))
        return E_INVALIDARG;
    return Create(buffer,
                  [&]
                  {
                      // The copy length is the new buffer's own size, so pSysMem must point to at
                      // least that many bytes. Without initial data the buffer keeps whatever
                      // contents its constructor gave it.
                      auto* created = new CmSoftwareBuffer(*this, *description);
                      if (initialData != nullptr && initialData->pSysMem != nullptr)
                          std::memcpy(created->m_bytes.data(), initialData->pSysMem, created->m_bytes.size());
                      return created;
                  });
}

HRESULT CmSoftwareDevice::CreateShaderResourceView(ID3D11Resource* resource,
                                                   const D3D11_SHADER_RESOURCE_VIEW_DESC* description,
                                                   ID3D11ShaderResourceView** view)
{
    if (view == nullptr)
        return E_INVALIDARG;
    *view = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateShaderResourceView); FAILED(fault))
        return fault;
    // A buffer passed as the resource gives null here just as a texture of another device does,
    // and both end in E_INVALIDARG.
    CmSoftwareTexture* texture = OwnOf<CmSoftwareTexture>(resource, *this);
    if (texture == nullptr)
        return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC& texel = texture->Memory().description;
    // Decoder output is read by the shader passes too, as the drivers the media code runs on allow.
    if ((texel.BindFlags & (D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_DECODER)) == 0)
        return E_INVALIDARG;
    // With no description the view takes the texture's own format. For NV12 that yields the
    // combined colour layout rather than a single plane.
    DXGI_FORMAT format = texel.Format;
    bool chroma = false;
    if (description != nullptr)
    {
        // MipLevels has to be exactly 1; the Direct3D value of -1 for "all remaining levels" is
        // refused as well.
        if (description->ViewDimension != D3D11_SRV_DIMENSION_TEXTURE2D ||
            description->Texture2D.MostDetailedMip != 0 || description->Texture2D.MipLevels != 1)
            return E_INVALIDARG;
        if (texel.Format == DXGI_FORMAT_NV12)
        {
            // The view format picks the NV12 plane: R8 reads luma, one byte per pixel, and R8G8
            // reads the interleaved chroma pairs. Other textures must be viewed in the format they
            // were made with.
            if (description->Format != DXGI_FORMAT_R8_UNORM && description->Format != DXGI_FORMAT_R8G8_UNORM)
                return E_INVALIDARG;
            chroma = description->Format == DXGI_FORMAT_R8G8_UNORM;
        }
        else if (description->Format != texel.Format)
            return E_INVALIDARG;
        format = description->Format;
    }
    // Formats without a colour layout stop here, such as the depth format, even when the texture's
    // bind flags allow shader reads.
    const EmTexelLayout layout = LayoutOf(format);
    if (layout == EmTexelLayout::None)
        return E_INVALIDARG;
    return Create(view, [&] { return new CmSoftwareShaderResourceView(*this, texture, layout, chroma); });
}

HRESULT CmSoftwareDevice::CreateRenderTargetView(ID3D11Resource* resource, const void* description,
                                                 ID3D11RenderTargetView** view)
{
    if (view == nullptr)
        return E_INVALIDARG;
    *view = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateRenderTargetView); FAILED(fault))
        return fault;
    CmSoftwareTexture* texture = OwnOf<CmSoftwareTexture>(resource, *this);
    // A non-null description is refused whatever it holds, so the view takes its format from the
    // texture and covers the whole of it.
    if (texture == nullptr || description != nullptr)
        return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC& texel = texture->Memory().description;
    // Since IsColourTarget accepts only formats that LayoutOf maps, the layout passed to the view
    // below cannot be None.
    if ((texel.BindFlags & D3D11_BIND_RENDER_TARGET) == 0 || !IsColourTarget(texel.Format))
        return E_INVALIDARG;
    return Create(view, [&] { return new CmSoftwareRenderTargetView(*this, texture, LayoutOf(texel.Format), false); });
}

HRESULT CmSoftwareDevice::CreateDepthStencilView(ID3D11Resource* resource,
                                                 const D3D11_DEPTH_STENCIL_VIEW_DESC* description,
                                                 ID3D11DepthStencilView** view)
{
    if (view == nullptr)
        return E_INVALIDARG;
    *view = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateDepthStencilView); FAILED(fault))
        return fault;
    CmSoftwareTexture* texture = OwnOf<CmSoftwareTexture>(resource, *this);
    if (texture == nullptr || texture->Memory().description.Format != DXGI_FORMAT_D24_UNORM_S8_UINT)
        return E_INVALIDARG;
    // A null description means the whole texture. Non-zero Flags would ask for a read-only view,
    // which is not offered. The layout is None because ClearDepthStencilView works on the packed
    // depth and stencil bits directly instead of through a colour layout.
    if (description != nullptr && (description->Format != DXGI_FORMAT_D24_UNORM_S8_UINT ||
                                   description->ViewDimension != D3D11_DSV_DIMENSION_TEXTURE2D ||
                                   description->Flags != 0 || description->Texture2D.MipSlice != 0))
        return E_INVALIDARG;
    return Create(view, [&] { return new CmSoftwareDepthStencilView(*this, texture, EmTexelLayout::None, false); });
}

HRESULT CmSoftwareDevice::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byteCode,
                                            SIZE_T size, ID3D11InputLayout** layout)
{
    if (layout == nullptr)
        return E_INVALIDARG;
    *layout = nullptr;
    std::string name;
    SmRegisteredShader shader;
    // The byte code must name a registered vertex shader, because that shader's list of input
    // semantics decides what the layout contains. A null element array is accepted only together
    // with a count of zero.
    if ((elements == nullptr && count > 0) || !DecodeShader(byteCode, size, true, name) ||
        !CmShaderRegistry::Find(name, shader) || shader.m_vertex == nullptr)
        return E_INVALIDARG;
    // Element offsets, appended ones following the element before in their slot.
    std::vector<SmVertexElement> placed(count);
    // Holds, for each input slot, the byte just past the last element placed there. Slots advance
    // independently, so elements of two buffers can be interleaved in the array without disturbing
    // each other's offsets.
    UINT next[SmPipelineState::VertexBufferSlots] = {};
    for (UINT i = 0; i < count; ++i)
    {
        const D3D11_INPUT_ELEMENT_DESC& element = elements[i];
        // Rejecting null names here is also what makes the string comparison in the matching loop
        // below valid.
        if (element.SemanticName == nullptr || element.Format != DXGI_FORMAT_R32G32_FLOAT ||
            element.InputSlot >= SmPipelineState::VertexBufferSlots ||
            element.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA)
            return E_INVALIDARG;
        // Each element is two floats, 8 bytes. Two appended elements in one slot land at 0 and 8;
        // if the second gives offset 16 explicitly, a third appended one lands at 24.
        const UINT offset = element.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? next[element.InputSlot]
                                                                                      : element.AlignedByteOffset;
        placed[i] = {element.InputSlot, offset};
        next[element.InputSlot] = offset + 2 * sizeof(float);
    }
    // The result follows the order of the shader's semantics, not of the caller's array. If the
    // shader lists A then B, and the caller gives B at offset 0 and A at 8, the stored offsets are
    // 8, 0. Extra elements are dropped, and a semantic with no element fails the call.
    std::vector<SmVertexElement> inputs;
    for (const std::string& semantic : shader.m_inputSemantics)
    {
        UINT i = 0;
        // The bound is tested before the element is read. Only semantic index 0 can match, and the
        // first of several equal elements wins.
        while (i < count && !(elements[i].SemanticIndex == 0 && semantic == elements[i].SemanticName))
            ++i;
        if (i == count)
            return E_INVALIDARG;
        inputs.push_back(placed[i]);
    }
    return Create(layout, [&] { return new CmSoftwareInputLayout(*this, std::move(inputs)); });
}

HRESULT CmSoftwareDevice::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* description,
                                                  ID3D11DepthStencilState** state)
{
    if (state == nullptr || description == nullptr)
        return E_INVALIDARG;
    *state = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateDepthStencilState); FAILED(fault))
        return fault;
    // Keep, zero and replace are the stencil operations accepted. The range test on StencilFunc
    // relies on the comparison values running without gaps from NEVER to ALWAYS, and it rejects a
    // zeroed field.
    const auto supported = [](const D3D11_DEPTH_STENCILOP_DESC& face)
    {
        const auto op = [](D3D11_STENCIL_OP o)
        { return o == D3D11_STENCIL_OP_KEEP || o == D3D11_STENCIL_OP_ZERO || o == D3D11_STENCIL_OP_REPLACE; };
        return op(face.StencilFailOp) && op(face.StencilDepthFailOp) && op(face.StencilPassOp) &&
               face.StencilFunc >= D3D11_COMPARISON_NEVER && face.StencilFunc <= D3D11_COMPARISON_ALWAYS;
    };
    // Depth testing is refused outright. The faces are examined only when stencil is on, so a
    // disabled state may leave them unfilled.
    if (description->DepthEnable != 0 ||
        (description->StencilEnable != 0 && (!supported(description->FrontFace) || !supported(description->BackFace))))
        return E_INVALIDARG;
    return Create(state, [&] { return new CmSoftwareDepthStencilState(*this, *description); });
}

void CmSoftwareContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    Guard guard(m_device.Lock());
    // Only the first viewport is kept. An empty call clears the flag and leaves the old rectangle
    // in m_viewport, so readers must test m_hasViewport first.
    m_state->m_hasViewport = count > 0 && viewports != nullptr;
    if (m_state->m_hasViewport)
        m_state->m_viewport = viewports[0];
}

void CmSoftwareContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    Guard guard(m_device.Lock());
    m_state->m_topology = topology;
}

void CmSoftwareContext::IASetInputLayout(ID3D11InputLayout* layout)
{
    Guard guard(m_device.Lock());
    // A null or foreign layout unbinds the current one; the shader setters behave the same way.
    m_state->m_inputLayout = OwnOf<CmSoftwareInputLayout>(layout, m_device);
}

void CmSoftwareContext::IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                           const UINT* strides, const UINT* offsets)
{
    Guard guard(m_device.Lock());
    Bind(m_state->m_vertexBuffers, startSlot, count, buffers, m_device);
    // Uses the same slot limit as Bind, so strides and offsets stay in step with the buffers.
    // Missing arrays reset the values to 0 instead of leaving those of the buffer bound before.
    for (UINT i = 0; i < count && startSlot + i < SmPipelineState::VertexBufferSlots; ++i)
    {
        m_state->m_strides[startSlot + i] = strides != nullptr ? strides[i] : 0;
        m_state->m_offsets[startSlot + i] = offsets != nullptr ? offsets[i] : 0;
    }
}

void CmSoftwareContext::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT)
{
    Guard guard(m_device.Lock());
    m_state->m_vertexShader = OwnOf<CmSoftwareVertexShader>(shader, m_device);
}

void CmSoftwareContext::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT)
{
    Guard guard(m_device.Lock());
    m_state->m_pixelShader = OwnOf<CmSoftwarePixelShader>(shader, m_device);
}

void CmSoftwareContext::PSGetSamplers(UINT startSlot, UINT count, ID3D11SamplerState** samplers)
{
    if (samplers == nullptr)
        return;
    Guard guard(m_device.Lock());
    for (UINT i = 0; i < count; ++i)
    {
        // Every requested entry is written, with null for empty slots and for slots past the end,
        // so the caller's array holds no leftover values.
        const UINT slot = startSlot + i;
        CmSoftwareSamplerState* bound =
            slot < SmShaderResources::SamplerSlots ? m_state->m_samplers[slot].Get() : nullptr;
        // By COM convention the caller owns what a Get call returns and must release it, hence the
        // extra reference on top of the one the binding holds.
        if (bound != nullptr)
            bound->AddRef();
        samplers[i] = bound;
    }
}

void CmSoftwareContext::PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers)
{
    Guard guard(m_device.Lock());
    Bind(m_state->m_samplers, startSlot, count, samplers, m_device);
}

void CmSoftwareContext::PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views)
{
    Guard guard(m_device.Lock());
    Bind(m_state->m_views, startSlot, count, views, m_device);
}

void CmSoftwareContext::PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    Guard guard(m_device.Lock());
    Bind(m_state->m_constants, startSlot, count, buffers, m_device);
}

void CmSoftwareContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                           ID3D11DepthStencilView* depthStencil)
{
    Guard guard(m_device.Lock());
    // One render target: the first view given.
    m_state->m_renderTarget =
        count > 0 && views != nullptr ? OwnOf<CmSoftwareRenderTargetView>(views[0], m_device) : nullptr;
    // Both outputs are replaced on each call, so passing a null depth view unbinds the previous
    // one even if the colour target stays the same.
    m_state->m_depthStencil = OwnOf<CmSoftwareDepthStencilView>(depthStencil, m_device);
}

void CmSoftwareContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT reference)
{
    Guard guard(m_device.Lock());
    m_state->m_depthStencilState = OwnOf<CmSoftwareDepthStencilState>(state, m_device);
    m_state->m_stencilReference = reference;
}

void CmSoftwareContext::UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                          const void* data, UINT, UINT)
{
    Guard guard(m_device.Lock());
    CmSoftwareBuffer* buffer = OwnOf<CmSoftwareBuffer>(resource, m_device);
    // Only whole-buffer updates take effect. Textures, sub-ranges given by a box and other
    // subresources are ignored silently, as the call has no result to report them with.
    if (buffer == nullptr || subresource != 0 || box != nullptr || data == nullptr)
        return;
    // The length comes from the buffer, so `data` must cover its full size even if the caller
    // changed only a few bytes.
    std::memcpy(buffer->m_bytes.data(), data, buffer->m_bytes.size());
}

void CmSoftwareContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4])
{
    Guard guard(m_device.Lock());
    CmSoftwareRenderTargetView* target = OwnOf<CmSoftwareRenderTargetView>(view, m_device);
    if (target == nullptr || colour == nullptr)
        return;
    SmTextureMemory& memory = target->Memory();
    // Uses the row count of the memory rather than the described height, so the fill reaches each
    // row the texture stores.
    FillTexels(*target, colour, 0, 0, memory.description.Width, memory.rows);
}

void CmSoftwareContext::ClearView(ID3D11View* view, const float colour[4], const D3D11_RECT* rectangles, UINT count)
{
    Guard guard(m_device.Lock());
    // ID3D11View is the common base of several view kinds, so it is first cast to a render target
    // view; other kinds become null and the call does nothing.
    CmSoftwareRenderTargetView* target =
        OwnOf<CmSoftwareRenderTargetView>(dynamic_cast<ID3D11RenderTargetView*>(view), m_device);
    if (target == nullptr || colour == nullptr || (count != 0 && rectangles == nullptr))
        return;
    const D3D11_TEXTURE2D_DESC& description = target->Memory().description;
    // A chroma plane has half the width and height and starts after the luma rows. For a 1920 by
    // 1080 texture it spans 960 by 540 texels and begins at row 1080. Rectangles are given in the
    // plane's own coordinates.
    const bool chroma = target->IsChromaPlane();
    const LONG width = static_cast<LONG>(chroma ? description.Width / 2 : description.Width);
    const LONG height = static_cast<LONG>(chroma ? description.Height / 2 : description.Height);
    const UINT firstRow = chroma ? description.Height : 0;
    const D3D11_RECT whole = {0, 0, width, height};
    // A count of zero means the whole view, handled as one pass over `whole`, so `rectangles` is
    // not read and may be null.
    for (UINT i = 0; i < (count == 0 ? 1 : count); ++i)
    {
        const D3D11_RECT& rectangle = count == 0 ? whole : rectangles[i];
        // Clamping before the casts keeps negative edges from turning into huge unsigned values.
        // In a view 100 wide, -10 to 40 becomes 0 to 40, while 120 to 150 becomes 100 to 100,
        // which the test below skips as empty.
        const LONG left = std::clamp<LONG>(rectangle.left, 0, width);
        const LONG top = std::clamp<LONG>(rectangle.top, 0, height);
        const LONG right = std::clamp<LONG>(rectangle.right, 0, width);
        const LONG bottom = std::clamp<LONG>(rectangle.bottom, 0, height);
        if (left < right && top < bottom)
            FillTexels(*target, colour, static_cast<UINT>(left), firstRow + static_cast<UINT>(top),
                       static_cast<UINT>(right), firstRow + static_cast<UINT>(bottom));
    }
}

void CmSoftwareContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil)
{
    Guard guard(m_device.Lock());
    CmSoftwareDepthStencilView* target = OwnOf<CmSoftwareDepthStencilView>(view, m_device);
    if (target == nullptr)
        return;
    SmTextureMemory& memory = target->Memory();
    std::lock_guard<std::mutex> bytes(memory.lock);
    // Depth is scaled to 24 bits, whose largest value is 16777215: 1.0 gives 0xFFFFFF and 0.5
    // gives 0x800000 after rounding. Clamping keeps the result out of the stencil byte.
    const auto depthBits = static_cast<uint32_t>(std::lround(std::clamp(depth, 0.0f, 1.0f) * 16777215.0f));
    for (UINT y = 0; y < memory.rows; ++y)
    {
        uint8_t* row = memory.bytes.data() + size_t{y} * memory.rowPitch;
        for (UINT x = 0; x < memory.description.Width; ++x)
        {
            // Depth sits in the low 24 bits and stencil in the top 8. Each texel is read, changed
            // and written back so that clearing one part keeps the other: clearing only stencil to
            // 2 turns 0x05FFFFFF into 0x02FFFFFF. memcpy avoids reading the byte array through a
            // uint32_t pointer.
            uint32_t texel;
            std::memcpy(&texel, row + 4 * x, 4);
            if ((flags & D3D11_CLEAR_DEPTH) != 0)
                texel = (texel & 0xFF000000u) | depthBits;
            if ((flags & D3D11_CLEAR_STENCIL) != 0)
                texel = (texel & 0x00FFFFFFu) | (uint32_t{stencil} << 24);
            std::memcpy(row + 4 * x, &texel, 4);
        }
    }
}

void CmSoftwareContext::Draw(UINT count, UINT start)
{
    // The lock is held for the whole draw, so a setter called on another thread waits and cannot
    // change the state halfway through the triangles.
    Guard guard(m_device.Lock());
    DrawTriangles(m_device, *m_state, count, start);
}
} // namespace NmPlatform::NmD3D11Detail
