/*
 * Converts between RGB and luma-chroma images by binding each public function to a kernel with a
 * fixed packing, subsampling and matrix. Interleaved data goes through four thin wrappers here,
 * planar-to-planar and luma-only conversions go straight to their kernels. The functions hold no
 * state and return the kernel's status unchanged. Apart from one form that reorders its planes
 * first, no function here looks at its arguments, so checks and pixel loops belong to the kernels.
 */
#include "Platform/Ipp/IppiColorConversion.h"

#include "Platform/Ipp/IppColorKernels.h"

using namespace NmPlatform::NmIppDetail;

// Every primitive is one instance of the generic kernel; the names say packing, subsampling and
// matrix.

namespace
{
// Turns one step shared by three planes into the array the region kernels take. The result points
// into the caller's array, which must therefore outlive the kernel call.
const int* Same(int step, int (&steps)[3])
{
    steps[0] = steps[1] = steps[2] = step;
    return steps;
}

// P is the interleaved pixel layout; H and V are the horizontal and vertical chroma subsampling,
// 2, 2 for the 420 forms and 2, 1 for the 422 forms. A 4 by 4 region thus has chroma planes of 2
// by 2 or of 2 by 4. The order of the two numbers matters, as 1, 2 would halve the rows instead.
template <class P, int H, int V>
IppStatus Forward(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], const int dstStep[3], IppiSize size,
                  const SmForwardMatrix& m)
{
    return ForwardRegion<P, H, V>(src, srcStep, dst, dstStep, size, m);
}

// Without subsampling the three planes have the same size, so the public forms take a single step,
// which is expanded here. The local array lives until the kernel returns.
template <class P>
IppStatus Forward444(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], int dstStep, IppiSize size,
                     const SmForwardMatrix& m)
{
    int steps[3];
    return ForwardRegion<P, 1, 1>(src, srcStep, dst, Same(dstStep, steps), size, m);
}

// The opposite direction, from three planes to interleaved pixels. alpha is meant for layouts with
// a fourth byte: the callers using PackedRgba or PackedBgra pass their aval, and the three-byte
// callers leave the default.
template <class P, int H, int V>
IppStatus Inverse(const Ipp8u* const src[3], const int srcStep[3], Ipp8u* dst, int dstStep, IppiSize size,
                  const SmInverseMatrix& m, Ipp8u alpha = 0)
{
    return InverseRegion<P, H, V>(src, srcStep, dst, dstStep, size, m, alpha);
}

// The full-resolution counterpart of Inverse: here it is the source step that is shared by the
// three planes.
template <class P>
IppStatus Inverse444(const Ipp8u* const src[3], int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                     const SmInverseMatrix& m, Ipp8u alpha = 0)
{
    int steps[3];
    return InverseRegion<P, 1, 1>(src, Same(srcStep, steps), dst, dstStep, size, m, alpha);
}
} // namespace

// Planar on both sides, so no packing type is involved, and one step serves the three planes of
// each side.
IppStatus ippiRGBToYCbCr_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                                IppiSize roiSize)
{
    return ForwardPlanar(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

// Uses the inverse of the matrix above; data must be decoded with the same family it was encoded
// with, or the colours shift.
IppStatus ippiYCbCrToRGB_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                                IppiSize roiSize)
{
    return InversePlanar(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Inverse);
}

// Differs from the plain YCbCr form only in the matrix. The JPEG forms throughout use JpegForward
// and JpegInverse, so a change to either constant reaches all of them.
IppStatus ippiRGBToYCbCr_JPEG_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                                     IppiSize roiSize)
{
    return ForwardPlanar(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiYCbCrToRGB_JPEG_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                                     IppiSize roiSize)
{
    return InversePlanar(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse);
}

// The third matrix family. Its functions take the same shapes as the YCbCr ones, so only the
// matrix argument keeps the two apart.
IppStatus ippiRGBToYUV_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                              IppiSize roiSize)
{
    return ForwardPlanar(pSrc, srcStep, pDst, dstStep, roiSize, YuvForward);
}

IppStatus ippiYUVToRGB_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                              IppiSize roiSize)
{
    return InversePlanar(pSrc, srcStep, pDst, dstStep, roiSize, YuvInverse);
}

