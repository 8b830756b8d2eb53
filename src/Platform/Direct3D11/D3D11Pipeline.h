/*
 * Declares plain descriptions that a caller fills in and the abstract COM interfaces of the
 * objects made from them; no behaviour is implemented here. Views, shaders and states derive from
 * the device-child interface, while a buffer derives from the resource interface. Samplers,
 * buffers and depth-stencil states can hand their description back through GetDesc. The base
 * interfaces, DXGI_FORMAT and D3D11_USAGE have to be declared before this point, so the position
 * of the include matters.
 */
#pragma once

// Part of D3D11.h, which includes it after the resource interfaces; include D3D11.h.
// The drawing objects of the software device: views, shaders, samplers, buffers, input layouts
// and depth-stencil states, with the descriptions they are made from. Shaders come from the byte
// code of D3DCompile (D3DCompiler.h); each is a C++ entry point of the shader registry.

constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFF;

enum D3D11_PRIMITIVE_TOPOLOGY : uint32_t
{
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
};

// The values are bit patterns: linear minification (0x10), magnification (0x4) and mip selection
// (0x1) add up to 0x15, and point sampling leaves every bit clear.
enum D3D11_FILTER : uint32_t
{
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
};

// Numbering starts at 1, so a zero-filled sampler description names no address mode; all three
// axes have to be set.
enum D3D11_TEXTURE_ADDRESS_MODE : uint32_t
{
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
};

// As with the address modes, 0 is no member: a zero-filled description does not mean "never" or
// "always".
enum D3D11_COMPARISON_FUNC : uint32_t
{
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_STENCIL_OP : uint32_t
{
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
};

enum D3D11_DEPTH_WRITE_MASK : uint32_t
{
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// Bits to be combined: depth and stencil together are 0x1 | 0x2 = 0x3. The enum is unscoped, so
// the result of | is an integer and not a D3D11_CLEAR_FLAG.
enum D3D11_CLEAR_FLAG : uint32_t
{
    D3D11_CLEAR_DEPTH = 0x1,
    D3D11_CLEAR_STENCIL = 0x2,
};

enum D3D11_SRV_DIMENSION : uint32_t
{
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
};

enum D3D11_DSV_DIMENSION : uint32_t
{
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
};

enum D3D11_INPUT_CLASSIFICATION : uint32_t
{
    D3D11_INPUT_PER_VERTEX_DATA = 0,
};

struct D3D11_VIEWPORT
{
    float TopLeftX;
    float TopLeftY;
    float Width;
    float Height;
    float MinDepth;
    float MaxDepth;
};

struct D3D11_SAMPLER_DESC
{
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    float MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    float BorderColor[4];
    float MinLOD;
    float MaxLOD;
};

struct D3D11_BUFFER_DESC
{
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

struct D3D11_TEX2D_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
};

// Texture2D is a plain member and no union is needed, because two-dimensional textures are the one
// view dimension declared.
struct D3D11_SHADER_RESOURCE_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    D3D11_TEX2D_SRV Texture2D;
};

struct D3D11_TEX2D_DSV
{
    UINT MipSlice;
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    UINT Flags;
    D3D11_TEX2D_DSV Texture2D;
};

struct D3D11_INPUT_ELEMENT_DESC
{
    const char* SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    // Counted in bytes from the start of the vertex. In Direct3D, D3D11_APPEND_ALIGNED_ELEMENT
    // places the element after the previous one: behind a three-float position at 0 it means 12.
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    UINT InstanceDataStepRate;
};

struct D3D11_DEPTH_STENCILOP_DESC
{
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};

// Callers initialise this by position, so the member order is part of the interface. Both masks
// are eight bits wide, like the stencil part of a D24S8 texel.
struct D3D11_DEPTH_STENCIL_DESC
{
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    uint8_t StencilReadMask;
    uint8_t StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

struct ID3D11View : ID3D11DeviceChild
{
    // A new reference to the resource the view is on.
    virtual void GetResource(ID3D11Resource** resource) = 0;
};

// The identifiers of this header differ from one another in their second field and last byte
// (0x0010 and 0x10 here); a new interface needs a pair of its own, or QueryInterface could not
// tell the two apart.
struct ID3D11ShaderResourceView : ID3D11View
{
    static constexpr IID Iid = {0x5176D311, 0x0010, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10}};
};

struct ID3D11RenderTargetView : ID3D11View
{
    static constexpr IID Iid = {0x5176D311, 0x0011, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11}};
};

struct ID3D11DepthStencilView : ID3D11View
{
    static constexpr IID Iid = {0x5176D311, 0x0012, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x12}};
};

struct ID3D11VertexShader : ID3D11DeviceChild
{
    static constexpr IID Iid = {0x5176D311, 0x0013, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x13}};
};

struct ID3D11PixelShader : ID3D11DeviceChild
{
    static constexpr IID Iid = {0x5176D311, 0x0014, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x14}};
};

struct ID3D11SamplerState : ID3D11DeviceChild
{
    static constexpr IID Iid = {0x5176D311, 0x0015, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x15}};

    virtual void GetDesc(D3D11_SAMPLER_DESC* description) = 0;
};

// Being a resource, a buffer can be passed wherever an ID3D11Resource pointer is taken, which a
// shader or state cannot.
struct ID3D11Buffer : ID3D11Resource
{
    static constexpr IID Iid = {0x5176D311, 0x0016, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x16}};

    virtual void GetDesc(D3D11_BUFFER_DESC* description) = 0;
};

struct ID3D11InputLayout : ID3D11DeviceChild
{
    static constexpr IID Iid = {0x5176D311, 0x0017, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x17}};
};

struct ID3D11DepthStencilState : ID3D11DeviceChild
{
    static constexpr IID Iid = {0x5176D311, 0x0018, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x18}};

    virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* description) = 0;
};

// Left incomplete: enough for pointers in signatures, but not to create or call one.
struct ID3D11ClassInstance;
struct ID3D11ClassLinkage;
