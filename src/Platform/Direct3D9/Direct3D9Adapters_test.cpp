#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Platform/Direct3D9/D3D9Faults.h"

#include <gtest/gtest.h>

#include <string>

using namespace NmPlatform;
using namespace NmPlatform::NmD3D11Test;

namespace
{
CmComPtr<IDirect3D9Ex> CreateObject()
{
    CmComPtr<IDirect3D9Ex> direct3D;
    EXPECT_EQ(S_OK, Direct3DCreate9Ex(D3D_SDK_VERSION, direct3D.ReleaseAndGetAddressOf()));
    return direct3D;
}

HRESULT CreateDevice(IDirect3D9Ex& direct3D, UINT adapter, DWORD flags, CmComPtr<IDirect3DDevice9Ex>& device)
{
    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = 1;
    presentation.BackBufferHeight = 1;
    presentation.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentation.Windowed = 1;
    return direct3D.CreateDeviceEx(adapter, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(uintptr_t{0x5010}), flags,
                                   &presentation, nullptr, device.ReleaseAndGetAddressOf());
}
} // namespace

TEST(Direct3D9Adapters, IdentifiersMirrorTheDxgiAdapters)
{
    CmD3D11FaultScope adapters;
    CmD3D9FaultScope faults;
    CmD3D11Faults::InjectAdapters({Adapter(u"First GPU", 0x10DE, 7, 2), Adapter(u"Second GPU", 0x8086, 9)});
    const CmComPtr<IDirect3D9Ex> direct3D = CreateObject();
    ASSERT_TRUE(direct3D);
    ASSERT_EQ(2u, direct3D->GetAdapterCount());

    // The first adapter has outputs, so its device name is that of its first output. The second
    // has none and falls back to its index plus one: index 1 gives DISPLAY2.
    const struct
    {
        const char* description;
        const char* deviceName;
        DWORD vendor;
        uint32_t luid;
    } expected[] = {{"First GPU", "\\\\.\\DISPLAY70", 0x10DE, 7}, {"Second GPU", "\\\\.\\DISPLAY2", 0x8086, 9}};
    for (UINT i = 0; i < 2; ++i)
    {
        D3DADAPTER_IDENTIFIER9 identifier;
        ASSERT_EQ(S_OK, direct3D->GetAdapterIdentifier(i, 0, &identifier));
        EXPECT_EQ(std::string(expected[i].description), identifier.Description);
        EXPECT_EQ(std::string(expected[i].deviceName), identifier.DeviceName);
        EXPECT_EQ(expected[i].vendor, identifier.VendorId);
        // The expected ids are built from the LUID, 0x1000 + 7 = 0x1007 for the first adapter, so
        // a mix-up of the two adapters shows in these fields too.
        EXPECT_EQ(0x1000 + expected[i].luid, identifier.DeviceId);
        EXPECT_EQ(0x20000 + expected[i].luid, identifier.SubSysId);
        EXPECT_EQ(0xA1u, identifier.Revision);
        EXPECT_EQ(expected[i].luid, identifier.DeviceIdentifier.Data1);
        EXPECT_NE('\0', identifier.Driver[0]);
    }
    D3DADAPTER_IDENTIFIER9 identifier;
    EXPECT_EQ(D3DERR_INVALIDCALL, direct3D->GetAdapterIdentifier(2, 0, &identifier));
    // Index 0 is valid, so only the injected failure can make this call fail.
    CmD3D9Faults::Inject(EmD3D9Call::GetAdapterIdentifier, E_FAIL);
    EXPECT_EQ(E_FAIL, direct3D->GetAdapterIdentifier(0, 0, &identifier));
}

TEST(Direct3D9Adapters, VertexProcessingFollowsTheCapsAndTheDeviceKeepsItsCreationParameters)
{
    CmD3D11FaultScope adapters;
    CmD3D9FaultScope faults;
    const CmComPtr<IDirect3D9Ex> direct3D = CreateObject();
    ASSERT_TRUE(direct3D);
    D3DCAPS9 caps{};
    ASSERT_EQ(S_OK, direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
    EXPECT_EQ(D3DDEVCAPS_HWTRANSFORMANDLIGHT, caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // With no adapters injected there is a single one, so index 1 is already out of range.
    EXPECT_EQ(D3DERR_INVALIDCALL, direct3D->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps));

    CmComPtr<IDirect3DDevice9Ex> device;
    ASSERT_EQ(S_OK, CreateDevice(*direct3D.Get(), 0, 0x46, device));
    D3DDEVICE_CREATION_PARAMETERS parameters{};
    ASSERT_EQ(S_OK, device->GetCreationParameters(&parameters));
    EXPECT_EQ(0u, parameters.AdapterOrdinal);
    EXPECT_EQ(D3DDEVTYPE_HAL, parameters.DeviceType);
    EXPECT_EQ(reinterpret_cast<HWND>(uintptr_t{0x5010}), parameters.hFocusWindow);
    EXPECT_EQ(0x46u, parameters.BehaviorFlags);

    // Exactly one kind of vertex processing.
    EXPECT_EQ(D3DERR_INVALIDCALL, CreateDevice(*direct3D.Get(), 0, 0x06, device));
    // 0x66 holds both 0x20 (software) and 0x40 (hardware), while 0x06 above holds neither; both
    // fail the comparison with the single flags.
    EXPECT_EQ(D3DERR_INVALIDCALL, CreateDevice(*direct3D.Get(), 0, 0x66, device));

    CmD3D9Faults::InjectDeviceCaps(0);
    ASSERT_EQ(S_OK, direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
    EXPECT_EQ(0u, caps.DevCaps);
    // The flags are well formed but the adapter lacks hardware transform, hence a result other
    // than D3DERR_INVALIDCALL. Software processing, next, does not look at the caps.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, CreateDevice(*direct3D.Get(), 0, 0x46, device));
    EXPECT_EQ(S_OK, CreateDevice(*direct3D.Get(), 0, 0x26, device));
    CmD3D9Faults::Inject(EmD3D9Call::GetDeviceCaps, E_FAIL);
    EXPECT_EQ(E_FAIL, direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
}
