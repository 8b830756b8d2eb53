#pragma once

#include "Platform/Direct3D11/Dxgi.h"

#include <functional>

// The Direct3D 11 device the media code draws, decodes and copies on: a software device whose
// textures live in memory. Devices of one adapter share memory, so a texture created shared
// opens on any of them; another adapter's devices cannot open it. Every call of a device and of
// its immediate context runs under that device's lock, as with multithread protection on, so a
// device may be used from several threads. Texture formats: NV12, R8, R8G8, R8G8B8A8,
// B8G8R8A8 and D24_UNORM_S8_UINT (depth stencil only), one mip level, no arrays or multisampling. Staging textures map
// with a row pitch wider than the row; the chroma rows of NV12 follow the luma rows at the same pitch.

enum D3D_DRIVER_TYPE : uint32_t
{
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL : uint32_t
{
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_10_0 = 0xA000,
    D3D_FEATURE_LEVEL_10_1 = 0xA100,
    D3D_FEATURE_LEVEL_11_0 = 0xB000,
    D3D_FEATURE_LEVEL_11_1 = 0xB100,
};

constexpr UINT D3D11_SDK_VERSION = 7;

enum D3D11_USAGE : uint32_t
{
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

enum D3D11_BIND_FLAG : uint32_t
{
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,
    D3D11_BIND_DECODER = 0x200,
    D3D11_BIND_VIDEO_ENCODER = 0x400,
};

enum D3D11_CPU_ACCESS_FLAG : uint32_t
{
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

enum D3D11_RESOURCE_MISC_FLAG : uint32_t
{
    D3D11_RESOURCE_MISC_SHARED = 0x2,
};

enum D3D11_MAP : uint32_t
{
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

enum D3D11_QUERY : uint32_t
{
    D3D11_QUERY_EVENT = 0,
};

struct D3D11_TEXTURE2D_DESC
{
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA
{
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE
{
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

struct D3D11_BOX
{
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

struct D3D11_QUERY_DESC
{
    D3D11_QUERY Query;
    UINT MiscFlags;
};

struct ID3D11Device;

struct ID3D11DeviceChild : IUnknown
{
    // A new reference to the device that made the object.
    virtual void GetDevice(ID3D11Device** device) = 0;
};

struct ID3D11Resource : ID3D11DeviceChild
{
    static constexpr IID Iid = {0x5176D311, 0x0001, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}};
};

#include "Platform/Direct3D11/D3D11Pipeline.h"

struct ID3D11Texture2D : ID3D11Resource
{
    static constexpr IID Iid = {0x5176D311, 0x0002, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}};

    virtual void GetDesc(D3D11_TEXTURE2D_DESC* description) = 0;
};

struct ID3D11Asynchronous : ID3D11DeviceChild
{
    static constexpr IID Iid = {0x5176D311, 0x0003, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03}};

    virtual UINT GetDataSize() = 0;
};

struct ID3D11Query : ID3D11Asynchronous
{
    static constexpr IID Iid = {0x5176D311, 0x0004, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04}};

    virtual void GetDesc(D3D11_QUERY_DESC* description) = 0;
};

struct ID3D11DeviceContext : ID3D11DeviceChild
{
    static constexpr IID Iid = {0x5176D311, 0x0005, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05}};

    // Whole-texture copy between textures of this device of one size and format; any other pair
    // is left alone.
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    // The box of the source (all of it when null) to (x, y) of the destination. A box that reaches
    // past the source, or a region that would reach past the destination, copies nothing.
    virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                       ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) = 0;
    // Staging textures only, within the access they were created with; one mapping at a time.
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    virtual void Flush() = 0;
    // Marks the point an event query signals once the work before it is done.
    virtual void End(ID3D11Asynchronous* async) = 0;
    // S_OK and TRUE in `data` once the query has signalled, S_FALSE while it has not.
    virtual HRESULT GetData(ID3D11Asynchronous* async, void* data, UINT size, UINT flags) = 0;

    // Drawing state. Objects of other devices and slots beyond the device's are left alone.
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    virtual void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    virtual void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count) = 0;
    virtual void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count) = 0;
    // New references to the samplers bound from `startSlot`; null where none is.
    virtual void PSGetSamplers(UINT startSlot, UINT count, ID3D11SamplerState** samplers) = 0;
    virtual void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                    ID3D11DepthStencilView* depthStencil) = 0;
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT reference) = 0;
    // Buffers only: the whole buffer from `data` (a box is not supported and copies nothing).
    virtual void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                                   UINT rowPitch, UINT depthPitch) = 0;
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) = 0;
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) = 0;
    // Triangles of `count` vertices from `start` over the viewport; see SoftwareDraw.cpp.
    virtual void Draw(UINT count, UINT start) = 0;
};

