#pragma once

#include "Platform/Direct3D11/D3D11Faults.h"

#include <cstdint>
#include <string>

// Adapters of the machine for the seam of the Direct3D 11 stand-in; without test framework, so
// that the test copy of the library can make the same machine as the tests.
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
} // namespace NmPlatform::NmD3D11Test
