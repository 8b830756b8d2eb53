/*
 * Implements the address arithmetic and cropping of the plane views. A view holds a pointer, sizes
 * and strides and does not own the memory. Cropping moves the pointer and shrinks the sizes, so
 * the same address formula then counts from the corner of the region.
 */
#include "MediaProcessing/Image/ImageMemoryAllocation.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// Returns null for a pixel inside the plane. x is tested first, so it is the one reported when
// both are out of range.
const char* PixelAddressProblem(uint64_t x, uint64_t y, uint64_t width, uint64_t height)
{
    if (x >= width)
        return "Argument x out of range";
    if (y >= height)
        return "Argument y out of range";
    return nullptr;
}
} // namespace

using CmPlane = ImImageMemoryAllocation::CmPlane;
using CmWriteablePlane = ImImageMemoryAllocation::CmWriteablePlane;

CmPlane::CmPlane(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride, uint64_t rowStride,
                 const uint8_t* data)
    : m_width(width)
    , m_height(height)
    , m_bytesPerPixel(bytesPerPixel)
    , m_pixelStride(pixelStride)
    , m_rowStride(rowStride)
    , m_data(data)
{
}

const uint8_t* CmPlane::GetPixelAddress(uint64_t x, uint64_t y) const
{
    if (const char* problem = PixelAddressProblem(x, y, m_width, m_height))
        throw NmError::CmIntegrityError(QM_LOCATION, problem, 2);
    return m_data + y * m_rowStride + x * m_pixelStride;
}

void CmPlane::Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Clipping region is empty", 2);
    // Written so that no sum can wrap.
    if (x > m_width || width > m_width - x || y > m_height || height > m_height - y)
        throw NmError::CmIntegrityError(QM_LOCATION, "Clipping region is outside plane", 3);
    // With a pixel stride of 3 and a row stride of 32, cropping at (2, 1) moves the pointer by 2 *
    // 3 + 1 * 32 = 38 bytes.
    m_data += x * m_pixelStride + y * m_rowStride;
    m_width = width;
    m_height = height;
}

CmWriteablePlane::CmWriteablePlane(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride,
                                   uint64_t rowStride, uint8_t* data)
    : CmPlane(width, height, bytesPerPixel, pixelStride, rowStride, data)
{
}

// Hides the read-only method rather than overriding it: a call through a CmPlane reference still
// returns a const address.
uint8_t* CmWriteablePlane::GetPixelAddress(uint64_t x, uint64_t y) const
{
    if (const char* problem = PixelAddressProblem(x, y, m_width, m_height))
        throw NmError::CmIntegrityError(QM_LOCATION, problem, 2);
    return GetData() + y * m_rowStride + x * m_pixelStride;
}

void ImImageMemoryAllocation::Allocate(uint64_t width, uint64_t height, color_format_t format)
{
    Allocate(width, height, format, 0);
}
} // namespace NmMediaProcessing
