#pragma once

#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D9/D3D9.h"

#include <cstdint>

namespace NmHardwareInformation
{
// One Direct3D 9 adapter with its hidden focus window and, in a device entry, a device. The
// register keeps entries without device; every device entry is a copy of one of them. Copies add
// references to the Direct3D object and the device and share the window, which no entry destroys:
// the register does. Always held by std::shared_ptr.
struct SmDX9DeviceInfo
{
    uint32_t m_adapterIndex = 0xFFFFFFFF; // the Direct3D 9 adapter ordinal
    NmPlatform::CmComPtr<IDirect3D9Ex> m_direct3D;
    NmPlatform::CmComPtr<IDirect3DDevice9Ex> m_device; // null in the register's own entries
    HWND m_window = nullptr;
    D3DADAPTER_IDENTIFIER9 m_identifier{};
};
} // namespace NmHardwareInformation