using D3D11_RECT = RECT;
struct ID3D11View;

struct ID3D11DeviceContext1 : ID3D11DeviceContext
{
    static constexpr IID Iid = {0x5176D311, 0x0006, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x06}};

    // Render target views only: the rectangles (the whole view without any), each clipped to the
    // view's plane, take the colour.
    virtual void ClearView(ID3D11View* view, const float colour[4], const D3D11_RECT* rectangles, UINT count) = 0;
};

struct ID3D10Multithread : IUnknown
{
    static constexpr IID Iid = {0x5176D311, 0x0007, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07}};

    // Takes and leaves the device's lock for a sequence of calls.
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    // The flag is kept and given back; the device's calls take its lock whatever it says.
    virtual BOOL SetMultithreadProtected(BOOL protect) = 0;
    virtual BOOL GetMultithreadProtected() = 0;
};

// The software device's own face, which real devices lack: the processor writes or reads a
// default-usage texture of this device where its memory is, where a real device needs a staging
// texture and a copy. Callers ask the immediate context for it and keep the staging path without it.
struct ImDirectUpload : IUnknown
{
    static constexpr IID Iid = {0x5176D311, 0x0009, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x09}};

    // Calls `write` once with the texture's rows (NV12 chroma rows after the luma rows) under the
    // locks a copy into it takes; E_INVALIDARG, without calling, for a texture of another device,
    // a staging or immutable one, a mapped one or a subresource other than 0. What `write`
    // throws passes through, with the rows as far as it got.
    virtual HRESULT WriteInPlace(ID3D11Resource* resource, UINT subresource,
                                 const std::function<void(uint8_t* rows, UINT rowPitch)>& write) = 0;
    // The same for reading: `read` sees the rows a copy out of the texture would give, with the
    // same refusals.
    virtual HRESULT ReadInPlace(ID3D11Resource* resource, UINT subresource,
                                const std::function<void(const uint8_t* rows, UINT rowPitch)>& read) = 0;
};

struct ID3D11Device : IUnknown
{
    static constexpr IID Iid = {0x5176D311, 0x0008, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08}};

    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* description, const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture2D** texture) = 0;
    // The texture behind a shared handle, on this device; E_INVALIDARG for a handle of another
    // adapter or of no live texture.
    virtual HRESULT OpenSharedResource(HANDLE handle, REFIID iid, void** resource) = 0;
    // Event queries only.
    virtual HRESULT CreateQuery(const D3D11_QUERY_DESC* description, ID3D11Query** query) = 0;
    // S_OK while the device works.
    virtual HRESULT GetDeviceRemovedReason() = 0;
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;

    // Shaders from D3DCompile's byte code of the matching profile; no class linkage.
    virtual HRESULT CreateVertexShader(const void* byteCode, SIZE_T size, ID3D11ClassLinkage* linkage,
                                       ID3D11VertexShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* byteCode, SIZE_T size, ID3D11ClassLinkage* linkage,
                                      ID3D11PixelShader** shader) = 0;
    // Point and linear filters; the address mode is clamp whatever the description says.
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* description, ID3D11SamplerState** sampler) = 0;
    // Vertex and constant buffers of default usage; constant buffers are multiples of 16 bytes.
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* description, const D3D11_SUBRESOURCE_DATA* initialData,
                                 ID3D11Buffer** buffer) = 0;
    // Without a description the texture's own format (B8G8R8A8, R8G8B8A8, R8, R8G8; an NV12
    // texture reads as colour, its planes converted with the video-range BT.601 matrix); on NV12,
    // R8 is the luma plane and R8G8 the chroma plane.
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                             const D3D11_SHADER_RESOURCE_VIEW_DESC* description,
                                             ID3D11ShaderResourceView** view) = 0;
    // No description: textures bound as render target in B8G8R8A8, R8G8B8A8, R8 or R8G8.
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const void* description,
                                           ID3D11RenderTargetView** view) = 0;
    // D24_UNORM_S8_UINT textures bound as depth stencil.
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* description,
                                           ID3D11DepthStencilView** view) = 0;
    // Two-float elements that give each input the vertex shader of `byteCode` reads.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byteCode,
                                      SIZE_T size, ID3D11InputLayout** layout) = 0;
    // Stencil only: no depth test; stencil operations keep, zero and replace.
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* description,
                                            ID3D11DepthStencilState** state) = 0;
};

// A device on `adapter` (driver type unknown), or on the first adapter when it is null (driver
// type hardware, software or WARP). The feature level is the first of the list the device
// supports (11.1 and below), the highest without a list.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext);
