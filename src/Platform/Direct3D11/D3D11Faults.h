#pragma once

#include "Platform/Direct3D11/D3D11.h"
#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The test seam of the Direct3D 11 stand-in: the machine's adapters with their outputs, failures
// of its calls, event queries that stay pending for some polls, the count of live textures and
// how often each call was made.
// By default the machine has one software adapter without outputs, as a server without GPU or
// display has; the setting QM_DISPLAY_OUTPUT (WIDTHxHEIGHT) gives it one output "\\.\DISPLAY1".
// Safe to use from any thread; with nothing injected a call costs one atomic load.
namespace NmPlatform
{
enum class EmD3D11Call : uint32_t
{
    CreateFactory,            // CreateDXGIFactory1
    EnumAdapters,             // IDXGIFactory1::EnumAdapters1, before looking at the index
    GetAdapterDescription,    // IDXGIAdapter1::GetDesc1
    EnumOutputs,              // IDXGIAdapter::EnumOutputs, before looking at the index
    GetOutputDescription,     // IDXGIOutput::GetDesc
    CreateDevice,             // D3D11CreateDevice
    QueryContext,             // QueryInterface of an immediate context
    QueryTexture,             // QueryInterface of a texture
    GetSharedHandle,          // IDXGIResource::GetSharedHandle
    CreateTexture2D,          // ID3D11Device::CreateTexture2D
    OpenSharedResource,       // ID3D11Device::OpenSharedResource
    CreateQuery,              // ID3D11Device::CreateQuery
    Map,                      // ID3D11DeviceContext::Map
    DeviceRemovedReason,      // ID3D11Device::GetDeviceRemovedReason answers with the result
    CreateShaderResourceView, // ID3D11Device::CreateShaderResourceView
    CreateRenderTargetView,   // ID3D11Device::CreateRenderTargetView
    CreateBuffer,             // ID3D11Device::CreateBuffer
    CreateSamplerState,       // ID3D11Device::CreateSamplerState
    CreateShader,             // ID3D11Device::CreateVertexShader and CreatePixelShader
    CreateDepthStencilView,   // ID3D11Device::CreateDepthStencilView
    CreateDepthStencilState,  // ID3D11Device::CreateDepthStencilState
    LoadDxCore,               // LoadDxCoreModule: a failure leaves the machine without "dxcore.dll"
    FindDxCoreExport,         // DxCoreModuleExport: a failure finds no such export
    CreateDxCoreFactory,      // DXCoreCreateAdapterFactory
    CreateDxCoreAdapterList,  // IDXCoreAdapterFactory::CreateAdapterList
    GetDxCoreAdapter,         // IDXCoreAdapterList::GetAdapter
    GetDxCoreProperty,        // IDXCoreAdapter::GetProperty
    Count
};

// One adapter of the machine as GetDesc1 and its outputs' GetDesc give it.
struct SmD3D11Adapter
{
    DXGI_ADAPTER_DESC1 m_description{};
    std::vector<DXGI_OUTPUT_DESC> m_outputs;
    bool m_isIntegrated = false; // as DXCore reports it; hardware is what Flags do not call software
};

class CmD3D11Faults
{
public:
    // The adapters later enumerations find, in enumeration order; empty for a machine without.
    static void InjectAdapters(std::vector<SmD3D11Adapter> adapters);
    // After `skip` calls that go ahead, the next `count` calls of `call` fail with `result`.
    static void Inject(EmD3D11Call call, HRESULT result, uint32_t count = 1, uint32_t skip = 0);
    // Event queries ended from now on answer S_FALSE to their first `polls` GetData calls.
    static void InjectPendingPolls(uint32_t polls);
    // The default machine again, no failures, queries done when ended.
    static void Clear();
    // How many injected failures of `call` are still to come.
    static uint32_t Pending(EmD3D11Call call);
    // Texture objects alive on every device, shared openings included.
    static uint64_t LiveTextureCount();
    // How many times `call` was made since the last Clear, failed ones included.
    static uint64_t CallCount(EmD3D11Call call);

    // The software adapter of the default machine: VendorId 0x1414, DeviceId 0x8C, "Basic Render
    // Driver", flagged software, no outputs.
    static SmD3D11Adapter BasicRenderDriver();
    // Writes `text` into a fixed field of a description, cut to leave its terminating NUL.
    template <size_t N> static void SetText(WCHAR (&field)[N], std::u16string_view text)
    {
        const size_t length = text.size() < N ? text.size() : N - 1;
        for (size_t i = 0; i < N; ++i)
            field[i] = i < length ? text[i] : u'\0';
    }

    // Used by the stand-in.
    static std::vector<SmD3D11Adapter> Adapters();
    static HRESULT Take(EmD3D11Call call);
    static uint32_t PendingPolls();
    static void CountTexture(int delta);
};

using CmD3D11FaultScope = CmSeamScope<CmD3D11Faults>;
} // namespace NmPlatform
