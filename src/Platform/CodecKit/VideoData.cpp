/*
 * Describes an uncompressed picture and works out where its planes lie. Init fixes size and
 * format, and the plane sizes, pitches and total size are computed from these on demand. Alloc
 * then lays the planes one after another in a single block, while the plane setters can point them
 * at other memory instead. The alignment has to be set before Alloc, which stores the pitches it
 * computes.
 */
#include "Platform/CodecKit/VideoData.h"

#include <new>
#include <utility>

namespace UMC
{
namespace
{
// Zero marks a format that Init refuses.
int PlaneCount(ColorFormat format)
{
    switch (format)
    {
    case YUV420:
    case YUV422:
    case YUV444: return 3;
    case GRAY:
    case RGB32:
    case RGB24:
    case BGR32:
    case BGR24: return 1;
    default: return 0;
    }
}
} // namespace

Status VideoData::Init(uint32_t width, uint32_t height, ColorFormat format, uint32_t bitDepth)
{
    if (bitDepth != 0 && bitDepth != 8)
        return StsInvalidParams;
    const int planes = PlaneCount(format);
    if (planes == 0)
        return StsInvalidParams;
    m_width = width;
    m_height = height;
    m_format = format;
    m_planeCount = planes;
    m_planes = {};
    // The owner vouched for the old plane pointers, which are gone now.
    m_owner.reset();
    m_readable = {};
    return StsOk;
}

Status VideoData::SetAlignment(uint32_t alignment)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0, but 24 & 23
    // is 16.
    if (alignment == 0 || alignment >= 65536 || (alignment & (alignment - 1)) != 0)
        return StsInvalidParams;
    m_alignment = alignment;
    return StsOk;
}

uint32_t VideoData::GetPlaneWidth(int plane) const
{
    if (plane < 0 || plane >= m_planeCount)
        return 0;
    // Rounded up so that an odd last column keeps its chroma: a width of 5 gives 3.
    if (plane > 0 && (m_format == YUV420 || m_format == YUV422))
        return (m_width + 1) / 2;
    return m_width;
}

uint32_t VideoData::GetPlaneHeight(int plane) const
{
    if (plane < 0 || plane >= m_planeCount)
        return 0;
    // YUV422 halves only the width, so its chroma planes keep every row.
    if (plane > 0 && m_format == YUV420)
        return (m_height + 1) / 2;
    return m_height;
}

uint32_t VideoData::GetPlaneBytesPerPixel(int plane) const
{
    if (plane < 0 || plane >= m_planeCount)
        return 0;
    switch (m_format)
    {
    case RGB32:
    case BGR32: return 4;
    case RGB24:
    case BGR24: return 3;
    default: return 1;
    }
}

size_t VideoData::AlignedPitch(int plane) const
{
    const size_t row = static_cast<size_t>(GetPlaneWidth(plane)) * GetPlaneBytesPerPixel(plane);
    // Rounds up to a whole multiple: a 100-pixel RGB24 row has 300 bytes, which alignment 16 turns
    // into 304.
    return (row + m_alignment - 1) / m_alignment * m_alignment;
}

size_t VideoData::GetMappingSize() const
{
    size_t size = 0;
    for (int i = 0; i < m_planeCount; ++i)
        size += AlignedPitch(i) * GetPlaneHeight(i);
    return size;
}

Status VideoData::Alloc()
{
    const size_t size = GetMappingSize();
    // Also the result for a described picture whose width or height is 0.
    if (size == 0)
        return StsInvalidParams;
    try
    {
        // Room to move the first row to an aligned address.
        m_own.assign(size + m_alignment, 0);
    }
    catch (const std::bad_alloc&)
    {
        return StsAllocation;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_own.data());
    // The outer remainder keeps an aligned base in place: at alignment 16, a base remainder of 5
    // moves 11 bytes and a remainder of 0 moves none.
    uint8_t* data = m_own.data() + ((m_alignment - base % m_alignment) % m_alignment);
    SetBufferPointer(data, size);
    m_owner.reset();
    m_readable = {};
    for (int i = 0; i < m_planeCount; ++i)
    {
        m_planes[i].m_data = data;
        m_planes[i].m_pitch = AlignedPitch(i);
        data += AlignedPitch(i) * GetPlaneHeight(i);
    }
    // The whole picture counts as data at once; the size fits because the buffer was attached with
    // the same number.
    return MediaData::SetDataSize(size);
}

Status VideoData::SetPlanePointer(int plane, uint8_t* data)
{
    if (plane < 0 || plane >= m_planeCount)
        return StsInvalidParams;
    m_planes[plane].m_data = data;
    return StsOk;
}

uint8_t* VideoData::GetPlanePointer(int plane) const
{
    return plane >= 0 && plane < m_planeCount ? m_planes[plane].m_data : nullptr;
}

Status VideoData::SetPlanePitch(int plane, size_t pitch)
{
    if (plane < 0 || plane >= m_planeCount)
        return StsInvalidParams;
    m_planes[plane].m_pitch = pitch;
    return StsOk;
}

size_t VideoData::GetPlanePitch(int plane) const
{
    return plane >= 0 && plane < m_planeCount ? m_planes[plane].m_pitch : 0;
}

void VideoData::SetPlaneOwner(std::shared_ptr<const void> owner, const std::array<size_t, MaxPlanes>& readable)
{
    m_owner = std::move(owner);
    // Without an owner nothing vouches for the memory, so the counts passed in are dropped.
    m_readable = m_owner != nullptr ? readable : std::array<size_t, MaxPlanes>{};
}

size_t VideoData::GetPlaneReadable(int plane) const
{
    return plane >= 0 && plane < m_planeCount ? m_readable[static_cast<size_t>(plane)] : 0;
}

Status VideoData::SetAspectRatio(uint32_t x, uint32_t y)
{
    if (x == 0 || y == 0)
        return StsInvalidParams;
    m_aspectX = x;
    m_aspectY = y;
    return StsOk;
}
} // namespace UMC
