/*
 * Walks the picture in pairs of luma rows with their shared chroma row; the vector rows take the
 * leading pixels and the scalar loop finishes the pair. Each 2x2 block is turned into saturated
 * colour bytes, which give luma at once and, summed over the block, chroma. Both paths must round
 * alike, or the result would depend on the processor and the column.
 */
#include "Platform/Ipp/IppColorRoundTrip.h"

#include "Platform/Ipp/IppColorMatrix.h"
#include "Platform/Ipp/IppRows.h"

namespace NmPlatform
{
using namespace NmIppDetail;

IppStatus ConvertYCbCr420ThroughBgra(const Ipp8u* const src[3], const int srcStep[3], Ipp8u* bgra, int bgraStep,
                                     Ipp8u* const dst[3], const int dstStep[3], IppiSize size)
{
    if (src == nullptr || srcStep == nullptr || dst == nullptr || dstStep == nullptr || !src[0] || !src[1] || !src[2] ||
        !dst[0] || !dst[1] || !dst[2])
        return ippStsNullPtrErr;
    if (size.width < 2 || size.height < 2 || size.width % 2 != 0 || size.height % 2 != 0)
        return ippStsSizeErr;
    const SmInverseMatrix& inverse = Bt601Inverse;
    const SmForwardMatrix& forward = Bt601Forward;
    for (int y = 0; y < size.height; y += 2)
    {
        const Ipp8u* y0 = Row(src[0], srcStep[0], y);
        const Ipp8u* y1 = Row(src[0], srcStep[0], y + 1);
        const Ipp8u* cb = Row(src[1], srcStep[1], y / 2);
        const Ipp8u* cr = Row(src[2], srcStep[2], y / 2);
        // A null bgra stays null for each row; offsetting it would defeat the null test on d
        // below.
        Ipp8u* d0 = bgra == nullptr ? nullptr : Row(bgra, bgraStep, y);
        Ipp8u* d1 = bgra == nullptr ? nullptr : Row(bgra, bgraStep, y + 1);
        Ipp8u* oy0 = Row(dst[0], dstStep[0], y);
        Ipp8u* oy1 = Row(dst[0], dstStep[0], y + 1);
        Ipp8u* ocb = Row(dst[1], dstStep[1], y / 2);
        Ipp8u* ocr = Row(dst[2], dstStep[2], y / 2);
        const int done = RoundTripRowsAvx2(y0, y1, cb, cr, d0, d1, oy0, oy1, ocb, ocr, size.width);
        // done is a multiple of 32, so x starts on a block: width 70 with done 64 leaves blocks at
        // 64, 66 and 68.
        for (int x = done; x < size.width; x += 2)
        {
            int r = 0;
            int g = 0;
            int b = 0;
            for (int i = 0; i < 4; ++i)
            {
                const int column = x + i % 2;
                const bool second = i >= 2;
                Ipp8u pr;
                Ipp8u pg;
                Ipp8u pb;
                Inverse(inverse, (second ? y1 : y0)[column], cb[x / 2], cr[x / 2], pr, pg, pb);
                if (Ipp8u* d = second ? d1 : d0; d != nullptr)
                {
                    d[4 * column] = pb;
                    d[4 * column + 1] = pg;
                    d[4 * column + 2] = pr;
                    d[4 * column + 3] = 255;
                }
                (second ? oy1 : oy0)[column] = ForwardLuma(forward, pr, pg, pb);
                // Sums take the saturated bytes, as reading packed pixels back would, and reach at
                // most 1020.
                r += pr;
                g += pg;
                b += pb;
            }
            // The sums go in undivided, since the shift of 2 averages within the single rounding.
            ocb[x / 2] = ForwardChroma<2>(forward.cb, r, g, b);
            ocr[x / 2] = ForwardChroma<2>(forward.cr, r, g, b);
        }
    }
    return ippStsNoErr;
}
} // namespace NmPlatform
