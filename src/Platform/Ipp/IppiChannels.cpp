/*
 * Rearranges interleaved channels by a caller's order, or spreads one channel over three. Four of
 * the swaps are instances of one template that differ in source stride, destination stride and
 * number of channels written; the swap that widens three channels to four has its own loop because
 * its order entries can also mean a constant or no write.
 */
#include "Platform/Ipp/IppiChannels.h"

#include "Platform/Ipp/IppRows.h"

using namespace NmPlatform::NmIppDetail;

namespace
{
// Accepts repeated entries, so one source channel may feed several destination channels; only the
// range is checked.
bool OrderNamesChannels(const int* order, int count, int sourceChannels)
{
    for (int i = 0; i < count; ++i)
        if (order[i] < 0 || order[i] >= sourceChannels)
            return false;
    return true;
}

// In is the source pixel stride, Out the destination's; the first Reordered destination
// channels take source channels, the rest is left to the caller's rule.
template <int In, int Out, int Reordered>
IppStatus Reorder(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const int* dstOrder)
{
    if (const IppStatus status = CheckArguments(size, src, dst, dstOrder); status != ippStsNoErr)
        return status;
    if (!OrderNamesChannels(dstOrder, Reordered, In))
        return ippStsChannelOrderErr;
    // Works from its own copy of the order, which writes to dst cannot change.
    int order[Reordered];
    for (int c = 0; c < Reordered; ++c)
        order[c] = dstOrder[c];
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x)
        {
            // The whole source pixel is read before any byte is written. In place with order 2, 1,
            // 0, the pixel 10, 20, 30 becomes 30, 20, 10; reading directly from s would give 30,
            // 20, 30.
            Ipp8u pixel[In];
            for (int c = 0; c < In; ++c)
                pixel[c] = s[x * In + c];
            for (int c = 0; c < Reordered; ++c)
                d[x * Out + c] = pixel[order[c]];
        }
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiSwapChannels_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                  const int dstOrder[3])
{
    return Reorder<3, 3, 3>(src, srcStep, dst, dstStep, size, dstOrder);
}

IppStatus ippiSwapChannels_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                   const int dstOrder[3])
{
    // Entries may be 0 to 3 here, so a colour channel can take the source's fourth byte, although
    // the destination's fourth byte is not written.
    return Reorder<4, 4, 3>(src, srcStep, dst, dstStep, size, dstOrder);
}

IppStatus ippiSwapChannels_8u_C4IR(Ipp8u* srcDst, int srcDstStep, IppiSize size, const int dstOrder[4])
{
    return Reorder<4, 4, 4>(srcDst, srcDstStep, srcDst, srcDstStep, size, dstOrder);
}

IppStatus ippiSwapChannels_8u_C4C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                    const int dstOrder[3])
{
    // The order picks three of four source channels, so at least one is dropped.
    return Reorder<4, 3, 3>(src, srcStep, dst, dstStep, size, dstOrder);
}

IppStatus ippiSwapChannels_8u_C3C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                    const int dstOrder[4], Ipp8u value)
{
    if (const IppStatus status = CheckArguments(size, src, dst, dstOrder); status != ippStsNoErr)
        return status;
    // Only negative entries are errors in this form, so the range check of the template would be
    // too strict.
    for (int c = 0; c < 4; ++c)
        if (dstOrder[c] < 0)
            return ippStsChannelOrderErr;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // With order 2, 1, 0, 3 and value 255, the pixel 10, 20, 30 becomes 30, 20, 10,
                // 255. An entry of 4 skips the write and keeps the old byte.
                const int from = dstOrder[c];
                if (from < 3)
                    d[x * 4 + c] = s[x * 3 + from];
                else if (from == 3)
                    d[x * 4 + c] = value;
            }
    }
    return ippStsNoErr;
}

IppStatus ippiDup_8u_C1C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        // Three bytes are written for each one read, so dst must not overlap src: the writes would
        // run ahead of the reads.
        for (int x = 0; x < size.width; ++x)
            d[x * 3] = d[x * 3 + 1] = d[x * 3 + 2] = s[x];
    }
    return ippStsNoErr;
}
