/*
 * Presents pixel memory owned by the caller as an image allocation, so a request is checked
 * against recorded plane descriptors instead of being met with new memory. The constructors pass
 * their planes through AddPlane, which rejects bad sizes and strides. Allocate compares size,
 * format and row strides with those descriptors and records an alignment; CopyFrom runs it before
 * writing a pixel. Swap exchanges descriptors with another allocator of this class, and pixels
 * with other kinds by way of a temporary copy.
 */
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/PlaneCrop.h"
#include "MediaProcessing/Image/PlaneLayout.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocationError.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <utility>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;

namespace
{
// Unknown format values give false too, so the one-buffer constructor refuses them before it looks
// up a pixel size.
bool IsSinglePlane(color_format_t format)
{
    return format == Gray || format == RGB24 || format == BGR24 || format == RGB32 || format == BGR32 ||
           format == RGBA || format == BGRA;
}

bool IsPlanarYCbCr(color_format_t format)
{
    return format == YCbCr420_Planar || format == YCbCr422_Planar || format == YCbCr444_Planar;
}

bool IsFourByteRgb(color_format_t format)
{
    return format == RGB32 || format == BGR32 || format == RGBA || format == BGRA;
}

// A stride must equal the rounded-up row, not just be a multiple of the alignment: 630 BGRA pixels
// take 2520 bytes, so a stride of 2560 fits 64 but not 32, which gives 2528. Callers never pass 0.
bool StridesFit(const std::vector<ImImageMemoryAllocation::CmWriteablePlane>& planes, uint64_t alignment)
{
    for (const auto& plane : planes)
        if (plane.GetRowStride() !=
            CmImageBufferHelpers::RoundUpToMultiple(plane.GetWidth() * plane.GetPixelStride(), alignment))
            return false;
    return true;
}
} // namespace

CmStaticImageAllocator::CmStaticImageAllocator(color_format_t format)
    : m_colorFormat(format)
{
}

CmStaticImageAllocator::CmStaticImageAllocator(ImImageMemoryAllocation& other)
    : CmStaticImageAllocator(other.GetColorFormat())
{
    for (uint64_t i = 0; i < other.GetNumberOfPlanes(); ++i)
    {
        // GetWriteablePlane, not GetPlane, so that shared planes are detached first and writes
        // through this view reach no other holder. Only the descriptor is copied, not the pixels.
        const CmWriteablePlane& plane = other.GetWriteablePlane(i);
        AddPlane(plane.GetWidth(), plane.GetHeight(), plane.GetBytesPerPixel(), plane.GetPixelStride(),
                 plane.GetRowStride(), plane.GetData());
    }
}

CmStaticImageAllocator::CmStaticImageAllocator(uint64_t width, uint64_t height, color_format_t format,
                                               uint64_t rowStride, uint8_t* buffer)
    : CmStaticImageAllocator(format)
{
    if (!IsSinglePlane(format))
        throw CmIntegrityError(QM_LOCATION, "Specifed color format has more than one plane", 2);
    AddPlane(width, height, GetBytesPerPixel(format), GetPixelStride(format), rowStride, buffer);
}

CmStaticImageAllocator::CmStaticImageAllocator(uint64_t width, uint64_t height, color_format_t format,
                                               const std::vector<SmPlaneBuffer>& planes)
    : CmStaticImageAllocator(format)
{
    // An unknown format counts as one plane here and is rejected by GetBytesPerPixel below. The
    // count check also keeps the later indexing within the vector.
    const size_t expected = IsPlanarYCbCr(format) ? 3 : (format == NV12 ? 2 : 1);
    if (planes.size() != expected)
        throw CmIntegrityError(QM_LOCATION, "Plane count doesn't match color format", 3);
    const uint64_t bytesPerPixel = GetBytesPerPixel(format);
    const uint64_t pixelStride = GetPixelStride(format);
    AddPlane(width, height, bytesPerPixel, pixelStride, planes[0].m_rowStride, planes[0].m_buffer);
    // Halving rounds down: 5 x 5 luma gets 2 x 2 chroma pixels of two bytes, and a width or height
    // of 1 gives 0, which AddPlane rejects.
    if (format == NV12)
        AddPlane(width / 2, height / 2, 2, 2, planes[1].m_rowStride, planes[1].m_buffer);
    else if (expected == 3)
    {
        const SmPlaneLayouts layouts = GetPlaneLayouts(format, width, height);
        for (size_t i = 1; i < 3; ++i)
            AddPlane(layouts.m_planes[i].m_width, layouts.m_planes[i].m_height, 1, 1, planes[i].m_rowStride,
                     planes[i].m_buffer);
    }
}

