/*
 * Gives tests short ways to get an adapter, a device with its context, and textures on it.
 * CreateDevice goes through EnumeratedAdapter, and the description helpers feed CreateTexture.
 * Failures are recorded with EXPECT and not ASSERT, because ASSERT cannot be used in a function
 * that returns a value; a caller may thus receive a null pointer after a failure.
 */
#pragma once

#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11AdapterTestSupport.h"
#include "Platform/Direct3D11/D3D11Faults.h"

#include <gtest/gtest.h>

#include <string>

// Adapters, devices and textures of the software device for the tests of its users.
namespace NmPlatform::NmD3D11Test
{
// The adapter of the factory's enumeration at `index`.
inline CmComPtr<IDXGIAdapter1> EnumeratedAdapter(UINT index)
{
    CmComPtr<IDXGIFactory1> factory;
    CmComPtr<IDXGIAdapter1> adapter;
    EXPECT_EQ(S_OK, CreateDXGIFactory1(IDXGIFactory1::Iid, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
    // The failed expectation above does not stop the function, so a null factory has to be skipped
    // here.
    if (factory)
    {
        EXPECT_EQ(S_OK, factory->EnumAdapters1(index, adapter.ReleaseAndGetAddressOf()));
    }
    return adapter;
}

// Holds a counted reference to each of the two, so copies share one device and context.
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
    // An explicit adapter goes with the UNKNOWN driver type; HARDWARE is for a null adapter.
    EXPECT_EQ(S_OK, D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      created.device.ReleaseAndGetAddressOf(), nullptr,
                                      created.context.ReleaseAndGetAddressOf()));
    return created;
}

inline D3D11_TEXTURE2D_DESC TextureDescription(UINT width, UINT height, DXGI_FORMAT format, D3D11_USAGE usage,
                                               UINT bind, UINT cpu, UINT misc)
{
    // One mip level, one array slice and one sample of quality 0 are fixed here.
    return {width, height, 1, 1, format, {1, 0}, usage, bind, cpu, misc};
}

inline D3D11_TEXTURE2D_DESC StagingDescription(UINT width, UINT height, DXGI_FORMAT format)
{
    // Both access flags are set so that the same texture can be mapped for reading, writing or
    // both.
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
