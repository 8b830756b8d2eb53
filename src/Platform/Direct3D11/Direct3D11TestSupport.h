#pragma once

#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11Faults.h"

#include <gtest/gtest.h>

#include <string>

// Adapters, devices and textures of the software device for the tests of its users.
namespace NmPlatform::NmD3D11Test
{
// An adapter with its own LUID low part and `outputs` outputs named "\\.\DISPLAY<n>".
inline SmD3D11Adapter Adapter(const std::u16string& name, uint32_t vendorId, uint32_t luid, int outputs = 0)
{
    SmD3D11Adapter adapter;
    CmD3D11Faults::SetText(adapter.m_description.Description, name);
    adapter.m_description.VendorId = vendorId;
    adapter.m_description.DeviceId = 0x1000 + luid;
    adapter.m_description.SubSysId = 0x20000 + luid;
    adapter.m_description.Revision = 0xA1;
    adapter.m_description.DedicatedVideoMemory = SIZE_T{2048} << 20;
    adapter.m_description.DedicatedSystemMemory = SIZE_T{0};
    adapter.m_description.SharedSystemMemory = SIZE_T{8192} << 20;
    adapter.m_description.AdapterLuid = {luid, 0};
    for (int i = 0; i < outputs; ++i)
    {
        DXGI_OUTPUT_DESC output{};
        const std::string display = "\\\\.\\DISPLAY" + std::to_string(luid * 10 + static_cast<uint32_t>(i));
        CmD3D11Faults::SetText(output.DeviceName, std::u16string(display.begin(), display.end()));
        output.DesktopCoordinates = {1920 * i, 0, 1920 * (i + 1), 1080};
        output.AttachedToDesktop = 1;
        output.Rotation = DXGI_MODE_ROTATION_IDENTITY;
        output.Monitor = reinterpret_cast<HMONITOR>(uintptr_t{0x10000} + luid * 16 + static_cast<uint32_t>(i));
        adapter.m_outputs.push_back(output);
    }
    return adapter;
}

// The adapter of the factory's enumeration at `index`.
inline CmComPtr<IDXGIAdapter1> EnumeratedAdapter(UINT index)
{
    CmComPtr<IDXGIFactory1> factory;
    CmComPtr<IDXGIAdapter1> adapter;
    EXPECT_EQ(S_OK, CreateDXGIFactory1(IDXGIFactory1::Iid, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
    if (factory)
    {
        EXPECT_EQ(S_OK, factory->EnumAdapters1(index, adapter.ReleaseAndGetAddressOf()));
    }
    return adapter;
}

struct SmDevice
{
    CmComPtr<ID3D11Device> device;
    CmComPtr<ID3D11DeviceContext> context;
};

// A device on the adapter enumerated at `index`, as the adapter register creates them.
inline SmDevice CreateDevice(UINT index = 0)
{
    SmDevice created;
    const CmComPtr<IDXGIAdapter1> adapter = EnumeratedAdapter(index);
    EXPECT_EQ(S_OK, D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      created.device.ReleaseAndGetAddressOf(), nullptr,
                                      created.context.ReleaseAndGetAddressOf()));
    return created;
}

inline D3D11_TEXTURE2D_DESC TextureDescription(UINT width, UINT height, DXGI_FORMAT format, D3D11_USAGE usage,
                                               UINT bind, UINT cpu, UINT misc)
{
    return {width, height, 1, 1, format, {1, 0}, usage, bind, cpu, misc};
}

inline D3D11_TEXTURE2D_DESC StagingDescription(UINT width, UINT height, DXGI_FORMAT format)
{
    return TextureDescription(width, height, format, D3D11_USAGE_STAGING, 0,
                              D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0);
}

inline CmComPtr<ID3D11Texture2D> CreateTexture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& description)
{
    CmComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(S_OK, device->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf()));
    return texture;
}
} // namespace NmPlatform::NmD3D11Test
