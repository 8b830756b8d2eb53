#include "Platform/Ipp/IppiTranspose.h"

#include "Platform/Ipp/IppPixel.h"
#include "Platform/Ipp/IppRows.h"

#include <libyuv/rotate.h>

#include <algorithm>

using namespace NmPlatform::NmIppDetail;

namespace
{
// Tiles keep both the rows read and the rows written in the first-level cache.
constexpr int kTile = 16;

template <int Bytes> IppStatus Transpose(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    for (int y0 = 0; y0 < size.height; y0 += kTile)
    {
        const int y1 = std::min(size.height, y0 + kTile);
        for (int x0 = 0; x0 < size.width; x0 += kTile)
        {
            const int x1 = std::min(size.width, x0 + kTile);
            for (int x = x0; x < x1; ++x)
            {
                Ipp8u* d = Row(dst, dstStep, x);
                for (int y = y0; y < y1; ++y)
                    CopyPixel<Bytes>(d + y * Bytes, Row(src, srcStep, y) + x * Bytes);
            }
        }
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiTranspose_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    // libyuv's transposition of bytes in vector tiles gives the same bytes; it takes negative
    // steps too (its quarter turns are this call with one of them negative).
    libyuv::TransposePlane(src, srcStep, dst, dstStep, size.width, size.height);
    return ippStsNoErr;
}

IppStatus ippiTranspose_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    return Transpose<3>(src, srcStep, dst, dstStep, size);
}

IppStatus ippiTranspose_8u_C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    return Transpose<4>(src, srcStep, dst, dstStep, size);
}