// The descriptor is stored only after all checks pass. A row must hold its pixels: 640 BGRA pixels
// need 640 x 4 = 2560 bytes, so a stride of 1000 is refused. The buffer's length is not passed in,
// so the caller must supply enough bytes for all rows.
void CmStaticImageAllocator::AddPlane(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride,
                                      uint64_t rowStride, uint8_t* data)
{
    if (data == nullptr)
        throw CmIntegrityError(QM_LOCATION, "Static buffer pointer cannot be NULL", 2);
    if (width < 1 || width > 32767)
        throw CmIntegrityError(QM_LOCATION, "Image width is out of range", 2);
    if (height < 1 || height > 32767)
        throw CmIntegrityError(QM_LOCATION, "Image height is out of range", 2);
    if (pixelStride * width > rowStride)
        throw CmIntegrityError(QM_LOCATION, "Row stride is too small for width and color format", 3);
    if (bytesPerPixel > pixelStride)
        throw CmIntegrityError(QM_LOCATION, "Pixel stride is too small for color format", 3);
    m_planes.emplace_back(width, height, bytesPerPixel, pixelStride, rowStride, data);
}

uint64_t CmStaticImageAllocator::GetBytesPerPixel(color_format_t format)
{
    // Plane 0 of the layout table; the chroma planes of NV12 are set where they are added.
    const SmPlaneLayouts layouts = GetPlaneLayouts(format, 1, 1);
    // A 1 x 1 size will do, since only the per-pixel figure is read; a count of 0 marks an unknown
    // format.
    if (layouts.m_count == 0)
        throw CmIntegrityError(QM_LOCATION, "Unknown image color format", 2);
    return layouts.m_planes[0].m_bytesPerPixel;
}

uint64_t CmStaticImageAllocator::GetPixelStride(color_format_t format)
{
    const SmPlaneLayouts layouts = GetPlaneLayouts(format, 1, 1);
    if (layouts.m_count == 0)
        throw CmIntegrityError(QM_LOCATION, "Unknown image color format", 2);
    return layouts.m_planes[0].m_pixelStride;
}

void CmStaticImageAllocator::Allocate(uint64_t width, uint64_t height, color_format_t format, uint64_t alignment)
{
    if (format != m_colorFormat)
        throw CmStaticImageAllocationError(QM_LOCATION, "Color format cannot be changed during allocation", 1);
    // NV12 lies beyond BGRA, so an allocator over NV12 planes is refused here, and CopyFrom into
    // it fails the same way.
    if (format > BGRA)
        throw CmIntegrityError(QM_LOCATION, "Unsupported color format", 2);
    const SmPlaneLayouts layouts = GetPlaneLayouts(format, width, height);
    if (IsPlanarYCbCr(format))
    {
        for (uint32_t i = 0; i < 3; ++i)
            if (i >= m_planes.size() || m_planes[i].GetWidth() != layouts.m_planes[i].m_width ||
                m_planes[i].GetHeight() != layouts.m_planes[i].m_height)
                throw CmStaticImageAllocationError(QM_LOCATION, "Plane size cannot be changed during allocation", 1);
    }
    else if (m_planes[0].GetWidth() != width || m_planes[0].GetHeight() != height)
        throw CmStaticImageAllocationError(QM_LOCATION, "Image size cannot be changed during allocation", 1);
    // With 0 the strides decide. If FindAlignment returns 0 too, that is recorded without an
    // error, and GetAlignment throws when asked.
    uint64_t found = alignment;
    if (alignment != 0)
    {
        if (!StridesFit(m_planes, alignment))
            throw CmStaticImageAllocationError(QM_LOCATION, "Alignment doesn't match the static buffer row stride", 1);
    }
    else
        found = FindAlignment();
    // State changes only after the last check, so a refused request leaves the former alignment
    // and flag in place.
    m_alignment = found;
    m_allocated = true;
}

void CmStaticImageAllocator::Free()
{
    // The recorded alignment stays as well: GetAlignment ignores it while the flag is clear, but
    // CopyFrom asks for it again.
    m_allocated = false;
}

void CmStaticImageAllocator::CopyFrom(const ImImageMemoryAllocation& other)
{
    if (&other == this)
        return;
    const CmPlane& first = other.GetPlane(0);
    // Repeats the recorded alignment, or lets the strides decide when it is 0. A mismatch throws
    // before any pixel is copied.
    Allocate(first.GetWidth(), first.GetHeight(), other.GetColorFormat(), m_alignment);
    for (uint64_t i = 0; i < other.GetNumberOfPlanes(); ++i)
        CmImageBufferHelpers::CopyPlaneContents(other.GetPlane(i), GetWriteablePlane(i));
}

