#pragma once

#include "Platform/Com/Com.h"

// The shader compiler of the software device. A shader text names its entry points as HLSL
// functions; each is carried out by the C++ entry point registered under the same name
// (ShaderRegistry.h), and the byte code names that entry point. An entry point that the text
// does not define, or that has no registered implementation for the profile's stage, fails with
// an error blob in the compiler's words.

constexpr UINT D3DCOMPILE_ENABLE_STRICTNESS = 1u << 11;

struct ID3DBlob : IUnknown
{
    static constexpr IID Iid = {0x5176D311, 0x0020, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20}};

    virtual void* GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;
};

struct D3D_SHADER_MACRO
{
    const char* Name;
    const char* Definition;
};

struct ID3DInclude;

// Profiles "vs_5_0" and "ps_5_0" (any vs_ or ps_ profile compiles the same way). E_INVALIDARG for
// missing text or names; E_FAIL with `errors` for text that does not define the entry point.
HRESULT D3DCompile(const void* source, SIZE_T sourceSize, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, const char* entryPoint, const char* target, UINT flags1, UINT flags2,
                   ID3DBlob** code, ID3DBlob** errors);
