#pragma once

#include "Platform/Direct3D11/D3D11.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The memory behind the software device's textures, shared by every texture object opened on it
// (the Direct3D 11 texture and its openings on other devices and by Direct3D 9). Rows are
// `rowPitch` bytes apart, always more than a row needs, so readers that assume tight rows show;
// NV12 keeps its chroma rows after its luma rows at the same pitch.
namespace NmPlatform::NmD3D11Detail
{
struct SmTextureMemory
{
    SmTextureMemory(const D3D11_TEXTURE2D_DESC& description, const LUID& adapter);
    ~SmTextureMemory();
    SmTextureMemory(const SmTextureMemory&) = delete;
    SmTextureMemory& operator=(const SmTextureMemory&) = delete;

    const D3D11_TEXTURE2D_DESC description;
    const LUID adapter;
    const uint32_t rowPitch;
    const uint32_t rows; // luma and chroma rows
    // Guards the bytes while a device copies into or out of them; a mapping hands them out.
    std::mutex lock;
    std::vector<uint8_t> bytes;
    // Null unless the texture was created shared; known to FindSharedMemory while this lives.
    HANDLE sharedHandle = nullptr;
};

// S_OK for a description the device creates textures of, else E_INVALIDARG.
HRESULT CheckDescription(const D3D11_TEXTURE2D_DESC& description);
// Bytes of one pixel of plane 0; 0 for a format the device does not have.
uint32_t BytesPerPixel(DXGI_FORMAT format);

// New zeroed memory, registered under a new shared handle when the description says shared.
// Throws std::bad_alloc.
std::shared_ptr<SmTextureMemory> CreateTextureMemory(const D3D11_TEXTURE2D_DESC& description, const LUID& adapter,
                                                     const D3D11_SUBRESOURCE_DATA* initialData);
// The memory of a live shared texture, or null.
std::shared_ptr<SmTextureMemory> FindSharedMemory(HANDLE handle);

// The box of `source` (all of it when null) to (x, y) of `destination`, clipped to both; formats
// of different pixel sizes copy nothing. Takes both locks.
void CopyRegion(SmTextureMemory& destination, UINT x, UINT y, SmTextureMemory& source, const D3D11_BOX* box);
} // namespace NmPlatform::NmD3D11Detail