// The interleaved source has one step for the whole pixel row, and the shared destination step
// applies to each of the three planes.
IppStatus ippiRGBToYCbCr_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep, IppiSize roiSize)
{
    return Forward444<PackedRgb>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

// Reads four-byte pixels; the fourth byte has no place in the three output planes.
IppStatus ippiRGBToYCbCr_8u_AC4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep, IppiSize roiSize)
{
    return Forward444<PackedRgbx>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

// With subsampled chroma the planes differ in size, so the caller gives a step for each plane, in
// the same order as the plane pointers.
IppStatus ippiRGBToYCbCr420_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                     IppiSize roiSize)
{
    return Forward<PackedRgb, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

// Only the packing differs from the RGB form: the same picture stored in either byte order must
// give the same planes.
IppStatus ippiBGRToYCbCr420_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                     IppiSize roiSize)
{
    return Forward<PackedBgr, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

IppStatus ippiBGRToYCbCr420_8u_AC4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                      IppiSize roiSize)
{
    return Forward<PackedBgrx, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

// Chroma is halved across but not down, so each chroma plane needs as many rows as the luma plane,
// twice those of the 420 form.
IppStatus ippiRGBToYCbCr422_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                     IppiSize roiSize)
{
    return Forward<PackedRgb, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

IppStatus ippiBGRToYCbCr422_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                     IppiSize roiSize)
{
    return Forward<PackedBgr, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

// PackedBgrx steps over four bytes a pixel; using PackedBgr here would drift by one byte with each
// pixel.
IppStatus ippiBGRToYCbCr422_8u_AC4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                      IppiSize roiSize)
{
    return Forward<PackedBgrx, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Forward);
}

// Full-resolution chroma, hence the single destination step, unlike the 420 and 422 JPEG forms
// below.
IppStatus ippiRGBToYCbCr_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                                       IppiSize roiSize)
{
    return Forward444<PackedRgb>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiBGRToYCbCr_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                                       IppiSize roiSize)
{
    return Forward444<PackedBgr>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

// The C4 forms of this group use the same four-byte layouts as the AC4 forms above, so the fourth
// source byte does not reach the planes either.
IppStatus ippiRGBToYCbCr_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                                       IppiSize roiSize)
{
    return Forward444<PackedRgbx>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiBGRToYCbCr_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                                       IppiSize roiSize)
{
    return Forward444<PackedBgrx>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

// The JPEG matrix with chroma halved both ways: a 16 by 16 block gives 256 luma samples and 64 in
// each chroma plane.
IppStatus ippiRGBToYCbCr420_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize)
{
    return Forward<PackedRgb, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiBGRToYCbCr420_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize)
{
    return Forward<PackedBgr, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiRGBToYCbCr420_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize)
{
    return Forward<PackedRgbx, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

// The same block gives 128 samples in each chroma plane here, as only the width is halved.
IppStatus ippiRGBToYCbCr422_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize)
{
    return Forward<PackedRgb, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiBGRToYCbCr422_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize)
{
    return Forward<PackedBgr, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiRGBToYCbCr422_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize)
{
    return Forward<PackedRgbx, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiBGRToYCbCr422_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize)
{
    return Forward<PackedBgrx, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

// YUV at full resolution; the two forms that follow keep the matrix and change only the
// subsampling.
IppStatus ippiRGBToYUV_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep, IppiSize roiSize)
{
    return Forward444<PackedRgb>(pSrc, srcStep, pDst, dstStep, roiSize, YuvForward);
}

IppStatus ippiRGBToYUV420_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                   IppiSize roiSize)
{
    return Forward<PackedRgb, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, YuvForward);
}

IppStatus ippiRGBToYUV422_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                   IppiSize roiSize)
{
    return Forward<PackedRgb, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, YuvForward);
}

// Computes luma alone through a separate kernel, so the destination is a single plane pointer with
// its own step and no chroma buffers are needed.
IppStatus ippiRGBToY_JPEG_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ForwardLumaRegion<PackedRgb>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

IppStatus ippiBGRToY_JPEG_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ForwardLumaRegion<PackedBgr>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

// Gray is the JPEG luma: the kernel, packing and matrix are those of ippiRGBToY_JPEG_8u_C3C1R, so
// the two give equal bytes for equal input. A change to the first row of JpegForward would alter
// both.
IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ForwardLumaRegion<PackedRgb>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

// The same gray from four-byte pixels; the fourth byte is not an output and there is no channel to
// carry it.
IppStatus ippiRGBToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ForwardLumaRegion<PackedRgbx>(pSrc, srcStep, pDst, dstStep, roiSize, JpegForward);
}

// The planes are read in the order Y, Cb, Cr, and only the packing decides that blue is written
// first.
IppStatus ippiYCbCrToBGR_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return Inverse444<PackedBgr>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Inverse);
}

