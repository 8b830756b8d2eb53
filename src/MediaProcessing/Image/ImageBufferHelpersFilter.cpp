/*
 * Smooths a plane with a 3x3 median or Wiener filter from IPP, picking the IPP function by pixel
 * stride. Both filters run the shared check first, which throws on planes that do not match and
 * finishes small ones with a plain copy. Otherwise the whole source is copied to the destination
 * and the filter then overwrites the inside, so the copy has to come before the filter.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"

#include "Platform/Ipp/IppMemory.h"
#include "Platform/Ipp/IppiFilter.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <memory>
#include <string>
#include <new>

namespace NmMediaProcessing
{
using namespace NmHelperDetail;
using NmError::CmIntegrityError;

namespace
{
// The filters need a neighbour on every side: on planes under 3 pixels in either direction
// they only copy, and on larger ones the outermost frame keeps the source values.
bool TooSmallToFilter(const CmPlane& plane)
{
    return plane.GetWidth() < 3 || plane.GetHeight() < 3;
}

// The checks both filters make, in their order; true when the planes are too small to filter,
// which leaves dst a copy of src.
bool CheckFilterPlanes(const CmPlane& src, const ImImageMemoryAllocation::CmWriteablePlane& dst,
                       const std::string& location)
{
    if (src.GetBytesPerPixel() != dst.GetBytesPerPixel())
        throw CmIntegrityError(location, "Planes have different number of bytes per pixel", 3);
    if (src.GetPixelStride() != dst.GetPixelStride())
        throw CmIntegrityError(location, "Planes have different pixel strides", 3);
    // The filters take their size from src alone, so a smaller dst would be written past its end.
    if (!SameSize(src, dst))
        throw CmIntegrityError(location, "Source and destination planes must have identical sizes for median filtering",
                               3);
    if (!TooSmallToFilter(src))
        return false;
    CmImageBufferHelpers::CopyPlaneContents(src, dst);
    return true;
}

// Needs at least 3 pixels each way, which holds once CheckFilterPlanes has returned false; 17x9
// gives 15x7, and 3x3 a single pixel.
IppiSize InnerSize(const CmPlane& plane)
{
    return IppiSize{ToIppInt(plane.GetWidth() - 2), ToIppInt(plane.GetHeight() - 2)};
}

struct SmIppsFree
{
    void operator()(Ipp8u* block) const { ippsFree(block); }
};
} // namespace

void CmImageBufferHelpers::MedianFilter(const CmPlane& src, const CmWriteablePlane& dst)
{
    if (CheckFilterPlanes(src, dst, QM_LOCATION))
        return;
    decltype(&ippiFilterMedianCross_8u_C1R) median = nullptr;
    switch (src.GetPixelStride())
    {
    case 1: median = ippiFilterMedianCross_8u_C1R; break;
    case 3: median = ippiFilterMedianCross_8u_C3R; break;
    // The AC4 form leaves the destination's fourth byte alone, so that byte is whatever the copy
    // below put there.
    case 4: median = ippiFilterMedianCross_8u_AC4R; break;
    default: throw CmIntegrityError(QM_LOCATION, "Median filtering is not supported for the given pixel stride", 1);
    }
    CopyPlaneContents(src, dst);
    // Starting at (1, 1) lets the mask reach back to row 0 and column 0; the steps stay those of
    // the full rows.
    Check(median(src.GetPixelAddress(1, 1), Step(src), dst.GetPixelAddress(1, 1), Step(dst), InnerSize(src),
                 ippMskSize3x3));
}

void CmImageBufferHelpers::WienerFilter(const CmPlane& src, const CmWriteablePlane& dst)
{
    if (CheckFilterPlanes(src, dst, QM_LOCATION))
        return;
    decltype(&ippiFilterWiener_8u_C1R) wiener = nullptr;
    int channels = 0;
    switch (src.GetPixelStride())
    {
    case 1: wiener = ippiFilterWiener_8u_C1R, channels = 1; break;
    case 3: wiener = ippiFilterWiener_8u_C3R, channels = 3; break;
    case 4: wiener = ippiFilterWiener_8u_AC4R, channels = 4; break;
    default: throw CmIntegrityError(QM_LOCATION, "Wiener filtering is not supported for the given pixel stride", 1);
    }
    CopyPlaneContents(src, dst);
    const IppiSize inner = InnerSize(src);
    const IppiSize mask{3, 3};
    int size = 0;
    Check(ippiFilterWienerGetBufferSize(inner, mask, channels, &size));
    // Freed after the filter, whether it succeeded or not.
    const std::unique_ptr<Ipp8u, SmIppsFree> buffer(ippsMalloc_8u(size));
    // ippsMalloc_8u reports failure with null and does not throw.
    if (!buffer)
        throw std::bad_alloc();
    // One level per colour channel; the single-channel form uses only the first. A level of 0
    // makes IPP estimate the noise itself and store it here, so the array can not be const.
    Ipp32f noise[3] = {0, 0, 0};
    Check(wiener(src.GetPixelAddress(1, 1), Step(src), dst.GetPixelAddress(1, 1), Step(dst), inner, mask,
                 IppiPoint{1, 1}, noise, buffer.get()));
}
} // namespace NmMediaProcessing
