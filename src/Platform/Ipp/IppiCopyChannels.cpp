/*
 * Copies images between three- and four-byte pixel layouts through one template, whose arguments
 * are the source and destination pixel sizes. Arguments are checked first, then rows are copied
 * one at a time, each located by its own step.
 */
#include "Platform/Ipp/IppiCopyChannels.h"

#include "Platform/Ipp/IppPixel.h"
#include "Platform/Ipp/IppRows.h"

#include <cstring>

using namespace NmPlatform::NmIppDetail;

namespace
{
template <int In, int Out> IppStatus CopyPixels(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        // Equal sizes let a row go as one block. Otherwise the two offsets grow at different
        // rates: from three to four bytes, pixel 2 is read at 6 and written at 8.
        if constexpr (In == Out)
            std::memcpy(d, s, static_cast<size_t>(size.width) * In);
        else
            for (int x = 0; x < size.width; ++x)
                CopyPixel<3>(d + x * Out, s + x * In);
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiCopy_8u_C3AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return CopyPixels<3, 4>(pSrc, srcStep, pDst, dstStep, roiSize);
}

IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return CopyPixels<4, 3>(pSrc, srcStep, pDst, dstStep, roiSize);
}

IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return CopyPixels<4, 4>(pSrc, srcStep, pDst, dstStep, roiSize);
}
