/*
 * Pairs a display-compatible memory context with a bitmap and hands the bitmap's bits out as one
 * image plane. Allocate builds both under owning handles and moves them into the members last,
 * after dropping the old pair; Free undoes the selection before deleting. A non-null m_context
 * marks an allocation, and the accessors check it first. GDI may queue drawing calls, so plane
 * access flushes before pixels are touched. Copies between two objects of this class go through
 * GDI, copies from other allocators through plane memory.
 */
#include "MediaProcessing/Image/WindowsGDIAllocator.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include <utility>

namespace NmMediaProcessing
{
using namespace NmPlatform;
using NmError::CmIntegrityError;

namespace
{
// Bit blits, bitmaps over 64 KB and device-independent bitmaps. The checks compare the masked
// value with the whole mask, so a device lacking one of the three is refused.
constexpr int kRequiredRasterCaps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP;

// Integer division drops the remainder: 303 at alignment 4 gives 306 / 4 = 76, times 4 = 304. The
// alignment must not be zero, so Allocate turns 0 into 4 first.
uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

template <typename Handle, int (*Delete)(Handle)>
CmWindowsGDIAllocator::CmWindowsHandle<Handle, Delete>::CmWindowsHandle(Handle handle)
    : m_handle(handle)
{
    // Throwing from the constructor keeps the destructor from running, so Delete is not called for
    // the null handle.
    if (handle == nullptr)
        throw NmError::CmSystemError(QM_LOCATION, "Unable to acquire resource");
}

// The constructor body is in this file, so the pairs used through the header's aliases are
// instantiated here for other files to link against.
template class CmWindowsGDIAllocator::CmWindowsHandle<HDC, DeleteDC>;
template class CmWindowsGDIAllocator::CmWindowsHandle<HGDIOBJ, DeleteObject>;

CmWindowsGDIAllocator::CmWindowsGDIAllocator() = default;

CmWindowsGDIAllocator::~CmWindowsGDIAllocator()
{
    Free();
}

void CmWindowsGDIAllocator::Allocate(uint64_t width, uint64_t height, color_format_t format, uint64_t alignment)
{
    if (width < 1 || width > 32767)
        throw CmIntegrityError(QM_LOCATION, "Image width is out of range", 2);
    if (height < 1 || height > 32767)
        throw CmIntegrityError(QM_LOCATION, "Image height is out of range", 2);
    const uint64_t requested = alignment == 0 ? 4 : alignment;
    // A matching request keeps bitmap and context, so pointers and handles held by callers stay
    // valid. The new alignment must give the existing row size: BGR24 at width 101 takes 304 bytes
    // for both 4 and 16, while 32 would need 320 and goes on to the full path.
    if (m_context != nullptr && m_plane.GetWidth() == width && m_plane.GetHeight() == height && m_colorFormat == format)
    {
        const uint64_t bytes = (format == BGR24 ? 3 : 4) * width;
        if (RoundUp(bytes, requested) == RoundUp(bytes, 4))
        {
            m_alignment = requested;
            return;
        }
    }

    CmContextHandle context = []
    {
        // The display context only serves as the model for the memory context and is deleted when
        // the lambda returns.
        CmContextHandle display(CreateICA("DISPLAY", nullptr, nullptr, nullptr));
        return CmContextHandle(CreateCompatibleDC(display.Get()));
    }();
    if ((GetDeviceCaps(context.Get(), RASTERCAPS) & kRequiredRasterCaps) != kRequiredRasterCaps ||
        GetDeviceCaps(context.Get(), PLANES) != 1)
        throw CmVideoProcessingError(QM_LOCATION, "Device context has insufficient capabilities");
    const int bitsPerPixel = GetDeviceCaps(context.Get(), BITSPIXEL);
    uint64_t bytesPerPixel = 0;
    if (bitsPerPixel == 24 && format == BGR24)
        bytesPerPixel = 3;
    else if (bitsPerPixel == 32 && (format == RGB32 || format == BGR32))
        bytesPerPixel = 3;
    else if (bitsPerPixel == 32 && (format == RGBA || format == BGRA))
        bytesPerPixel = 4;
    else
        throw CmVideoProcessingError(QM_LOCATION, "Device does not support the given color format");
    const uint64_t pixelStride = static_cast<uint64_t>(bitsPerPixel) / 8;
    const uint64_t rowStride = RoundUp(pixelStride * width, 4);
    // The stride is fixed by the DIB's four-byte row padding, so an alignment passes only if it
    // yields the same number. At 24 bits and width 101, alignment 1 gives 303 against 304 and is
    // refused.
    if (RoundUp(pixelStride * width, requested) != rowStride)
        throw CmVideoProcessingError(QM_LOCATION, "Device does not support the requested alignment");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<int32_t>(width);
    // A positive height makes the DIB bottom-up; a negative one would put the top row first in
    // memory.
    info.bmiHeader.biHeight = static_cast<int32_t>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<uint16_t>(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    // BI_RGB at 32 bits stores blue first, which already suits BGR32 and BGRA; the red-first
    // formats need explicit masks.
    if (format == RGB32 || format == RGBA)
    {
        // Red in the first byte of each pixel.
        info.bmiHeader.biCompression = BI_BITFIELDS;
        const uint32_t masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
        for (int i = 0; i < 3; ++i)
        {
            // The masks are read as little-endian DWORDs laid over the color table, with rgbBlue
            // as the lowest byte: 0x00FF0000 becomes rgbRed = 0xFF.
            info.bmiColors[i].rgbBlue = static_cast<uint8_t>(masks[i]);
            info.bmiColors[i].rgbGreen = static_cast<uint8_t>(masks[i] >> 8);
            info.bmiColors[i].rgbRed = static_cast<uint8_t>(masks[i] >> 16);
            info.bmiColors[i].rgbReserved = 0;
        }
    }
    void* pixels = nullptr;
    CmObjectHandle bitmap(CreateDIBSection(context.Get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    HGDIOBJ previous = SelectObject(context.Get(), bitmap.Get());
    if (previous == nullptr)
        throw NmError::CmSystemError(QM_LOCATION, "Unable to acquire resource");

    // Runs only once the new bitmap is selected, so the errors thrown above leave the old
    // allocation in place.
    Free();
    m_colorFormat = format;
    m_alignment = requested;
    m_plane = CmWriteablePlane(width, height, bytesPerPixel, pixelStride, rowStride, static_cast<uint8_t*>(pixels));
    m_previous = previous;
    // Without Release the local handles would delete the bitmap and context on return.
    m_bitmap = bitmap.Release();
    m_context = context.Release();
}

void CmWindowsGDIAllocator::Free()
{
    GdiFlush();
    if (m_context != nullptr)
    {
        // A bitmap cannot be deleted while it is selected into a context, so the earlier object
        // goes back first.
        SelectObject(m_context, m_previous);
        DeleteDC(m_context);
        DeleteObject(m_bitmap);
    }
    // Clearing the members lets a second call, such as the destructor's after an explicit Free,
    // skip the deletions.
    m_context = nullptr;
    m_bitmap = nullptr;
    m_previous = nullptr;
    m_colorFormat = NoColorFormat;
    m_alignment = 0;
    m_plane = CmWriteablePlane();
}

void CmWindowsGDIAllocator::CopyFrom(const ImImageMemoryAllocation& other)
{
    if (&other == this)
        return;
    if (other.GetNumberOfPlanes() == 0)
    {
        Free();
        return;
    }
    if (const auto* drawable = dynamic_cast<const CmWindowsGDIAllocator*>(&other))
    {
        Allocate(drawable->m_plane.GetWidth(), drawable->m_plane.GetHeight(), drawable->m_colorFormat,
                 drawable->m_alignment);
        BitBlt(m_context, 0, 0, static_cast<int>(m_plane.GetWidth()), static_cast<int>(m_plane.GetHeight()),
               drawable->m_context, 0, 0, SRCCOPY);
        return;
    }
    const CmPlane& plane = other.GetPlane(0);
    // Asks for 4 instead of the source's alignment, which the fixed rows might not meet: 7 BGRA
    // pixels take 28 bytes, but alignment 16 would need 32 and be refused.
    Allocate(plane.GetWidth(), plane.GetHeight(), other.GetColorFormat(), 4);
    GdiFlush();
    CmImageBufferHelpers::CopyAllocatorContents(other, *this);
}

void CmWindowsGDIAllocator::ExchangeWith(CmWindowsGDIAllocator& other) noexcept
{
    std::swap(m_colorFormat, other.m_colorFormat);
    std::swap(m_alignment, other.m_alignment);
    std::swap(m_plane, other.m_plane);
    std::swap(m_context, other.m_context);
    std::swap(m_bitmap, other.m_bitmap);
    // Has to travel with its context, because Free selects it back there.
    std::swap(m_previous, other.m_previous);
}

void CmWindowsGDIAllocator::Swap(ImImageMemoryAllocation& other)
{
    if (&other == this)
        return;
    if (auto* drawable = dynamic_cast<CmWindowsGDIAllocator*>(&other))
    {
        ExchangeWith(*drawable);
        return;
    }
    // The local object holds this side's allocation while the pixels are copied both ways. If
    // either copy throws, exchanging again restores the original memory and handles, and the local
    // object frees whatever had been allocated meanwhile.
    CmWindowsGDIAllocator mine;
    ExchangeWith(mine);
    try
    {
        CopyFrom(other);
        other.CopyFrom(mine);
    }
    catch (...)
    {
        ExchangeWith(mine);
        throw;
    }
}

void CmWindowsGDIAllocator::CheckAllocated() const
{
    if (m_context == nullptr)
        throw CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
}

color_format_t CmWindowsGDIAllocator::GetColorFormat() const
{
    CheckAllocated();
    return m_colorFormat;
}

uint64_t CmWindowsGDIAllocator::GetAlignment() const
{
    CheckAllocated();
    return m_alignment;
}

const ImImageMemoryAllocation::CmPlane& CmWindowsGDIAllocator::GetPlane(uint64_t index) const
{
    CheckAllocated();
    if (index != 0)
        throw CmIntegrityError(QM_LOCATION, "Plane index out of range", 2);
    // Queued drawing reaches the pixels here. After drawing again, fetch the plane anew or flush
    // before reading through an old pointer.
    GdiFlush();
    return m_plane;
}

ImImageMemoryAllocation::CmWriteablePlane& CmWindowsGDIAllocator::GetWriteablePlane(uint64_t index)
{
    CheckAllocated();
    if (index != 0)
        throw CmIntegrityError(QM_LOCATION, "Plane index out of range", 2);
    GdiFlush();
    return m_plane;
}

bool CmWindowsGDIAllocator::IsSharedPlane(uint64_t index) const
{
    CheckAllocated();
    if (index != 0)
        throw CmIntegrityError(QM_LOCATION, "Plane index out of range", 2);
    return false;
}

void CmWindowsGDIAllocator::ReinterpretFormat(color_format_t format)
{
    CheckAllocated();
    // Even BGR32 to BGRA is refused, although both have four-byte pixels.
    if (format != m_colorFormat)
        throw CmIntegrityError(QM_LOCATION, "Cannot change color format on this device", 1);
}

void CmWindowsGDIAllocator::Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height)
{
    CheckAllocated();
    // Narrows the plane only; the bitmap and the context keep their full size.
    m_plane.Crop(x, y, width, height);
}

HDC CmWindowsGDIAllocator::GetHandle() const
{
    CheckAllocated();
    return m_context;
}

color_format_t CmWindowsGDIAllocator::GetRecommendedColorFormat()
{
    const CmContextHandle display(CreateICA("DISPLAY", nullptr, nullptr, nullptr));
    const int bitsPerPixel = GetDeviceCaps(display.Get(), BITSPIXEL);
    // Depth and plane count are tested before the raster capabilities, so a display failing both
    // reports the color format.
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || GetDeviceCaps(display.Get(), PLANES) != 1)
        throw CmVideoProcessingError(QM_LOCATION, "Device color format is not supported");
    if ((GetDeviceCaps(display.Get(), RASTERCAPS) & kRequiredRasterCaps) != kRequiredRasterCaps)
        throw CmVideoProcessingError(QM_LOCATION, "Device has insufficient raster capabilities");
    return bitsPerPixel == 24 ? BGR24 : BGR32;
}
} // namespace NmMediaProcessing
