/*
 * Converts one-channel regions between signed 16-bit and unsigned 8-bit values. Both entry points
 * validate through CheckRegion, then let ForEachValue apply their formula to each value. Widening
 * and then narrowing returns the original byte.
 */
#include "Platform/Ipp/IppiScale.h"

namespace
{
IppStatus CheckRegion(const void* src, int srcStep, const void* dst, int dstStep, IppiSize size, int srcBytes,
                      int dstBytes)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (size.width < 1 || size.height < 1)
        return ippStsSizeErr;
    // Steps are compared in bytes; this also refuses negative steps.
    if (srcStep < size.width * srcBytes || dstStep < size.width * dstBytes)
        return ippStsStepErr;
    return ippStsNoErr;
}

template <class In, class Out, class Map>
void ForEachValue(const In* src, int srcStep, Out* dst, int dstStep, IppiSize size, Map map)
{
    for (int y = 0; y < size.height; ++y)
    {
        // Rows are advanced through byte pointers because a step counts bytes, not values.
        const In* in =
            reinterpret_cast<const In*>(reinterpret_cast<const Ipp8u*>(src) + static_cast<long>(y) * srcStep);
        Out* out = reinterpret_cast<Out*>(reinterpret_cast<Ipp8u*>(dst) + static_cast<long>(y) * dstStep);
        for (int x = 0; x < size.width; ++x)
            out[x] = map(in[x]);
    }
}
} // namespace

IppStatus ippiScale_16s8u_C1R(const Ipp16s* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                              IppHintAlgorithm /*hint*/)
{
    // Adding 128, half of 257 rounded down, makes the division round to nearest: 0 gives 32896 /
    // 257 = 128, and 32767 gives 65663 / 257 = 255.
    if (const IppStatus status = CheckRegion(src, srcStep, dst, dstStep, size, 2, 1); status != ippStsNoErr)
        return status;
    // 257 is odd, so no value lies halfway between two results.
    ForEachValue(src, srcStep, dst, dstStep, size,
                 [](Ipp16s value) { return static_cast<Ipp8u>((static_cast<int>(value) + 32768 + 128) / 257); });
    return ippStsNoErr;
}

IppStatus ippiScale_8u16s_C1R(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckRegion(src, srcStep, dst, dstStep, size, 1, 2); status != ippStsNoErr)
        return status;
    // The ends map exactly: 0 gives -32768, and 255 gives 65535 - 32768 = 32767.
    ForEachValue(src, srcStep, dst, dstStep, size,
                 [](Ipp8u value) { return static_cast<Ipp16s>(static_cast<int>(value) * 257 - 32768); });
    return ippStsNoErr;
}