void CmStaticImageAllocator::Swap(ImImageMemoryAllocation& other)
{
    if (&other == this)
        return;
    if (auto* fixed = dynamic_cast<CmStaticImageAllocator*>(&other))
    {
        // No pixel moves. Format, alignment and flag go along because they describe the planes
        // being exchanged.
        std::swap(m_planes, fixed->m_planes);
        std::swap(m_colorFormat, fixed->m_colorFormat);
        std::swap(m_alignment, fixed->m_alignment);
        std::swap(m_allocated, fixed->m_allocated);
        return;
    }
    // The other's picture must be the one this memory can hold; checked before anything moves.
    CmStaticImageAllocator check(*this);
    const CmPlane& first = other.GetPlane(0);
    // Allocate changes alignment and flag, so the trial runs on a copy. Alignment 0 keeps the row
    // strides from causing a refusal.
    check.Allocate(first.GetWidth(), first.GetHeight(), other.GetColorFormat(), 0);
    CmReferenceCountingImageAllocator theirs;
    theirs.CopyFrom(other);
    // Writing into memory that `theirs` now shares would change its copy too.
    for (uint64_t i = 0; i < other.GetNumberOfPlanes(); ++i)
        if (other.IsSharedPlane(i))
        {
            // Free acts on the whole allocator, so one shared plane settles it; `theirs` still
            // holds the pixels.
            other.Free();
            break;
        }
    // The other must take this object's pixels before the next line overwrites them.
    other.CopyFrom(*this);
    CopyFrom(theirs);
}

uint64_t CmStaticImageAllocator::GetAlignment() const
{
    if (!m_allocated)
        return GetDefaultAlignment();
    // Allocate recorded 0 because no alignment fitted, so the search runs again and throws unless
    // the descriptors have changed since.
    if (m_alignment == 0)
    {
        const uint64_t found = FindAlignment();
        if (found == 0)
            throw CmStaticImageAllocationError(QM_LOCATION,
                                               "No alignment can be found that matches all the given row strides", 1);
        m_alignment = found;
    }
    return m_alignment;
}

uint64_t CmStaticImageAllocator::GetDefaultAlignment() const
{
    const uint64_t found = FindAlignment();
    if (found == 0)
        throw CmStaticImageAllocationError(QM_LOCATION,
                                           "No alignment can be found that matches all the given row strides", 1);
    return found;
}

uint64_t CmStaticImageAllocator::FindAlignment() const
{
    if (m_planes.empty())
        return 1;
    // The smallest match wins: for rows of 2520 bytes, 1 to 8 leave 2520 and 16 gives 2528.
    for (uint64_t alignment = 1; alignment <= 65536; alignment *= 2)
        if (StridesFit(m_planes, alignment))
            return alignment;
    // A stride such as 2600 fits no power of two but fits itself. Plane 0 passes this test, as its
    // stride holds at least one row; 0 is returned when another plane disagrees.
    const uint64_t own = m_planes[0].GetRowStride();
    return StridesFit(m_planes, own) ? own : 0;
}

const ImImageMemoryAllocation::CmPlane& CmStaticImageAllocator::GetPlane(uint64_t index) const
{
    if (index >= m_planes.size())
        throw CmIntegrityError(QM_LOCATION, "Plane index out of range", 2);
    return m_planes[index];
}

ImImageMemoryAllocation::CmWriteablePlane& CmStaticImageAllocator::GetWriteablePlane(uint64_t index)
{
    if (index >= m_planes.size())
        throw CmIntegrityError(QM_LOCATION, "Plane index out of range", 2);
    return m_planes[index];
}

void CmStaticImageAllocator::ReinterpretFormat(color_format_t format)
{
    if (format == m_colorFormat)
        return;
    if (format > BGRA)
        throw CmIntegrityError(QM_LOCATION, "Unknown color format", 2);
    // Both formats take 3 bytes per pixel, so the descriptor stays valid and only the label
    // changes.
    const bool threeByte = (format == RGB24 && m_colorFormat == BGR24) || (format == BGR24 && m_colorFormat == RGB24);
    if (IsFourByteRgb(format) && IsFourByteRgb(m_colorFormat))
    {
        // The caller's bytes are untouched; only the number of bytes that count in each pixel
        // becomes 3 or 4.
        CmWriteablePlane& plane = m_planes[0];
        plane = CmWriteablePlane(plane.GetWidth(), plane.GetHeight(), format == RGB32 || format == BGR32 ? 3 : 4,
                                 plane.GetPixelStride(), plane.GetRowStride(), plane.GetData());
    }
    else if (!threeByte)
        throw CmIntegrityError(QM_LOCATION, "Invalid color format conversion", 2);
    m_colorFormat = format;
}

void CmStaticImageAllocator::Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height)
{
    CropPlanes(m_colorFormat, m_planes.data(), m_planes.size(), x, y, width, height);
}
} // namespace NmMediaProcessing
