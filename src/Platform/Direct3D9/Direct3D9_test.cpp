#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Platform/Direct3D9/D3D9Faults.h"

#include <gtest/gtest.h>

using namespace NmPlatform;
using namespace NmPlatform::NmD3D11Test;

namespace
{
// Returns an empty pointer when the object or the device cannot be made, since EXPECT does not
// stop the test; callers that go on need their own ASSERT. The device stays usable after the local
// object is released.
CmComPtr<IDirect3DDevice9Ex> CreateDevice9(UINT adapter)
{
    CmComPtr<IDirect3D9Ex> direct3D;
    EXPECT_EQ(S_OK, Direct3DCreate9Ex(D3D_SDK_VERSION, direct3D.ReleaseAndGetAddressOf()));
    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = 1;
    presentation.BackBufferHeight = 1;
    presentation.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentation.Windowed = 1;
    CmComPtr<IDirect3DDevice9Ex> device;
    if (direct3D)
    {
        EXPECT_EQ(S_OK, direct3D->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, nullptr, 0x46, &presentation, nullptr,
                                                 device.ReleaseAndGetAddressOf()));
    }
    return device;
}

HANDLE SharedHandle(ID3D11Texture2D* texture)
{
    CmComPtr<IDXGIResource> resource;
    HANDLE handle = nullptr;
    // The temporary pointer exists only to query the DXGI interface; `resource` holds its own
    // reference after this statement.
    EXPECT_EQ(S_OK, CmComPtr<ID3D11Texture2D>(texture).As(resource));
    if (resource)
    {
        EXPECT_EQ(S_OK, resource->GetSharedHandle(&handle));
    }
    return handle;
}
} // namespace

TEST(Direct3D9, TheAdaptersAreTheDirect3D11Ones)
{
    CmD3D11FaultScope scope;
    CmD3D9FaultScope faults;
    CmD3D11Faults::InjectAdapters({Adapter(u"First", 0x10DE, 5), Adapter(u"Second", 0x8086, 6)});
    CmComPtr<IDirect3D9Ex> direct3D;
    // A version other than D3D_SDK_VERSION is turned down before an object is made.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, Direct3DCreate9Ex(31, direct3D.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, Direct3DCreate9Ex(D3D_SDK_VERSION, direct3D.ReleaseAndGetAddressOf()));
    EXPECT_EQ(2u, direct3D->GetAdapterCount());
    LUID luid;
    ASSERT_EQ(S_OK, direct3D->GetAdapterLUID(1, &luid));
    // The low part of the LUID is the number given to Adapter, 6 for the second one, which tells
    // the adapters apart.
    EXPECT_EQ(6u, luid.LowPart);
    EXPECT_EQ(D3DERR_INVALIDCALL, direct3D->GetAdapterLUID(2, &luid));

    CmD3D9Faults::Inject(EmD3D9Call::CreateObject, E_OUTOFMEMORY);
    // The pointer still holds the object from above. It is released for the call, and the failed
    // call leaves null in its place, which the next check relies on.
    EXPECT_EQ(E_OUTOFMEMORY, Direct3DCreate9Ex(D3D_SDK_VERSION, direct3D.ReleaseAndGetAddressOf()));
    EXPECT_FALSE(direct3D);
}

