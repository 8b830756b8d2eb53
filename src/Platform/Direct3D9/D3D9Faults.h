#pragma once

#include "Platform/Direct3D9/D3D9.h"
#include "Platform/Seam/SeamScope.h"

#include <cstdint>

// The test seam of the Direct3D 9 stand-in: failures of its calls. The adapters are the
// Direct3D 11 seam's. Safe to use from any thread; with nothing injected a call costs one atomic
// load.
namespace NmPlatform
{
enum class EmD3D9Call : uint32_t
{
    CreateObject,         // Direct3DCreate9Ex
    CreateDevice,         // IDirect3D9Ex::CreateDeviceEx
    CreateTexture,        // IDirect3DDevice9::CreateTexture
    GetSurfaceLevel,      // IDirect3DTexture9::GetSurfaceLevel
    GetAdapterIdentifier, // IDirect3D9Ex::GetAdapterIdentifier
    GetDeviceCaps,        // IDirect3D9Ex::GetDeviceCaps
};

class CmD3D9Faults
{
public:
    // After `skip` calls that go ahead, the next `count` calls of `call` fail with `result`.
    static void Inject(EmD3D9Call call, HRESULT result, uint32_t count = 1, uint32_t skip = 0);
    // Later GetDeviceCaps calls report `devCaps` (D3DDEVCAPS_...) for every adapter.
    static void InjectDeviceCaps(DWORD devCaps);
    static void Clear();
    // WaitForVBlank calls since the last Clear.
    static uint64_t VBlankWaitCount();

    // Used by the stand-in.
    static HRESULT Take(EmD3D9Call call);
    static DWORD DeviceCaps();
    static void CountVBlankWait();
};

using CmD3D9FaultScope = CmSeamScope<CmD3D9Faults>;
} // namespace NmPlatform
