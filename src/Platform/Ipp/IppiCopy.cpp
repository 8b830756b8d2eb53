#include "Platform/Ipp/IppiCopy.h"

#include "Platform/Ipp/IppRows.h"
#include "Platform/Ipp/IppSeamState.h"

#include <cstring>

using namespace NmPlatform::NmIppDetail;

namespace
{
// Channels is the pixel stride, Copied the bytes taken from each pixel.
template <int Channels, int Copied>
IppStatus CopyMasked(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                     int maskStep)
{
    if (const IppStatus status = CheckArguments(size, src, dst, mask); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        const Ipp8u* m = Row(mask, maskStep, y);
        for (int x = 0; x < size.width; ++x)
        {
            const bool take = m[x] != 0;
            for (int c = 0; c < Copied; ++c)
                d[x * Channels + c] = take ? s[x * Channels + c] : d[x * Channels + c];
        }
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiCopy_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    const size_t bytes = static_cast<size_t>(size.width);
    // Row by row also for contiguous rows: copies of a row's size stay on the cached path.
    for (int y = 0; y < size.height; ++y)
        std::memmove(Row(dst, dstStep, y), Row(src, srcStep, y), bytes);
    CountCopiedBytes(static_cast<uint64_t>(bytes) * static_cast<uint64_t>(size.height));
    return ippStsNoErr;
}

IppStatus ippiCopy_8u_C1MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep)
{
    return CopyMasked<1, 1>(src, srcStep, dst, dstStep, size, mask, maskStep);
}

IppStatus ippiCopy_8u_C3MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep)
{
    return CopyMasked<3, 3>(src, srcStep, dst, dstStep, size, mask, maskStep);
}

IppStatus ippiCopy_8u_C4MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep)
{
    return CopyMasked<4, 4>(src, srcStep, dst, dstStep, size, mask, maskStep);
}

IppStatus ippiCopy_8u_AC4MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                            int maskStep)
{
    return CopyMasked<4, 3>(src, srcStep, dst, dstStep, size, mask, maskStep);
}

IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
        std::memset(Row(dst, dstStep, y), value, static_cast<size_t>(size.width));
    return ippStsNoErr;
}

IppStatus ippiSet_8u_C4CR(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        Ipp8u* d = Row(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x)
            d[x * 4] = value;
    }
    return ippStsNoErr;
}
