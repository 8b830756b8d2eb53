/*
 * Mirrors, transposes and resizes planes through IPP, picking the function by pixel stride;
 * strides other than 1, 3 and 4 throw. The flips of whole images go plane by plane, and each
 * plane's axis is reduced before the mirror is called. Resize works in memory supplied by its
 * caller, who gets the size from CalculateResizeBufferSize beforehand, with the same planes,
 * interpolation and super sampling choice.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"

#include "Platform/Ipp/IppiMirror.h"
#include "Platform/Ipp/IppiResize.h"
#include "Platform/Ipp/IppiTranspose.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
using namespace NmHelperDetail;
using NmError::CmIntegrityError;

namespace
{
// A mirror about a line that a plane of one row or column does not cross is no mirror at all;
// an axis of both ways on such a plane is the one way that remains.
int ReduceAxis(const CmPlane& plane, int axis, bool& nothingToMirror)
{
    // A 6x1 plane goes from both axes to the vertical one, a 1x5 plane to the horizontal one. A
    // 1x1 plane becomes vertical here, skips the next test, and is then found to have nothing to
    // mirror because its width is 1.
    if (axis == ippAxsBoth && plane.GetHeight() == 1)
        axis = ippAxsVertical;
    if (axis == ippAxsBoth && plane.GetWidth() == 1)
        axis = ippAxsHorizontal;
    nothingToMirror =
        (axis == ippAxsVertical && plane.GetWidth() == 1) || (axis == ippAxsHorizontal && plane.GetHeight() == 1);
    return axis;
}

// Expects an axis that ReduceAxis has already reduced. The in-place flip passes one plane as both
// src and dst.
void Mirror(const CmPlane& src, const ImImageMemoryAllocation::CmWriteablePlane& dst, int axis)
{
    decltype(&ippiMirror_8u_C1R) mirror = nullptr;
    switch (src.GetPixelStride())
    {
    case 1: mirror = ippiMirror_8u_C1R; break;
    case 3: mirror = ippiMirror_8u_C3R; break;
    // With four data bytes per pixel all of them move. With fewer, the fourth byte is unused and
    // the AC4 form leaves the destination's own value in it.
    case 4: mirror = src.GetBytesPerPixel() == 4 ? ippiMirror_8u_C4R : ippiMirror_8u_AC4R; break;
    default: throw CmIntegrityError(QM_LOCATION, "Mirroring is not supported for the given pixel stride", 1);
    }
    Check(mirror(src.GetData(), Step(src), dst.GetData(), Step(dst), PixelSize(src), static_cast<IppiAxis>(axis)));
}
} // namespace

void CmImageBufferHelpers::FlipPlaneContents(ImImageMemoryAllocation& allocation, int axis)
{
    for (uint64_t i = 0; i < allocation.GetNumberOfPlanes(); ++i)
    {
        const CmWriteablePlane& plane = allocation.GetWriteablePlane(i);
        bool nothingToMirror = false;
        // Reduced for each plane from the caller's axis, since a subsampled plane can be one pixel
        // wide when the first plane is not: a 2x2 picture in 4:2:0 has 1x1 chroma.
        const int reduced = ReduceAxis(plane, axis, nothingToMirror);
        if (!nothingToMirror)
            Mirror(plane, plane, reduced);
    }
}

// Allocates nothing: dst must already have planes of the same layout and size. A plane that does
// not match throws after the planes before it have been written.
void CmImageBufferHelpers::FlipPlaneContents(const ImImageMemoryAllocation& src, ImImageMemoryAllocation& dst, int axis)
{
    for (uint64_t i = 0; i < src.GetNumberOfPlanes(); ++i)
        FlipPlaneContents(src.GetPlane(i), dst.GetWriteablePlane(i), axis);
}

void CmImageBufferHelpers::FlipPlaneContents(const CmPlane& src, const CmWriteablePlane& dst, int axis)
{
    if (src.GetBytesPerPixel() != dst.GetBytesPerPixel() || src.GetPixelStride() != dst.GetPixelStride() ||
        !SameSize(src, dst))
        throw CmIntegrityError(QM_LOCATION, "Source and destination planes must have the same dimensions for mirroring",
                               1);
    bool nothingToMirror = false;
    const int reduced = ReduceAxis(src, axis, nothingToMirror);
    // Even without a mirror dst has to receive the pixels, unlike the in-place form, which can
    // skip the plane.
    if (nothingToMirror)
        CopyPlaneContents(src, dst);
    else
        Mirror(src, dst, reduced);
}

// Source rows become destination columns. Reading upside down makes the last source row the first
// column, a clockwise turn; writing upside down puts the first source column in the last row, a
// counter-clockwise turn. Both together mirror about the other diagonal.
void CmImageBufferHelpers::Transpose(const CmPlane& src, const CmWriteablePlane& dst, bool readSourceUpsideDown,
                                     bool writeDestinationUpsideDown)
{
    if (src.GetBytesPerPixel() != dst.GetBytesPerPixel())
        throw CmIntegrityError(QM_LOCATION, "Planes have different number of bytes per pixel", 3);
    if (src.GetPixelStride() != dst.GetPixelStride())
        throw CmIntegrityError(QM_LOCATION, "Planes have different pixel strides", 3);
    // The sides are swapped: a 17x9 source needs a 9x17 destination.
    if (dst.GetWidth() != src.GetHeight() || dst.GetHeight() != src.GetWidth())
        throw CmIntegrityError(QM_LOCATION, "Planes have incompatible dimensions", 3);
    decltype(&ippiTranspose_8u_C1R) transpose = nullptr;
    switch (src.GetPixelStride())
    {
    case 1: transpose = ippiTranspose_8u_C1R; break;
    case 3: transpose = ippiTranspose_8u_C3R; break;
    // All four bytes are moved here, the unused one of a three-byte format included.
    case 4: transpose = ippiTranspose_8u_C4R; break;
    default: throw CmIntegrityError(QM_LOCATION, "Transposition is not supported for the given pixel stride", 1);
    }
    // Reading or writing from the last row upward: start there and step backwards.
    const Ipp8u* from = src.GetData();
    int fromStep = Step(src);
    if (readSourceUpsideDown)
    {
        // With 9 rows of 20 bytes the start moves 160 bytes on, to the last row, and a step of -20
        // walks back to the first.
        from += (src.GetHeight() - 1) * src.GetRowStride();
        fromStep = -fromStep;
    }
    Ipp8u* to = dst.GetData();
    int toStep = Step(dst);
    if (writeDestinationUpsideDown)
    {
        // Counted in destination rows, of which there are as many as the source has columns.
        to += (dst.GetHeight() - 1) * dst.GetRowStride();
        toStep = -toStep;
    }
    // The size is the source's; IPP derives the swapped destination size from it.
    Check(transpose(from, fromStep, to, toStep, PixelSize(src)));
}

void CmImageBufferHelpers::Resize(const CmPlane& src, const CmWriteablePlane& dst, int interpolation,
                                  bool superSampling, uint8_t* workBuffer)
{
    if (src.GetBytesPerPixel() != dst.GetBytesPerPixel())
        throw CmIntegrityError(QM_LOCATION, "Planes have different number of bytes per pixel", 3);
    if (src.GetPixelStride() != dst.GetPixelStride())
        throw CmIntegrityError(QM_LOCATION, "Planes have different pixel strides", 3);
    const IppiSize srcSize = PixelSize(src);
    const IppiSize dstSize = PixelSize(dst);
    // Super sampling has functions of its own and ignores the interpolation argument.
    if (superSampling)
    {
        decltype(&ippiSuperSampling_8u_C1R) sample = nullptr;
        switch (src.GetPixelStride())
        {
        case 1: sample = ippiSuperSampling_8u_C1R; break;
        case 3: sample = ippiSuperSampling_8u_C3R; break;
        case 4: sample = ippiSuperSampling_8u_C4R; break;
        default:
            throw CmIntegrityError(QM_LOCATION, "Resizing (super sampling) is not supported for the given pixel stride",
                                   1);
        }
        Check(sample(src.GetData(), Step(src), srcSize, dst.GetData(), Step(dst), dstSize, workBuffer));
        return;
    }
    decltype(&ippiResizeSqrPixel_8u_C1R) resize = nullptr;
    switch (src.GetPixelStride())
    {
    case 1: resize = ippiResizeSqrPixel_8u_C1R; break;
    case 3: resize = ippiResizeSqrPixel_8u_C3R; break;
    case 4: resize = ippiResizeSqrPixel_8u_C4R; break;
    default: throw CmIntegrityError(QM_LOCATION, "Resizing is not supported for the given pixel stride", 1);
    }
    // Divided as doubles, because whole numbers would turn a reduction into 0: 40 to 17 pixels
    // gives 0.425. With a shift of 0 the full source rectangle maps onto the full destination.
    const double xFactor = static_cast<double>(dst.GetWidth()) / static_cast<double>(src.GetWidth());
    const double yFactor = static_cast<double>(dst.GetHeight()) / static_cast<double>(src.GetHeight());
    Check(resize(src.GetData(), srcSize, Step(src), IppiRect{0, 0, srcSize.width, srcSize.height}, dst.GetData(),
                 Step(dst), IppiRect{0, 0, dstSize.width, dstSize.height}, xFactor, yFactor, 0, 0, interpolation,
                 workBuffer));
}

void CmImageBufferHelpers::CalculateResizeBufferSize(const CmPlane& src, const CmPlane& dst, uint64_t channelFactor,
                                                     int interpolation, bool superSampling, uint64_t& size)
{
    // The factor widens the channel count beyond the plane's own: a pixel stride of 1 with a
    // factor of 3 asks for a three-channel buffer. Of dst only the size matters.
    const int channels = ToIppInt(src.GetPixelStride() * channelFactor);
    const IppiSize srcSize = PixelSize(src);
    const IppiSize dstSize = PixelSize(dst);
    int bytes = 0;
    // Must follow the same choice as Resize, since the two methods have separate size functions.
    if (superSampling)
        Check(ippiSuperSamplingGetBufSize(srcSize, dstSize, channels, &bytes));
    else
        Check(ippiResizeGetBufSize(IppiRect{0, 0, srcSize.width, srcSize.height},
                                   IppiRect{0, 0, dstSize.width, dstSize.height}, channels, interpolation, &bytes));
    size = static_cast<uint64_t>(bytes);
}
} // namespace NmMediaProcessing
