/*
 * Checks texture descriptions, allocates the memory behind textures and copies between such
 * blocks. CreateTextureMemory validates nothing itself, so a description should have passed
 * CheckDescription first. Shared blocks are entered by handle in a process-wide register, through
 * which FindSharedMemory reaches them until their destructor removes the entry. CopyRegion clips
 * and locks, then leaves the moving of bytes to CopyRows, with a second pass for NV12 chroma.
 */
#include "Platform/Direct3D11/TextureMemory.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace NmPlatform::NmD3D11Detail
{
namespace
{
// The largest texture side the device accepts.
constexpr UINT MaximumSide = 16384;

struct SmSharedRegister
{
    // Guards both the map and the next handle value.
    std::mutex lock;
    // Weak pointers, so that being registered keeps no texture alive.
    std::map<uintptr_t, std::weak_ptr<SmTextureMemory>> textures;
    uintptr_t next = 0x40000000;
};

SmSharedRegister& Shared()
{
    static SmSharedRegister shared;
    return shared;
}

uint32_t RowPitch(const D3D11_TEXTURE2D_DESC& description)
{
    // Rounds up to a multiple of 256 that is strictly greater than the row, which is what the
    // extra 1 is for: 63 four-byte pixels are 252 bytes and give 256, while 64 are exactly 256 and
    // give 512. The product is 64-bit so that a large width cannot overflow it.
    const uint64_t rowBytes = uint64_t{description.Width} * BytesPerPixel(description.Format);
    return static_cast<uint32_t>((rowBytes + 1 + 255) / 256 * 256);
}

uint32_t Rows(const D3D11_TEXTURE2D_DESC& description)
{
    // NV12 adds half as many chroma rows: a height of 1080 gives 1620 rows.
    return description.Format == DXGI_FORMAT_NV12 ? description.Height + description.Height / 2 : description.Height;
}

// Checks no bounds: the caller must have clipped rows and bytes to both blocks.
void CopyRows(SmTextureMemory& destination, UINT destinationRow, UINT destinationByte, const SmTextureMemory& source,
              UINT sourceRow, UINT sourceByte, UINT rows, UINT rowBytes)
{
    // Whole rows of both at one pitch are one block (the padding between rows means nothing),
    // which the library copies faster than row by row.
    const auto wholeRow = [rowBytes](const SmTextureMemory& memory)
    { return rowBytes == memory.description.Width * BytesPerPixel(memory.description.Format); };
    // The last row adds only its own bytes, without padding. The test for rows above 0 keeps `rows
    // - 1` from wrapping.
    if (destination.rowPitch == source.rowPitch && destinationByte == 0 && sourceByte == 0 && wholeRow(source) &&
        wholeRow(destination) && rows > 0)
    {
        std::memmove(destination.bytes.data() + size_t{destinationRow} * destination.rowPitch,
                     source.bytes.data() + size_t{sourceRow} * source.rowPitch,
                     size_t{rows - 1} * source.rowPitch + rowBytes);
        return;
    }
    for (UINT row = 0; row < rows; ++row)
        std::memmove(destination.bytes.data() + size_t{destinationRow + row} * destination.rowPitch + destinationByte,
                     source.bytes.data() + size_t{sourceRow + row} * source.rowPitch + sourceByte, rowBytes);
}
} // namespace

// The size of `bytes` is computed from `rowPitch` and `rows`, so these two must stay declared
// before it in the struct. The vector starts zeroed.
SmTextureMemory::SmTextureMemory(const D3D11_TEXTURE2D_DESC& textureDescription, const LUID& textureAdapter)
    : description(textureDescription)
    , adapter(textureAdapter)
    , rowPitch(RowPitch(textureDescription))
    , rows(Rows(textureDescription))
    , bytes(size_t{rowPitch} * rows)
{
}

// Runs once the last owner is gone. The weak pointer has expired by then, so a lookup that gets in
// before the erase finds null.
SmTextureMemory::~SmTextureMemory()
{
    if (sharedHandle == nullptr)
        return;
    SmSharedRegister& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.textures.erase(reinterpret_cast<uintptr_t>(sharedHandle));
}

uint32_t BytesPerPixel(DXGI_FORMAT format)
{
    switch (format)
    {
    // For NV12 this is the luma plane. A chroma pair takes two bytes for two pixels across, so
    // chroma rows have the same byte width.
    case DXGI_FORMAT_NV12:
    case DXGI_FORMAT_R8_UNORM: return 1;
    case DXGI_FORMAT_R8G8_UNORM: return 2;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_D24_UNORM_S8_UINT: return 4;
    default: return 0;
    }
}

HRESULT CheckDescription(const D3D11_TEXTURE2D_DESC& d)
{
    const bool shared = (d.MiscFlags & D3D11_RESOURCE_MISC_SHARED) != 0;
    const UINT cpuAccess = d.CPUAccessFlags & (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    // Stays false for a usage value outside the four cases.
    bool usable = false;
    switch (d.Usage)
    {
    case D3D11_USAGE_DEFAULT:
    case D3D11_USAGE_IMMUTABLE: usable = cpuAccess == 0; break;
    case D3D11_USAGE_DYNAMIC: usable = cpuAccess == D3D11_CPU_ACCESS_WRITE && !shared; break;
    case D3D11_USAGE_STAGING: usable = cpuAccess != 0 && d.BindFlags == 0 && !shared; break;
    }
    // Depth-stencil textures are bound as nothing else (staging copies to read them back) and hold
    // the stencil in the top byte of each texel.
    if (d.Format == DXGI_FORMAT_D24_UNORM_S8_UINT
            ? (d.Usage != D3D11_USAGE_STAGING &&
               (d.BindFlags != D3D11_BIND_DEPTH_STENCIL || d.Usage != D3D11_USAGE_DEFAULT || shared))
            : (d.BindFlags & D3D11_BIND_DEPTH_STENCIL) != 0)
        return E_INVALIDARG;
    // Chroma has half the luma's width and height, so both must be even.
    const bool oddNv12 = d.Format == DXGI_FORMAT_NV12 && (d.Width % 2 != 0 || d.Height % 2 != 0);
    // Comparing the CPU flags with their masked copy rejects bits other than read and write.
    if (!usable || BytesPerPixel(d.Format) == 0 || oddNv12 || d.Width == 0 || d.Height == 0 || d.Width > MaximumSide ||
        d.Height > MaximumSide || d.MipLevels != 1 || d.ArraySize != 1 || d.SampleDesc.Count != 1 ||
        d.CPUAccessFlags != cpuAccess || (d.MiscFlags & ~UINT{D3D11_RESOURCE_MISC_SHARED}) != 0)
        return E_INVALIDARG;
    return S_OK;
}

std::shared_ptr<SmTextureMemory> CreateTextureMemory(const D3D11_TEXTURE2D_DESC& description, const LUID& adapter,
                                                     const D3D11_SUBRESOURCE_DATA* initialData)
{
    auto memory = std::make_shared<SmTextureMemory>(description, adapter);
    if (initialData != nullptr && initialData->pSysMem != nullptr)
    {
        const UINT rowBytes = description.Width * BytesPerPixel(description.Format);
        const auto* source = static_cast<const uint8_t*>(initialData->pSysMem);
        // Runs over chroma rows too, so NV12 initial data must hold them right after the luma at
        // the same pitch.
        for (UINT row = 0; row < memory->rows; ++row)
            std::memcpy(memory->bytes.data() + size_t{row} * memory->rowPitch,
                        source + size_t{row} * initialData->SysMemPitch, rowBytes);
    }
    // Registered only after the bytes are filled, so nobody can find a half-initialised texture by
    // its handle.
    if ((description.MiscFlags & D3D11_RESOURCE_MISC_SHARED) != 0)
    {
        SmSharedRegister& shared = Shared();
        std::lock_guard<std::mutex> guard(shared.lock);
        const uintptr_t handle = shared.next;
        shared.next += 4;
        shared.textures[handle] = memory;
        memory->sharedHandle = reinterpret_cast<HANDLE>(handle);
    }
    return memory;
}

std::shared_ptr<SmTextureMemory> FindSharedMemory(HANDLE handle)
{
    SmSharedRegister& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    const auto found = shared.textures.find(reinterpret_cast<uintptr_t>(handle));
    // Locking the weak pointer under the register's lock gives the caller an owner that keeps the
    // memory alive, or null if the last owner has gone.
    return found == shared.textures.end() ? nullptr : found->second.lock();
}

void CopyRegion(SmTextureMemory& destination, UINT x, UINT y, SmTextureMemory& source, const D3D11_BOX* box)
{
    const D3D11_TEXTURE2D_DESC& from = source.description;
    const D3D11_TEXTURE2D_DESC& to = destination.description;
    const uint32_t pixel = BytesPerPixel(from.Format);
    // Equal pixel sizes are enough otherwise, with bytes copied unconverted, but NV12 pairs only
    // with NV12: R8 has the same pixel size and no chroma rows.
    if (pixel != BytesPerPixel(to.Format) || (from.Format == DXGI_FORMAT_NV12) != (to.Format == DXGI_FORMAT_NV12))
        return;
    const UINT left = box != nullptr ? box->left : 0;
    const UINT top = box != nullptr ? box->top : 0;
    const UINT right = std::min(box != nullptr ? box->right : from.Width, from.Width);
    const UINT bottom = std::min(box != nullptr ? box->bottom : from.Height, from.Height);
    // Must precede the unsigned subtractions below, which would wrap for an empty box or a target
    // outside the destination.
    if (left >= right || top >= bottom || x >= to.Width || y >= to.Height)
        return;
    // Columns 10 to 50 placed at x = 80 of a texture 100 wide: min(40, 20) copies 20.
    const UINT width = std::min(right - left, to.Width - x);
    const UINT height = std::min(bottom - top, to.Height - y);

    std::unique_lock<std::mutex> first(destination.lock, std::defer_lock);
    std::unique_lock<std::mutex> second(source.lock, std::defer_lock);
    // A copy within one texture takes its mutex once, since locking it twice is undefined. For two
    // textures std::lock avoids a deadlock between threads copying in opposite directions.
    if (&destination == &source)
        first.lock();
    else
        std::lock(first, second);
    CopyRows(destination, y, x * pixel, source, top, left * pixel, height, width * pixel);
    if (from.Format == DXGI_FORMAT_NV12)
    {
        // Chroma pairs cover 2 x 2 luma pixels: the region rounded out to whole pairs.
        const UINT chromaTop = top / 2;
        // With top 3 and height 4, luma rows 3 to 6 need chroma rows 1 to 3: min(8 / 2, ...) - 1 =
        // 3.
        const UINT chromaRows = std::min((top + height + 1) / 2, from.Height / 2) - chromaTop;
        const UINT chromaLeft = left / 2 * 2;
        // Likewise left 3 and width 4 start at byte 2 and take 8 - 2 = 6 bytes, three pairs.
        const UINT chromaBytes = std::min((left + width + 1) / 2 * 2, from.Width) - chromaLeft;
        // Rounding out can exceed the luma region, so the chroma is clipped to the destination
        // again.
        const UINT destinationRows = std::min(chromaRows, to.Height / 2 - y / 2);
        const UINT destinationBytes = std::min(chromaBytes, to.Width - x / 2 * 2);
        CopyRows(destination, to.Height + y / 2, x / 2 * 2, source, from.Height + chromaTop, chromaLeft,
                 destinationRows, destinationBytes);
    }
}
} // namespace NmPlatform::NmD3D11Detail
