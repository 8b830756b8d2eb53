#pragma once

#include "Platform/Com/Com.h"
#include "Platform/Luid/Luid.h"

#include <cstddef>
#include <cstdint>

// DXCore, the adapter list that tells whether a GPU is integrated, over the adapters of the
// Direct3D 11 stand-in (D3D11Faults.h). Its "dxcore.dll" is a module inside the stand-in: a
// caller loads it, looks up DXCoreCreateAdapterFactory and frees it again. Safe from any thread.

enum DXCoreAdapterProperty : uint32_t
{
    InstanceLuid = 0, // LUID, 8 bytes
    IsHardware = 11,  // bool, 1 byte
    IsIntegrated = 12 // bool, 1 byte
};

// The filter attribute of adapters that support Direct3D 11 graphics.
constexpr GUID DXCORE_ADAPTER_ATTRIBUTE_D3D11_GRAPHICS = {
    0x248E2800, 0xA793, 0x4724, {0xAB, 0xAA, 0x23, 0xA6, 0xDE, 0x1B, 0xE0, 0x90}};

struct IDXCoreAdapter : IUnknown
{
    static constexpr IID Iid = {0xF0DB4C7F, 0xFE5A, 0x42A2, {0xBD, 0x62, 0xF2, 0xA6, 0xCF, 0x6F, 0xC8, 0x3E}};

    // E_INVALIDARG for a buffer smaller than the property or null; E_NOTIMPL for others.
    virtual HRESULT GetProperty(DXCoreAdapterProperty property, size_t bufferSize, void* buffer) = 0;
};

struct IDXCoreAdapterList : IUnknown
{
    static constexpr IID Iid = {0x526C7776, 0x40E9, 0x459B, {0xB7, 0x11, 0xF3, 0x2A, 0xD7, 0x6D, 0xFC, 0x28}};

    // E_INVALIDARG past the last adapter.
    virtual HRESULT GetAdapter(uint32_t index, REFIID iid, void** adapter) = 0;
    virtual uint32_t GetAdapterCount() = 0;
};

struct IDXCoreAdapterFactory : IUnknown
{
    static constexpr IID Iid = {0x78EE5945, 0xC36E, 0x4B13, {0xA6, 0x69, 0x00, 0x5D, 0xD1, 0x1C, 0x0F, 0x06}};

    // The adapters as the machine has them at the call, all of which support Direct3D 11 here;
    // at least one attribute is needed and only the Direct3D 11 graphics one is known.
    virtual HRESULT CreateAdapterList(uint32_t attributeCount, const GUID* filterAttributes, REFIID iid,
                                      void** list) = 0;
};

using PFN_DXCoreCreateAdapterFactory = HRESULT (*)(REFIID iid, void** factory);

HRESULT DXCoreCreateAdapterFactory(REFIID iid, void** factory);

namespace NmPlatform
{
// The module "dxcore.dll" of the system folder, or null when the machine has none.
void* LoadDxCoreModule();
// The address of an export of the module, or null when it has no such export.
void* DxCoreModuleExport(void* module, const char* name);
void FreeDxCoreModule(void* module);
} // namespace NmPlatform
