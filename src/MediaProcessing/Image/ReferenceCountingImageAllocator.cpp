/*
 * Holds an image as a list of planes, each owning one reference to a shared buffer, and copies
 * pixels only when a shared plane is about to be written. Copying the plane list is what shares an
 * image, and GetWriteablePlane is where a plane gets separated again through MakePrivate.
 * Operations that need new memory build a second plane list and swap it in at the end, so a failed
 * allocation leaves the current image as it was. An empty list means that no image is allocated.
 */
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/PlaneCrop.h"
#include "MediaProcessing/Image/PlaneLayout.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <utility>

namespace NmMediaProcessing
{
using CmAllocatedPlane = CmReferenceCountingImageAllocator::CmAllocatedPlane;

CmAllocatedPlane::CmAllocatedPlane(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride,
                                   uint64_t rowStride, CmSharedBuffer* buffer)
    : CmWriteablePlane(width, height, bytesPerPixel, pixelStride, rowStride, buffer->GetData())
    , m_buffer(buffer)
{
}

// The view is copied as it stands, crop included, and one more reference keeps the buffer alive
// for it.
CmAllocatedPlane::CmAllocatedPlane(const CmAllocatedPlane& other)
    : CmWriteablePlane(other)
    , m_buffer(other.m_buffer)
{
    if (m_buffer != nullptr)
        m_buffer->AddReference();
}

// The source keeps its view fields but loses the buffer, so its destructor releases nothing and
// the reference count stays unchanged.
CmAllocatedPlane::CmAllocatedPlane(CmAllocatedPlane&& other) noexcept
    : CmWriteablePlane(other)
    , m_buffer(std::exchange(other.m_buffer, nullptr))
{
}

// The by-value parameter already holds its own reference, whether copied or moved. After the swap
// it carries the old buffer away and releases it on return, which also makes self-assignment
// harmless.
CmAllocatedPlane& CmAllocatedPlane::operator=(CmAllocatedPlane other) noexcept
{
    std::swap(static_cast<CmWriteablePlane&>(*this), static_cast<CmWriteablePlane&>(other));
    std::swap(m_buffer, other.m_buffer);
    return *this;
}

CmAllocatedPlane::~CmAllocatedPlane()
{
    if (m_buffer != nullptr)
        m_buffer->Release();
}

void CmAllocatedPlane::Reinterpret(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride)
{
    if (m_buffer == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
    // The limit is the row stride, not the old width, so padding may be used: with a stride of 12,
    // three 4-byte pixels fit and four (16 bytes) do not.
    if (height > m_height || width * pixelStride > m_rowStride)
        throw NmError::CmIntegrityError(QM_LOCATION, "Previous plane is too small for new interpretation", 2);
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel;
    m_pixelStride = pixelStride;
}

void CmAllocatedPlane::MakePrivate()
{
    if (m_buffer == nullptr)
        return;
    CmSharedBuffer* own = m_buffer->MakePrivate();
    if (own == m_buffer)
        return;
    // The plane may start inside its buffer after a crop, so its offset is carried over: a crop to
    // (10, 20) with stride 224 and one byte per pixel starts at 20 * 224 + 10 = 4490 in both
    // buffers.
    m_data = own->GetData() + (m_data - m_buffer->GetData());
    // MakePrivate has given up this plane's reference to the shared buffer.
    m_buffer = own;
}

CmReferenceCountingImageAllocator::CmReferenceCountingImageAllocator()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

CmReferenceCountingImageAllocator::~CmReferenceCountingImageAllocator() = default;

void CmReferenceCountingImageAllocator::Allocate(uint64_t width, uint64_t height, color_format_t format,
                                                 uint64_t alignment)
{
    if (width < 1 || width > 32767)
        throw NmError::CmIntegrityError(QM_LOCATION, "Image width is out of range", 2);
    if (height < 1 || height > 32767)
        throw NmError::CmIntegrityError(QM_LOCATION, "Image height is out of range", 2);
    // Must come before the layout comparison, which needs the real alignment to judge row strides.
    if (alignment == 0)
        alignment = GetDefaultAlignment();
    if (alignment > 65536)
        throw NmError::CmIntegrityError(QM_LOCATION, "Image alignment is out of range", 2);
    if (format > NV12)
        throw NmError::CmIntegrityError(QM_LOCATION, "Unsupported color format", 2);
    // Decoders and transformations allocate the same layout frame after frame: keep it.
    if (!HoldsLayout(format, width, height, alignment))
    {
        // The new planes are built beside the old ones and swapped in when complete. If a later
        // plane's allocation throws, the finished ones are released with the local vector and
        // m_planes is untouched.
        const SmPlaneLayouts layouts = GetPlaneLayouts(format, width, height);
        std::vector<CmAllocatedPlane> planes;
        planes.reserve(layouts.m_count);
        for (uint32_t i = 0; i < layouts.m_count; ++i)
        {
            const SmPlaneLayout& layout = layouts.m_planes[i];
            // For example, 100 RGB24 pixels take 300 bytes, which alignment 32 rounds up to 320.
            const uint64_t rowStride =
                CmImageBufferHelpers::RoundUpToMultiple(layout.m_width * layout.m_pixelStride, alignment);
            CmAllocatedPlane plane(layout.m_width, layout.m_height, layout.m_bytesPerPixel, layout.m_pixelStride,
                                   rowStride, CmSharedBuffer::Create(rowStride * layout.m_height, alignment));
            planes.push_back(std::move(plane));
        }
        m_planes.swap(planes);
    }
    // Also needed when the planes were kept: going from RGB24 to BGR24 at the same size changes
    // nothing but this label. Kept planes may still be shared with other allocators; the next
    // GetWriteablePlane separates them.
    m_colorFormat = format;
}

// Works in two passes: the first checks the arguments and every plane without touching the
// allocator, the second wraps the planes and swaps them in. Each wrapped buffer is given `owner`,
// so the foreign memory need not be kept alive by the caller.
bool CmReferenceCountingImageAllocator::AdoptForeignPlanes(uint64_t width, uint64_t height, color_format_t format,
                                                           const std::vector<SmForeignPlane>& planes,
                                                           const std::shared_ptr<const void>& owner)
{
    constexpr uint64_t kSpareBytes = 128;
    if (owner == nullptr || width < 1 || width > 32767 || height < 1 || height > 32767 || format > NV12)
        return false;
    const SmPlaneLayouts layouts = GetPlaneLayouts(format, width, height);
    if (layouts.m_count == 0 || planes.size() != layouts.m_count)
        return false;
    for (uint32_t i = 0; i < layouts.m_count; ++i)
    {
        const SmPlaneLayout& layout = layouts.m_planes[i];
        const SmForeignPlane& plane = planes[i];
        // A 100x10 Gray plane with stride 128, for instance, needs 10 * 128 + 128 = 1408 readable
        // bytes. The last row counts with its full stride, not just its pixels.
        if (plane.m_data == nullptr || plane.m_rowStride < layout.m_width * layout.m_pixelStride ||
            plane.m_readable < plane.m_rowStride * layout.m_height + kSpareBytes)
            return false;
    }
    std::vector<CmAllocatedPlane> adopted;
    adopted.reserve(layouts.m_count);
    for (uint32_t i = 0; i < layouts.m_count; ++i)
    {
        const SmPlaneLayout& layout = layouts.m_planes[i];
        const SmForeignPlane& plane = planes[i];
        adopted.emplace_back(layout.m_width, layout.m_height, layout.m_bytesPerPixel, layout.m_pixelStride,
                             plane.m_rowStride,
                             CmSharedBuffer::Wrap(plane.m_data, plane.m_rowStride * layout.m_height, owner));
    }
    m_planes.swap(adopted);
    m_colorFormat = format;
    return true;
}

// An empty allocator fails at the plane count. Matching sizes are not enough, because a cropped
// plane keeps its wide rows: cut from 200 to 101 Gray pixels it still has stride 224, while a new
// plane at alignment 32 gets 128. The row strides are therefore tested last.
bool CmReferenceCountingImageAllocator::HoldsLayout(color_format_t format, uint64_t width, uint64_t height,
                                                    uint64_t alignment) const
{
    const SmPlaneLayouts layouts = GetPlaneLayouts(format, width, height);
    if (m_planes.size() != layouts.m_count)
        return false;
    for (uint32_t i = 0; i < layouts.m_count; ++i)
    {
        const SmPlaneLayout& layout = layouts.m_planes[i];
        const CmPlane& plane = m_planes[i];
        if (plane.GetWidth() != layout.m_width || plane.GetHeight() != layout.m_height ||
            plane.GetBytesPerPixel() != layout.m_bytesPerPixel || plane.GetPixelStride() != layout.m_pixelStride)
            return false;
    }
    return CmImageBufferHelpers::HasMinimalRowStrides(*this, alignment);
}

void CmReferenceCountingImageAllocator::Free()
{
    m_planes.clear();
    m_colorFormat = NoColorFormat;
}

void CmReferenceCountingImageAllocator::CopyFrom(const ImImageMemoryAllocation& other)
{
    if (&other == this)
        return;
    if (const auto* counting = dynamic_cast<const CmReferenceCountingImageAllocator*>(&other))
    {
        // Copying the vector adds one reference per plane. The swap then leaves the old planes in
        // the local vector, which releases them on return. An empty source makes this allocator
        // empty too.
        std::vector<CmAllocatedPlane> shared = counting->m_planes;
        m_planes.swap(shared);
        m_colorFormat = counting->m_colorFormat;
        return;
    }
    // Pixels go into a temporary first. The current planes therefore survive a failure, and they
    // stay alive while being read if `other` happens to be a view over them.
    CmReferenceCountingImageAllocator copy;
    const CmPlane& first = other.GetPlane(0);
    copy.Allocate(first.GetWidth(), first.GetHeight(), other.GetColorFormat(), 0);
    CmImageBufferHelpers::CopyAllocatorContents(other, copy);
    m_planes.swap(copy.m_planes);
    m_colorFormat = other.GetColorFormat();
}

void CmReferenceCountingImageAllocator::Swap(ImImageMemoryAllocation& other)
{
    if (&other == this)
        return;
    if (auto* counting = dynamic_cast<CmReferenceCountingImageAllocator*>(&other))
    {
        // Each reference moves with its plane, so no count changes and nothing can fail.
        m_planes.swap(counting->m_planes);
        std::swap(m_colorFormat, counting->m_colorFormat);
        return;
    }
    // The other allocator's pixels are saved first, since its CopyFrom overwrites them. Only then
    // does this one take the saved planes, through the branch above; its old planes end up in
    // `theirs` and are released. Should other.CopyFrom throw, this allocator is still unchanged.
    CmReferenceCountingImageAllocator theirs;
    theirs.CopyFrom(other);
    other.CopyFrom(*this);
    Swap(theirs);
}

color_format_t CmReferenceCountingImageAllocator::GetColorFormat() const
{
    if (m_planes.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
    return m_colorFormat;
}

uint64_t CmReferenceCountingImageAllocator::GetAlignment() const
{
    if (m_planes.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
    // Describes the buffer, not the plane's start: after a crop to x = 10 the first pixel of a
    // Gray plane is no longer aligned to this value.
    return m_planes[0].GetBuffer()->GetAlignment();
}

const ImImageMemoryAllocation::CmPlane& CmReferenceCountingImageAllocator::GetPlane(uint64_t index) const
{
    if (m_planes.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
    if (index >= m_planes.size())
        throw NmError::CmIntegrityError(QM_LOCATION, "Plane index out of range", 2);
    return m_planes[index];
}

ImImageMemoryAllocation::CmWriteablePlane& CmReferenceCountingImageAllocator::GetWriteablePlane(uint64_t index)
{
    if (m_planes.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
    if (index >= m_planes.size())
        throw NmError::CmIntegrityError(QM_LOCATION, "Plane index out of range", 2);
    // Sharing is checked only at this call. A reference kept while another allocator does a
    // CopyFrom from this one would write into pixels both now share, so ask for the plane again
    // after such a copy.
    m_planes[index].MakePrivate();
    return m_planes[index];
}

bool CmReferenceCountingImageAllocator::IsSharedPlane(uint64_t index) const
{
    if (m_planes.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
    if (index >= m_planes.size())
        throw NmError::CmIntegrityError(QM_LOCATION, "Plane index out of range", 2);
    return m_planes[index].IsShared();
}

void CmReferenceCountingImageAllocator::AppendPlanes(uint64_t width, uint64_t height, uint64_t count,
                                                     uint64_t alignment)
{
    const uint64_t rowStride = CmImageBufferHelpers::RoundUpToMultiple(width, alignment);
    // Works on a copy of the list so that a failed allocation leaves m_planes alone. Until the old
    // list is dropped on return, the existing planes count one extra reference. Nothing here sets
    // the pixels of the new planes.
    std::vector<CmAllocatedPlane> planes = m_planes;
    for (uint64_t i = 0; i < count; ++i)
    {
        CmAllocatedPlane plane(width, height, 1, 1, rowStride, CmSharedBuffer::Create(rowStride * height, alignment));
        planes.push_back(std::move(plane));
    }
    m_planes.swap(planes);
}

void CmReferenceCountingImageAllocator::ReinterpretFormat(color_format_t format)
{
    if (m_planes.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
    // Standing before the range check, this lets an NV12 image be reinterpreted as NV12, though no
    // other format can become NV12 here.
    if (format == m_colorFormat)
        return;
    if (format > BGRA)
        throw NmError::CmIntegrityError(QM_LOCATION, "Unknown color format", 2);
    const color_format_t from = m_colorFormat;
    const auto isFourByte = [](color_format_t f) { return f == RGB32 || f == BGR32 || f == RGBA || f == BGRA; };
    const bool planar = from == YCbCr420_Planar || from == YCbCr422_Planar || from == YCbCr444_Planar;
    const CmPlane& luma = m_planes[0];
    // Width and height are copied out because AppendPlanes replaces the vector that `luma` refers
    // into.
    const uint64_t w = luma.GetWidth();
    const uint64_t h = luma.GetHeight();
    const uint64_t alignment = m_planes[0].GetBuffer()->GetAlignment();
    // Going to Gray drops the chroma planes and their references; going back appends fresh ones,
    // so the old chroma is not recovered. The 24-bit swap needs only the new label. Among the
    // four-byte formats the pixel stride stays 4, and only the bytes in use change between 3 and
    // 4.
    if (format == Gray && planar)
        m_planes.resize(1);
    else if ((format == RGB24 && from == BGR24) || (format == BGR24 && from == RGB24))
    {
    }
    else if (isFourByte(format) && isFourByte(from))
        m_planes[0].Reinterpret(w, h, format == RGB32 || format == BGR32 ? 3 : 4, luma.GetPixelStride());
    else if (from == Gray && format == YCbCr420_Planar)
        AppendPlanes((w + 1) / 2, (h + 1) / 2, 2, alignment);
    else if (from == Gray && format == YCbCr422_Planar)
        AppendPlanes((w + 1) / 2, h, 2, alignment);
    else if (from == Gray && format == YCbCr444_Planar)
        AppendPlanes(w, h, 2, alignment);
    else
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid color format conversion", 2);
    m_colorFormat = format;
}

void CmReferenceCountingImageAllocator::Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height)
{
    if (m_planes.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "No image is allocated", 1);
    // Only the plane views move; buffers stay shared and no pixel is copied. The row strides stay
    // those of the uncropped planes.
    CropPlanes(m_colorFormat, m_planes.data(), m_planes.size(), x, y, width, height);
}
} // namespace NmMediaProcessing
