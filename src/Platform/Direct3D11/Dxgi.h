#pragma once

#include "Platform/Com/Com.h"
#include "Platform/Luid/Luid.h"

// The graphics infrastructure: adapters, their display outputs and shared resources, in the
// shape the media code calls them. Adapters are the ones the software device offers
// (D3D11Faults.h); with nothing configured that is one software rasteriser without outputs, as
// on a machine without a GPU or display. Safe from any thread.

enum DXGI_FORMAT : uint32_t
{
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_NV12 = 103,
};

enum DXGI_MODE_ROTATION : uint32_t
{
    DXGI_MODE_ROTATION_UNSPECIFIED = 0,
    DXGI_MODE_ROTATION_IDENTITY = 1,
    DXGI_MODE_ROTATION_ROTATE90 = 2,
    DXGI_MODE_ROTATION_ROTATE180 = 3,
    DXGI_MODE_ROTATION_ROTATE270 = 4,
};

enum DXGI_ADAPTER_FLAG : uint32_t
{
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2,
};

constexpr HRESULT DXGI_ERROR_INVALID_CALL = MakeHresult(0x887A0001);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = MakeHresult(0x887A0002);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = MakeHresult(0x887A0004);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = MakeHresult(0x887A0005);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = MakeHresult(0x887A0006);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = MakeHresult(0x887A0007);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = MakeHresult(0x887A000A);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = MakeHresult(0x887A0022);

struct DXGI_SAMPLE_DESC
{
    UINT Count;
    UINT Quality;
};

struct DXGI_ADAPTER_DESC1
{
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    NmPlatform::LUID AdapterLuid;
    UINT Flags;
};

struct DXGI_OUTPUT_DESC
{
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};

struct IDXGIOutput : IUnknown
{
    static constexpr IID Iid = {0x5176D301, 0x0001, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* description) = 0;
};

struct IDXGIAdapter : IUnknown
{
    static constexpr IID Iid = {0x5176D301, 0x0002, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

    // DXGI_ERROR_NOT_FOUND past the last output.
    virtual HRESULT EnumOutputs(UINT output, IDXGIOutput** result) = 0;
};

struct IDXGIAdapter1 : IDXGIAdapter
{
    static constexpr IID Iid = {0x5176D301, 0x0003, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};

    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* description) = 0;
};

struct IDXGIFactory1 : IUnknown
{
    static constexpr IID Iid = {0x5176D301, 0x0004, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}};

    // The adapters as the machine has them at the call; DXGI_ERROR_NOT_FOUND past the last one.
    virtual HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** result) = 0;
};

// The face of a texture that other devices open it by.
struct IDXGIResource : IUnknown
{
    static constexpr IID Iid = {0x5176D301, 0x0005, 0x4D11, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}};

    // The handle of a texture created shared; DXGI_ERROR_INVALID_CALL and null for any other.
    virtual HRESULT GetSharedHandle(HANDLE* handle) = 0;
};

// A factory for IDXGIFactory1.
HRESULT CreateDXGIFactory1(REFIID iid, void** factory);
