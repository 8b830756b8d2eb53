#pragma once

#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmHardwareInformation
{
// One Direct3D 11 adapter: its description, its outputs and, in a device entry, a device with
// its immediate context. The register keeps entries without device; every device entry is a copy
// of one of them. Copies add references to the interfaces and share the lock, so all device
// entries of one adapter hold the same lock. Always held by std::shared_ptr; the fields are set
// by the register and read by everyone after.
struct SmDX11DeviceInfo
{
    DXGI_ADAPTER_DESC1 m_description{};
    NmPlatform::CmComPtr<IDXGIAdapter1> m_adapter;
    NmPlatform::CmComPtr<ID3D11Device> m_device;          // null in the register's own entries
    NmPlatform::CmComPtr<ID3D11DeviceContext1> m_context; // the device's immediate context
    // Taken by work that must not run beside other work on the adapter's devices.
    std::shared_ptr<NmThread::CmCriticalSection> m_lock = std::make_shared<NmThread::CmCriticalSection>();
    std::vector<DXGI_OUTPUT_DESC> m_outputs; // in the adapter's enumeration order
    int32_t m_dx11Index = -1;                // the adapter's place in the factory's enumeration
};

// The UTF-8 text of a fixed name field of a description, up to its NUL or its end.
template <size_t N> std::string FieldText(const WCHAR (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != u'\0')
        ++length;
    return NmCommon::ToUtf8(std::u16string(field, length));
}
} // namespace NmHardwareInformation
