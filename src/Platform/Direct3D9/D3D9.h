#pragma once

#include "Platform/Com/Com.h"
#include "Platform/Luid/Luid.h"

// Direct3D 9Ex as the renderer's older drawing path uses it: devices on the machine's adapters
// (the Direct3D 11 stand-in's adapters, in their order) and textures opened on the shared handle
// of a Direct3D 11 texture of the same adapter, whose memory they show. Every call of a device
// runs under that device's lock. Safe from any thread.

enum D3DFORMAT : uint32_t
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_L8 = 50,
};

enum D3DPOOL : uint32_t
{
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
};

enum D3DDEVTYPE : uint32_t
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

enum D3DSWAPEFFECT : uint32_t
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DMULTISAMPLE_TYPE : uint32_t
{
    D3DMULTISAMPLE_NONE = 0,
};

enum D3DRESOURCETYPE : uint32_t
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
};

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr UINT D3D_SDK_VERSION = 32;

constexpr HRESULT D3DERR_NOTAVAILABLE = MakeHresult(0x8876086A);
constexpr HRESULT D3DERR_INVALIDCALL = MakeHresult(0x8876086C);

struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DDISPLAYMODEEX
{
    UINT Size;
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
    UINT ScanLineOrdering;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DLOCKED_RECT
{
    INT Pitch;
    void* pBits;
};

struct LARGE_INTEGER
{
    DWORD LowPart;
    LONG HighPart;
};

constexpr size_t MAX_DEVICE_IDENTIFIER_STRING = 512;

// One adapter as GetAdapterIdentifier gives it; texts are NUL-terminated.
struct D3DADAPTER_IDENTIFIER9
{
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

// The part of the device capabilities the system reads.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD DevCaps;
};

struct D3DDEVICE_CREATION_PARAMETERS
{
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
};

struct IDirect3DSurface9 : IUnknown
{
    static constexpr IID Iid = {0x5176D309, 0x0001, 0x4D09, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x09, 0x01}};

    virtual HRESULT GetDesc(D3DSURFACE_DESC* description) = 0;
    // The whole surface only (no rectangle); one lock at a time.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rectangle, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DTexture9 : IUnknown
{
    static constexpr IID Iid = {0x5176D309, 0x0002, 0x4D09, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x09, 0x02}};

    virtual DWORD GetLevelCount() = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
};

struct IDirect3DDevice9 : IUnknown
{
    static constexpr IID Iid = {0x5176D309, 0x0003, 0x4D09, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x09, 0x03}};

    // One level of A8R8G8B8 or X8R8G8B8 in the default pool. With a shared handle that holds a
    // value, the texture opens the memory of that Direct3D 11 texture (same size, four-byte
    // pixels, same adapter); with one that holds null, it receives the new texture's handle.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
    // What CreateDeviceEx was given.
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
};

struct IDirect3DDevice9Ex : IDirect3DDevice9
{
    static constexpr IID Iid = {0x5176D309, 0x0004, 0x4D09, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x09, 0x04}};

    // Returns at the display's next vertical blank, a tick of 1/60 s on the clock in use. Swap
    // chain 0 only.
    virtual HRESULT WaitForVBlank(UINT swapChain) = 0;
};

struct IDirect3D9Ex : IUnknown
{
    static constexpr IID Iid = {0x5176D309, 0x0005, 0x4D09, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x00, 0x09, 0x05}};

    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterLUID(UINT adapter, NmPlatform::LUID* luid) = 0;
    // The adapter's DXGI description in the Direct3D 9 form: the description, the ids and the
    // revision as DXGI gives them, the name of its first output (or "\\.\DISPLAY" and the
    // ordinal plus one without outputs), and an identifier made of its LUID and ids.
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Every adapter can transform and light in hardware unless the seam says otherwise.
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    // The behaviour flags name exactly one kind of vertex processing, hardware only where the
    // caps offer it; windowed devices only.
    virtual HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                   D3DPRESENT_PARAMETERS* presentation, D3DDISPLAYMODEEX* fullScreenMode,
                                   IDirect3DDevice9Ex** device) = 0;
};

HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3D);
