/*
 * Converts planar YCbCr pictures between chroma layouts and splits an interleaved chroma plane
 * into two. The four planar conversions go through ChangeLayout, which checks the arguments, trims
 * the region, copies luma and then runs the caller's lambda once on each chroma plane. Those
 * lambdas only pick or blend rows, so they rely on the trimmed height they are given. The
 * two-plane split has its own checks and leaves the work to libyuv, without trimming odd sizes.
 */
#include "Platform/Ipp/IppiYCbCrLayout.h"

#include "Platform/Ipp/IppRows.h"

#include <libyuv/convert.h>

#include <cstring>

using namespace NmPlatform::NmIppDetail;

namespace
{
IppStatus CheckPlanes(const Ipp8u* const src[3], const int srcStep[3], Ipp8u* const dst[3], const int dstStep[3])
{
    // The four arrays are tested before the loop below indexes into them.
    if (src == nullptr || srcStep == nullptr || dst == nullptr || dstStep == nullptr)
        return ippStsNullPtrErr;
    for (int i = 0; i < 3; ++i)
        if (src[i] == nullptr || dst[i] == nullptr)
            return ippStsNullPtrErr;
    return ippStsNoErr;
}

// Uses memcpy, so the two rows must not overlap, and width must not be negative because it is cast
// to size_t.
void CopyRow(const Ipp8u* src, int srcStep, int from, Ipp8u* dst, int dstStep, int to, int width)
{
    std::memcpy(Row(dst, dstStep, to), Row(src, srcStep, from), static_cast<size_t>(width));
}

// (wa * a + wb * b + 2^(shift-1)) >> shift over a row.
void Blend(const Ipp8u* a, int wa, const Ipp8u* b, int wb, int shift, Ipp8u* d, int width)
{
    const int half = 1 << (shift - 1);
    for (int x = 0; x < width; ++x)
        d[x] = static_cast<Ipp8u>((wa * a[x] + wb * b[x] + half) >> shift);
}

// The frame of every layout change: the checks, the region cut to whole groups of `rows` rows
// and two columns, the luma copy, and `rule` (source, step, destination, step, chroma width,
// region height) on each chroma plane.
template <class Rule>
IppStatus ChangeLayout(const Ipp8u* const src[3], const int srcStep[3], Ipp8u* const dst[3], const int dstStep[3],
                       IppiSize roi, int rows, Rule rule)
{
    if (const IppStatus status = CheckPlanes(src, srcStep, dst, dstStep); status != ippStsNoErr)
        return status;
    // Also turns away zero and negative sizes, so at least one whole group remains after the cut
    // below.
    if (roi.width < 2 || roi.height < rows)
        return ippStsSizeErr;
    // With rows = 4, a 9 x 10 region becomes 8 x 8, and the last column and two rows of the
    // destination stay as they were.
    const int w = roi.width & ~1;
    const int h = roi.height / rows * rows;
    for (int y = 0; y < h; ++y)
        CopyRow(src[0], srcStep[0], y, dst[0], dstStep[0], y, w);
    for (int plane = 1; plane < 3; ++plane)
        rule(src[plane], srcStep[plane], dst[plane], dstStep[plane], w / 2, h);
    // ippStsDoubleSize comes after the conversion, so the trimmed part has already been written
    // when the caller sees it.
    return w != roi.width || h != roi.height ? ippStsDoubleSize : ippStsNoErr;
}
} // namespace

IppStatus ippiYCbCr422ToYCbCr420_8u_P3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* const pDst[3],
                                        const int dstStep[3], IppiSize roiSize)
{
    return ChangeLayout(pSrc, srcStep, pDst, dstStep, roiSize, 2,
                        [](const Ipp8u* s, int ss, Ipp8u* d, int ds, int cw, int h)
                        {
                            // h counts luma rows, which is also the number of 4:2:2 chroma rows,
                            // so h / 2 rows are written.
                            for (int y = 0; y < h / 2; ++y)
                                CopyRow(s, ss, 2 * y, d, ds, y, cw);
                        });
}

IppStatus ippiYCbCr420ToYCbCr422_8u_P3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* const pDst[3],
                                        const int dstStep[3], IppiSize roiSize)
{
    return ChangeLayout(pSrc, srcStep, pDst, dstStep, roiSize, 2,
                        [](const Ipp8u* s, int ss, Ipp8u* d, int ds, int cw, int h)
                        {
                            for (int y = 0; y < h; ++y)
                                CopyRow(s, ss, y / 2, d, ds, y, cw);
                        });
}

