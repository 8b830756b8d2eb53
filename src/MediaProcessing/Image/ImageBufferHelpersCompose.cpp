/*
 * Combines and recolours whole pixels: blending by alpha, replacing keyed pixels, turning a colour
 * test into a mask, and exchanging the first and third colour bytes. Geometry and layout are
 * checked first, because a primitive receives bare pointers, steps and one size and cannot see
 * that its planes disagree. The pixel stride, or the pair of colour formats, then selects the
 * primitive, and Check turns a negative status into an exception. Format conversions that take
 * more than one step here borrow the plane copy and the alpha fill of the same class.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"

#include "Platform/Ipp/IppiAlphaComp.h"
#include "Platform/Ipp/IppiChannels.h"
#include "Platform/Ipp/IppiCompare.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
using namespace NmHelperDetail;
using NmError::CmIntegrityError;

namespace
{
// Entry i names the source channel that lands in destination channel i, so {2, 1, 0} turns the
// bytes (10, 20, 30) into (30, 20, 10). The table is its own inverse, which is why it serves both
// directions of a conversion.
const int kReversed3[3] = {2, 1, 0};
// With a four-channel source the last 3 keeps the fourth byte in its place. A three-channel source
// has no channel 3, so there the same entry makes the primitive write its constant argument.
const int kReversed4[4] = {2, 1, 0, 3};
// The fourth entry 4 leaves the destination's fourth byte, 3 sets it.
const int kReversedKeepFourth[4] = {2, 1, 0, 4};

bool IsFourByteRgb(color_format_t format)
{
    return format == RGB32 || format == BGR32 || format == RGBA || format == BGRA;
}
} // namespace

void CmImageBufferHelpers::AlphaBlend(int alphaType, const CmPlane& src1, const CmPlane& src2,
                                      const CmWriteablePlane& dst)
{
    if (!SameSize(src1, dst) || !SameSize(src2, dst))
        throw CmIntegrityError(QM_LOCATION, "Planes have different dimensions", 3);
    // Both numbers must be 4: a pixel stride of 4 with 3 bytes per pixel has a fourth byte that
    // carries no alpha, and blending would use its arbitrary content as opacity.
    const auto fourChannels = [](const CmPlane& p) { return p.GetBytesPerPixel() == 4 && p.GetPixelStride() == 4; };
    if (!fourChannels(src1) || !fourChannels(src2))
        throw CmIntegrityError(QM_LOCATION, "Source planes have invalid pixel format", 2);
    if (!fourChannels(dst))
        throw CmIntegrityError(QM_LOCATION, "Destination plane has invalid pixel format", 2);
    Check(ippiAlphaComp_8u_AC4R(src1.GetData(), Step(src1), src2.GetData(), Step(src2), dst.GetData(), Step(dst),
                                PixelSize(dst), static_cast<IppiAlphaType>(alphaType)));
}

void CmImageBufferHelpers::ColorKeyOverlay(const CmPlane& src1, uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3,
                                           const CmPlane& src2, const CmWriteablePlane& dst)
{
    if (src2.GetBytesPerPixel() != src1.GetBytesPerPixel() || dst.GetBytesPerPixel() != src1.GetBytesPerPixel())
        throw CmIntegrityError(QM_LOCATION, "Planes have different number of bytes per pixel", 3);
    if (src2.GetPixelStride() != src1.GetPixelStride() || dst.GetPixelStride() != src1.GetPixelStride())
        throw CmIntegrityError(QM_LOCATION, "Planes have different pixel strides", 3);
    if (!SameSize(src1, src2) || !SameSize(src1, dst))
        throw CmIntegrityError(QM_LOCATION, "Planes have different dimensions", 3);
    // The match is exact in every compared channel. With stride 3 and key (0, 255, 0), a src1
    // pixel (0, 255, 0) takes the src2 pixel, while (0, 254, 0) stays as it is. For stride 1 only
    // k0 counts.
    const uint8_t key[4] = {k0, k1, k2, k3};
    const Ipp8u* a = src1.GetData();
    const Ipp8u* b = src2.GetData();
    const IppiSize size = PixelSize(src2);
    switch (src1.GetPixelStride())
    {
    case 1: Check(ippiCompColorKey_8u_C1R(a, Step(src1), b, Step(src2), dst.GetData(), Step(dst), size, k0)); break;
    case 3: Check(ippiCompColorKey_8u_C3R(a, Step(src1), b, Step(src2), dst.GetData(), Step(dst), size, key)); break;
    // The fourth byte always takes part: colour-key overlays set it to the key's.
    case 4: Check(ippiCompColorKey_8u_C4R(a, Step(src1), b, Step(src2), dst.GetData(), Step(dst), size, key)); break;
    default: throw CmIntegrityError(QM_LOCATION, "Colour key overlay is not supported for the given pixel stride", 1);
    }
}

void CmImageBufferHelpers::ColorKeyOverlay(const CmPlane& src1, uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3,
                                           const CmWriteablePlane& background)
{
    // The background is read and written at the same positions: keyed pixels get their own value
    // back, the others are overwritten by src1.
    ColorKeyOverlay(src1, k0, k1, k2, k3, background, background);
}

// The result has the form CopyPlaneMasked expects of a mask: one byte per pixel, not 0 where the
// pixel is selected. With colour (10, 20, 30) and a greater-than test, the pixel (11, 21, 30)
// gives 0, because its third channel fails.
void CmImageBufferHelpers::Compare(const CmPlane& src, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, int comparison,
                                   const CmWriteablePlane& dst)
{
    if (!SameSize(src, dst))
        throw CmIntegrityError(QM_LOCATION, "Planes have different dimensions", 3);
    if (dst.GetPixelStride() != 1)
        throw CmIntegrityError(QM_LOCATION, "Destination plane must be monochrome", 3);
    const uint8_t colour[4] = {c0, c1, c2, c3};
    const auto op = static_cast<IppCmpOp>(comparison);
    const Ipp8u* s = src.GetData();
    const IppiSize size = PixelSize(src);
    switch (src.GetPixelStride())
    {
    case 1: Check(ippiCompareC_8u_C1R(s, Step(src), c0, dst.GetData(), Step(dst), size, op)); break;
    case 3: Check(ippiCompareC_8u_C3R(s, Step(src), colour, dst.GetData(), Step(dst), size, op)); break;
    // Comparing an unused fourth byte would spoil the result: for equality with (10, 20, 30, 0),
    // the pixel (10, 20, 30, 77) must give 255 if it has 3 data bytes, but 0 if the fourth is data
    // too.
    case 4:
        if (src.GetBytesPerPixel() == 4)
            Check(ippiCompareC_8u_C4R(s, Step(src), colour, dst.GetData(), Step(dst), size, op));
        else
            Check(ippiCompareC_8u_AC4R(s, Step(src), colour, dst.GetData(), Step(dst), size, op));
        break;
    default: throw CmIntegrityError(QM_LOCATION, "Colour comparison is not supported for the given pixel stride", 1);
    }
}

// Only the bytes change; the allocation still reports its former colour format, so the caller must
// account for the new meaning of the data. Calling it twice restores the picture.
void CmImageBufferHelpers::SwapChannels(ImImageMemoryAllocation& allocation)
{
    const color_format_t format = allocation.GetColorFormat();
    if (format == RGB24 || format == BGR24)
    {
        const CmWriteablePlane& plane = allocation.GetWriteablePlane(0);
        Check(ippiSwapChannels_8u_C3R(plane.GetData(), Step(plane), plane.GetData(), Step(plane), PixelSize(plane),
                                      kReversed3));
    }
    else if (IsFourByteRgb(format))
    {
        const CmWriteablePlane& plane = allocation.GetWriteablePlane(0);
        Check(ippiSwapChannels_8u_C4IR(plane.GetData(), Step(plane), PixelSize(plane), kReversed4));
    }
    else
        throw CmIntegrityError(QM_LOCATION, "Unable to swap color channels in the given format", 0);
}

// The formats of both allocations choose the conversion, and the pixel data of dst is brought into
// the order its format already announces. A pair not listed ends in the exception, including equal
// formats and pairs that keep the colour order, such as RGB24 to RGB32.
void CmImageBufferHelpers::SwapChannels(const ImImageMemoryAllocation& src, ImImageMemoryAllocation& dst)
{
    const CmPlane& from = src.GetPlane(0);
    const CmWriteablePlane& to = dst.GetWriteablePlane(0);
    if (!SameSize(from, to))
        throw CmIntegrityError(QM_LOCATION, "Unable to swap color channels between the given allocator dimensions", 3);
    const color_format_t s = src.GetColorFormat();
    const color_format_t d = dst.GetColorFormat();
    const Ipp8u* in = from.GetData();
    Ipp8u* out = to.GetData();
    const IppiSize size = PixelSize(from);
    const auto pair = [s, d](color_format_t a, color_format_t b) { return s == a && d == b; };
    if (pair(RGB24, BGR24) || pair(BGR24, RGB24))
        Check(ippiSwapChannels_8u_C3R(in, Step(from), out, Step(to), size, kReversed3));
    else if (pair(RGB24, BGR32) || pair(BGR24, RGB32))
        Check(ippiSwapChannels_8u_C3C4R(in, Step(from), out, Step(to), size, kReversedKeepFourth, 0));
    else if (pair(RGB24, BGRA) || pair(BGR24, RGBA))
        Check(ippiSwapChannels_8u_C3C4R(in, Step(from), out, Step(to), size, kReversed4, 255));
    else if (pair(RGB32, BGR32) || pair(BGR32, RGB32) || pair(RGBA, BGR32) || pair(BGRA, RGB32))
        Check(ippiSwapChannels_8u_AC4R(in, Step(from), out, Step(to), size, kReversed3));
    else if (pair(RGB32, BGRA) || pair(BGR32, RGBA))
    {
        // This primitive leaves the fourth destination byte untouched, so the alpha that BGRA or
        // RGBA needs is still whatever dst held before.
        Check(ippiSwapChannels_8u_AC4R(in, Step(from), out, Step(to), size, kReversed3));
        SetAlphaChannel(dst, 255);
    }
    else if (pair(RGBA, BGRA) || pair(BGRA, RGBA))
    {
        // The source's alpha must survive, which the three-channel reordering above would not
        // ensure. The copy brings all four bytes over, and the in-place swap then exchanges the
        // first and third while the fourth stays.
        CopyPlaneContents(from, to);
        SwapChannels(dst);
    }
    else if (pair(RGB32, BGR24) || pair(RGBA, BGR24) || pair(BGR32, RGB24) || pair(BGRA, RGB24))
        Check(ippiSwapChannels_8u_C4C3R(in, Step(from), out, Step(to), size, kReversed3));
    else
        throw CmIntegrityError(QM_LOCATION, "Unable to swap color channels between the given formats", 3);
}
} // namespace NmMediaProcessing