TEST(Direct3D9, TexturesOnASharedHandleShowTheDirect3D11Memory)
{
    CmD3D11FaultScope scope;
    CmD3D9FaultScope faults;
    CmD3D11Faults::InjectAdapters({Adapter(u"First", 0x10DE, 5), Adapter(u"Second", 0x8086, 6)});
    const SmDevice created = CreateDevice(0);
    const CmComPtr<ID3D11Texture2D> texture =
        CreateTexture(created.device.Get(), TextureDescription(16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                                                               0x28, 0, D3D11_RESOURCE_MISC_SHARED));
    // A texture of default usage cannot be mapped by the CPU, so the byte goes through a staging
    // texture and a copy.
    const CmComPtr<ID3D11Texture2D> upload =
        CreateTexture(created.device.Get(), StagingDescription(16, 8, DXGI_FORMAT_B8G8R8A8_UNORM));
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(S_OK, created.context->Map(upload.Get(), 0, D3D11_MAP_WRITE, 0, &mapped));
    // This is the last byte of the picture: row 7 of 8, and byte 15 * 4 + 3 = 63 of a row of 16
    // pixels. A wrong pitch or a missing last row would lose it.
    static_cast<uint8_t*>(mapped.pData)[7 * mapped.RowPitch + 63] = 201;
    created.context->Unmap(upload.Get(), 0);
    created.context->CopyResource(texture.Get(), upload.Get());

    HANDLE handle = SharedHandle(texture.Get());
    const CmComPtr<IDirect3DDevice9Ex> device = CreateDevice9(0);
    ASSERT_TRUE(device);
    CmComPtr<IDirect3DTexture9> texture9;
    ASSERT_EQ(S_OK, device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          texture9.ReleaseAndGetAddressOf(), &handle));
    CmComPtr<IDirect3DSurface9> surface;
    ASSERT_EQ(S_OK, texture9->GetSurfaceLevel(0, surface.ReleaseAndGetAddressOf()));
    // From here on only the surface keeps the texture and its memory alive; the reads below would
    // fail if it did not.
    texture9.Reset();
    D3DSURFACE_DESC description{};
    ASSERT_EQ(S_OK, surface->GetDesc(&description));
    EXPECT_EQ(D3DFMT_A8R8G8B8, description.Format);
    EXPECT_EQ(16u, description.Width);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(S_OK, surface->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(201, static_cast<uint8_t*>(locked.pBits)[7 * locked.Pitch + 63]);
    EXPECT_EQ(S_OK, surface->UnlockRect());
    // The lock was given back by the first UnlockRect, so a second one has nothing to end.
    EXPECT_EQ(D3DERR_INVALIDCALL, surface->UnlockRect());

    // Another size, another adapter's device, or a handle of nothing do not open.
    const struct
    {
        UINT adapter;
        UINT width;
        HANDLE handle;
    } refused[] = {{0, 15, handle}, {1, 16, handle}, {0, 16, reinterpret_cast<HANDLE>(uintptr_t{1})}};
    for (const auto& r : refused)
    {
        const CmComPtr<IDirect3DDevice9Ex> on = CreateDevice9(r.adapter);
        // CreateTexture takes a pointer through which it can write a handle, so it gets a copy and
        // the table stays as it is.
        HANDLE given = r.handle;
        EXPECT_EQ(D3DERR_INVALIDCALL, on->CreateTexture(r.width, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                        D3DPOOL_DEFAULT, texture9.ReleaseAndGetAddressOf(), &given));
    }
    // Count 1 after skip 1: the first GetSurfaceLevel below goes ahead and the second one fails.
    CmD3D9Faults::Inject(EmD3D9Call::GetSurfaceLevel, D3DERR_INVALIDCALL, 1, 1);
    ASSERT_EQ(S_OK, device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          texture9.ReleaseAndGetAddressOf(), &handle));
    EXPECT_EQ(S_OK, texture9->GetSurfaceLevel(0, surface.ReleaseAndGetAddressOf()));
    EXPECT_EQ(D3DERR_INVALIDCALL, texture9->GetSurfaceLevel(0, surface.ReleaseAndGetAddressOf()));
}

TEST(Direct3D9, ANewSharedTextureOpensOnDirect3D11)
{
    CmD3D11FaultScope scope;
    CmD3D9FaultScope faults;
    const CmComPtr<IDirect3DDevice9Ex> device = CreateDevice9(0);
    // A null handle whose address is passed asks for a new shared texture, and the call stores its
    // handle here. Passing no address at all would make a texture that is not shared.
    HANDLE handle = nullptr;
    CmComPtr<IDirect3DTexture9> texture9;
    ASSERT_EQ(S_OK, device->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                          texture9.ReleaseAndGetAddressOf(), &handle));
    ASSERT_NE(nullptr, handle);
    const SmDevice created = CreateDevice(0);
    CmComPtr<ID3D11Texture2D> opened;
    // Opening succeeds because this device, like the Direct3D 9 one, is on adapter 0.
    ASSERT_EQ(S_OK, created.device->OpenSharedResource(handle, ID3D11Texture2D::Iid,
                                                       reinterpret_cast<void**>(opened.ReleaseAndGetAddressOf())));
    D3D11_TEXTURE2D_DESC description{};
    opened->GetDesc(&description);
    EXPECT_EQ(DXGI_FORMAT_B8G8R8A8_UNORM, description.Format);
    EXPECT_EQ(32u, description.Width);
}

TEST(Direct3D9, VerticalBlankWaitsEndOnTheNextSixtiethOfASecond)
{
    CmD3D11FaultScope scope;
    CmD3D9FaultScope faults;
    CmComPtr<IDirect3DDevice9Ex> device = CreateDevice9(0);
    ASSERT_TRUE(device);
    // A sleep moves this clock on, so the waits take no real time and their length can be checked
    // exactly.
    CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
    // The division drops the fraction and gives 16,666,666 ns. WaitForVBlank uses the same
    // expression; another rounding here would shift the expected ticks.
    constexpr int64_t Period = 1'000'000'000 / 60;
    for (int i = 0; i < 3; ++i)
    {
        const int64_t before = CmClock::MonotonicNanoseconds();
        ASSERT_EQ(S_OK, device->WaitForVBlank(0));
        const int64_t after = CmClock::MonotonicNanoseconds();
        // Sleeps are whole milliseconds, so the wait ends within one of the tick.
        const int64_t tick = (before / Period + 1) * Period;
        // From a time of 0 the tick is at 16,666,666 ns and the sleep takes 17 ms, so the wait
        // ends 333,334 ns after the tick.
        EXPECT_GE(after, tick);
        EXPECT_LT(after, tick + 1'000'000);
        // Moves on by a third of a period so that the next wait starts at another distance from
        // its tick.
        clock.Advance(Period / 3);
    }
    EXPECT_EQ(3u, CmD3D9Faults::VBlankWaitCount());
    EXPECT_EQ(D3DERR_INVALIDCALL, device->WaitForVBlank(1));
    // The wait on swap chain 1 was refused before it was counted.
    EXPECT_EQ(3u, CmD3D9Faults::VBlankWaitCount());
}