// The planes carry no alpha, so the caller supplies one constant, aval, for the fourth byte of the
// whole region.
IppStatus ippiYCbCrToRGB_8u_P3C4R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                  Ipp8u aval)
{
    return Inverse444<PackedRgba>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Inverse, aval);
}

IppStatus ippiYCbCrToBGR_8u_P3C4R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                  Ipp8u aval)
{
    return Inverse444<PackedBgra>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Inverse, aval);
}

// Takes a step for each source plane, because the chroma planes are smaller than the luma plane.
IppStatus ippiYCbCr420ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize)
{
    return Inverse<PackedRgb, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Inverse);
}

IppStatus ippiYCbCr420ToBGR_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize)
{
    return Inverse<PackedBgr, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Inverse);
}

// Leaving out aval would still compile, as the wrapper's alpha defaults to 0, and the pixels would
// come out fully transparent.
IppStatus ippiYCbCr420ToBGR_8u_P3C4R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize, Ipp8u aval)
{
    return Inverse<PackedBgra, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Inverse, aval);
}

// H, V must match the layout of the planes: with 2, 2 the kernel would take the full-height chroma
// of a 422 image for half-height chroma.
IppStatus ippiYCbCr422ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize)
{
    return Inverse<PackedRgb, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, Bt601Inverse);
}

// Pairs with the full-resolution JPEG forward forms. A round trip is close but not exact, since
// both directions round to bytes.
IppStatus ippiYCbCrToRGB_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize)
{
    return Inverse444<PackedRgb>(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse);
}

IppStatus ippiYCbCrToBGR_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize)
{
    return Inverse444<PackedBgr>(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse);
}

IppStatus ippiYCbCrToRGB_JPEG_8u_P3C4R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize, Ipp8u aval)
{
    return Inverse444<PackedRgba>(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse, aval);
}

// Same values as the RGB form above, with the colour bytes stored in the opposite order and the
// alpha still last.
IppStatus ippiYCbCrToBGR_JPEG_8u_P3C4R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize, Ipp8u aval)
{
    return Inverse444<PackedBgra>(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse, aval);
}

// Undoes the 420 JPEG forward forms, except for the chroma detail lost when four pixels were
// reduced to one sample.
IppStatus ippiYCbCr420ToRGB_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize)
{
    return Inverse<PackedRgb, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse);
}

IppStatus ippiYCbCr420ToBGR_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize)
{
    return Inverse<PackedBgr, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse);
}

IppStatus ippiYCbCr422ToRGB_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize)
{
    return Inverse<PackedRgb, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse);
}

IppStatus ippiYCbCr422ToBGR_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize)
{
    return Inverse<PackedBgr, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, JpegInverse);
}

// The YUV planes need YuvInverse; the Bt601 or JPEG matrix would compile equally well and give
// wrong colours.
IppStatus ippiYUVToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return Inverse444<PackedRgb>(pSrc, srcStep, pDst, dstStep, roiSize, YuvInverse);
}

IppStatus ippiYUV420ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize)
{
    return Inverse<PackedRgb, 2, 2>(pSrc, srcStep, pDst, dstStep, roiSize, YuvInverse);
}

IppStatus ippiYUV422ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize)
{
    return Inverse<PackedRgb, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, YuvInverse);
}

// Combines the 422 layout with a constant fourth byte, so both the step array and aval are passed
// on.
IppStatus ippiYUV422ToRGB_8u_P3C4R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize, Ipp8u aval)
{
    return Inverse<PackedRgba, 2, 1>(pSrc, srcStep, pDst, dstStep, roiSize, YuvInverse, aval);
}

// Takes the planes as Y, Cr, Cb, while the kernel expects Y, Cb, Cr. The last two are exchanged
// here, and the rest is an ordinary 420 conversion.
IppStatus ippiYCrCb420ToRGB_8u_P3C4R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize, Ipp8u aval)
{
    // Both arrays are indexed just below, before the kernel can check anything, so null has to be
    // caught here. The individual plane pointers are only copied, not read through.
    if (pSrc == nullptr || srcStep == nullptr)
        return ippStsNullPtrErr;
    const Ipp8u* const planes[3] = {pSrc[0], pSrc[2], pSrc[1]};
    // The steps are exchanged together with the pointers; otherwise a chroma plane would be walked
    // with the other one's step whenever the two differ.
    const int steps[3] = {srcStep[0], srcStep[2], srcStep[1]};
    return Inverse<PackedRgba, 2, 2>(planes, steps, pDst, dstStep, roiSize, Bt601Inverse, aval);
}
