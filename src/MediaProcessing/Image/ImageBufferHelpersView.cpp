/*
 * Makes views of part of a plane, either a rectangle or one field of an interlaced picture, by
 * working out a new start address, size and row stride over the same pixels. The read-only forms
 * convert the plane to a writable one, run the shared code and return the result as read-only. A
 * view owns no pixels, so the memory of the original plane has to outlive it. Two further helpers
 * work out and check padded row lengths.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmMediaProcessing
{
using namespace NmHelperDetail;
using NmError::CmIntegrityError;

namespace
{
// The read-only views share the writable forms' code; the result goes back as read-only.
ImImageMemoryAllocation::CmWriteablePlane Writeable(const ImImageMemoryAllocation::CmPlane& plane)
{
    // Casting const away is acceptable only because both callers hand the result back as a
    // read-only plane and write nothing through it.
    return ImImageMemoryAllocation::CmWriteablePlane(plane.GetWidth(), plane.GetHeight(), plane.GetBytesPerPixel(),
                                                     plane.GetPixelStride(), plane.GetRowStride(),
                                                     const_cast<uint8_t*>(plane.GetData()));
}
} // namespace

bool CmImageBufferHelpers::IsRegionInsidePlane(const CmPlane& plane, const IppiRect& region)
{
    // Added in 64 bits, since x and width are ints whose sum can overflow. The end is exclusive:
    // in a 40x33 plane, x 39 with width 1 gives 40 and is still inside.
    const int64_t right = static_cast<int64_t>(region.x) + region.width;
    const int64_t bottom = static_cast<int64_t>(region.y) + region.height;
    return region.x >= 0 && region.width > 0 && right <= static_cast<int64_t>(plane.GetWidth()) && region.y >= 0 &&
           region.height > 0 && bottom <= static_cast<int64_t>(plane.GetHeight());
}

CmImageBufferHelpers::CmPlane CmImageBufferHelpers::GetCroppedPlane(const CmPlane& plane, const IppiRect& region)
{
    // One code path for both forms; the view handed back is read-only again.
    return GetCroppedPlane(Writeable(plane), region);
}

CmImageBufferHelpers::CmWriteablePlane CmImageBufferHelpers::GetCroppedPlane(const CmWriteablePlane& plane,
                                                                             const IppiRect& region)
{
    // Must come before the casts below, which would turn a negative offset into a huge unsigned
    // one.
    if (!IsRegionInsidePlane(plane, region))
        throw CmIntegrityError(QM_LOCATION, "Cropping region (ROI) is empty or outside of plane area", 3);
    // Cropping a copy leaves the caller's plane as it was.
    CmWriteablePlane view = plane;
    view.Crop(static_cast<uint64_t>(region.x), static_cast<uint64_t>(region.y), static_cast<uint64_t>(region.width),
              static_cast<uint64_t>(region.height));
    return view;
}

CmImageBufferHelpers::CmPlane CmImageBufferHelpers::GetFieldPlane(const CmPlane& plane, interlacing_t interlacing,
                                                                  const SmImageOrientation& orientation, int field)
{
    return GetFieldPlane(Writeable(plane), interlacing, orientation, field);
}

CmImageBufferHelpers::CmWriteablePlane CmImageBufferHelpers::GetFieldPlane(const CmWriteablePlane& plane,
                                                                           interlacing_t interlacing,
                                                                           const SmImageOrientation& orientation,
                                                                           int field)
{
    // Normalize changes the object it is called on, so it works on a copy of the caller's
    // orientation.
    SmImageOrientation normal = orientation;
    normal.Normalize();
    const bool bottom = field != 0;
    const uint64_t h = plane.GetHeight();
    // With an odd height the top field has the extra row: 9 rows are 5 top and 4 bottom.
    const uint64_t topRows = (h + 1) / 2;
    const uint64_t bottomRows = h / 2;
    switch (interlacing)
    {
    case Progressive: throw CmIntegrityError(QM_LOCATION, "The image is progressive, and has no fields", 1);
    // Which field comes first in time does not change the rows it lies on, so both orders share
    // this branch; the separate layouts do the same.
    case TwoFieldsInterleavedTopFirst:
    case TwoFieldsInterleavedBottomFirst:
    {
        // After a quarter turn the field's lines run down the columns, which a start address and a
        // row stride can not describe.
        if (normal.m_quarterTurns != 0)
            throw CmIntegrityError(QM_LOCATION, "Can not get an interleaved field from a rotated image", 1);
        // Upside down, the top field lies on the odd rows.
        const uint64_t first = bottom != normal.m_flipped ? 1 : 0;
        uint8_t* start = plane.GetPixelAddress(0, first);
        const uint64_t available = (h - first + 1) / 2;
        const uint64_t rows = std::min(bottom ? bottomRows : topRows, available);
        // Doubling the row stride steps over the other field. For 9 upright rows the top field is
        // rows 0, 2, 4, 6 and 8, and the bottom field rows 1, 3, 5 and 7.
        return CmWriteablePlane(plane.GetWidth(), rows, plane.GetBytesPerPixel(), plane.GetPixelStride(),
                                plane.GetRowStride() * 2, start);
    }
    case TwoFieldsSeparateTopFirst:
    case TwoFieldsSeparateBottomFirst:
    {
        if (normal.m_quarterTurns != 0)
            throw CmIntegrityError(QM_LOCATION, "Can not get a separate field from a rotated image", 1);
        // Upside down, the bottom field is stored first.
        const uint64_t first = normal.m_flipped ? (bottom ? 0 : bottomRows) : (bottom ? topRows : 0);
        uint8_t* start = plane.GetPixelAddress(0, first);
        return CmWriteablePlane(plane.GetWidth(), bottom ? bottomRows : topRows, plane.GetBytesPerPixel(),
                                plane.GetPixelStride(), plane.GetRowStride(), start);
    }
    // The whole plane is the field that was asked for; asking for the other one throws.
    case TopFieldOnly:
        if (bottom)
            throw CmIntegrityError(QM_LOCATION, "The image does not contain a bottom field", 1);
        return plane;
    case BottomFieldOnly:
        if (!bottom)
            throw CmIntegrityError(QM_LOCATION, "The image does not contain a top field", 1);
        return plane;
    }
    // Reached only by a value outside the cases above, since each of them returns or throws.
    return plane;
}

IppiSize CmImageBufferHelpers::GetIppiSize(const CmPlane& plane)
{
    return PixelSize(plane);
}

bool CmImageBufferHelpers::HasMinimalRowStrides(const ImImageMemoryAllocation& allocation, uint64_t alignment)
{
    if (allocation.GetNumberOfPlanes() == 0)
        return false;
    // No alignment accepts every stride. Without this return, RoundUpToMultiple would give the row
    // length itself for 0, and padded rows would be refused.
    if (alignment == 0)
        return true;
    for (uint64_t i = 0; i < allocation.GetNumberOfPlanes(); ++i)
    {
        const CmPlane& plane = allocation.GetPlane(i);
        // The stride must be exactly the smallest one: 17 RGB24 pixels take 51 bytes, so an
        // alignment of 4 wants 52, and 56 is refused.
        if (plane.GetRowStride() != RoundUpToMultiple(plane.GetWidth() * plane.GetPixelStride(), alignment))
            return false;
    }
    return true;
}

uint64_t CmImageBufferHelpers::RoundUpToMultiple(uint64_t value, uint64_t step)
{
    // A step of 0 has no multiples; the value itself is the only sensible answer.
    if (step == 0 || value % step == 0)
        return value;
    // Uses the remainder, so the step need not be a power of two: 51 with a step of 4 gives 51 - 3
    // + 4 = 52.
    return value - value % step + step;
}
} // namespace NmMediaProcessing