IppStatus ippiYCbCr422To420_Interlace_8u_P3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* const pDst[3],
                                             const int dstStep[3], IppiSize roiSize)
{
    return ChangeLayout(pSrc, srcStep, pDst, dstStep, roiSize, 4,
                        [](const Ipp8u* s, int ss, Ipp8u* d, int ds, int cw, int h)
                        {
                            // Each group of four source rows gives two, and rows of equal parity
                            // are blended so that the fields never mix. Source rows 0, 8, 16, 24
                            // give (0 + 16 + 2) >> 2 = 4 and (8 + 72 + 2) >> 2 = 20.
                            for (int k = 0; k < h / 4; ++k)
                            {
                                Blend(Row(s, ss, 4 * k), 3, Row(s, ss, 4 * k + 2), 1, 2, Row(d, ds, 2 * k), cw);
                                Blend(Row(s, ss, 4 * k + 1), 1, Row(s, ss, 4 * k + 3), 3, 2, Row(d, ds, 2 * k + 1), cw);
                            }
                        });
}

IppStatus ippiYCbCr420To422_Interlace_8u_P3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* const pDst[3],
                                             const int dstStep[3], IppiSize roiSize)
{
    return ChangeLayout(pSrc, srcStep, pDst, dstStep, roiSize, 4,
                        [](const Ipp8u* s, int ss, Ipp8u* d, int ds, int cw, int h)
                        {
                            // h is a multiple of four, so rows is even and at least 2, which keeps
                            // rows - 2 a valid even-field row below.
                            const int rows = h / 2;
                            CopyRow(s, ss, 0, d, ds, 0, cw);
                            CopyRow(s, ss, 1, d, ds, 1, cw);
                            // Each pass needs source rows up to 2k + 3. The last one writes up to
                            // row h - 3, just short of the copied rows at the end; with h = 4
                            // there is no pass at all.
                            for (int k = 0; 2 * k + 3 < rows; ++k)
                            {
                                // a and c belong to the even field, b and e to the odd one. For
                                // 10, 20, 30, 40 the four blends give 18, 23, 28, 33.
                                const Ipp8u* a = Row(s, ss, 2 * k);
                                const Ipp8u* b = Row(s, ss, 2 * k + 1);
                                const Ipp8u* c = Row(s, ss, 2 * k + 2);
                                const Ipp8u* e = Row(s, ss, 2 * k + 3);
                                Blend(a, 5, c, 3, 3, Row(d, ds, 4 * k + 2), cw);
                                Blend(b, 7, e, 1, 3, Row(d, ds, 4 * k + 3), cw);
                                Blend(a, 1, c, 7, 3, Row(d, ds, 4 * k + 4), cw);
                                Blend(b, 3, e, 5, 3, Row(d, ds, 4 * k + 5), cw);
                            }
                            CopyRow(s, ss, rows - 2, d, ds, h - 2, cw);
                            CopyRow(s, ss, rows - 1, d, ds, h - 1, cw);
                        });
}

IppStatus ippiYCbCr420_8u_P2P3R(const Ipp8u* pSrcY, int srcYStep, const Ipp8u* pSrcCbCr, int srcCbCrStep,
                                Ipp8u* const pDst[3], const int dstStep[3], IppiSize roiSize)
{
    // Must come first, since the next check already reads pDst[0] to pDst[2].
    if (pDst == nullptr || dstStep == nullptr)
        return ippStsNullPtrErr;
    if (const IppStatus status = CheckArguments(roiSize, pSrcY, pSrcCbCr, pDst[0], pDst[1], pDst[2]);
        status != ippStsNoErr)
        return status;
    // libyuv splits with the same result, faster; it also takes (w+1)/2 x (h+1)/2 chroma pairs.
    return libyuv::NV12ToI420(pSrcY, srcYStep, pSrcCbCr, srcCbCrStep, pDst[0], dstStep[0], pDst[1], dstStep[1], pDst[2],
                              dstStep[2], roiSize.width, roiSize.height) == 0
               ? ippStsNoErr
               : ippStsErr;
}
