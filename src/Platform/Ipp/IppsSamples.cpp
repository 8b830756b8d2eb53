/*
 * Rearranges 16-bit samples between interleaved and per-channel arrays, and converts 24-bit and
 * 32-bit samples to other widths. The functions keep no state and check all their arguments before
 * the first write, so a refused call leaves the output untouched.
 */
#include "Platform/Ipp/IppsSamples.h"

#include <algorithm>
#include <cstdint>

// `length` counts samples per channel, so the source holds channels * length of them.
IppStatus ippsDeinterleave_16s(const Ipp16s* src, int channels, int length, Ipp16s** dst)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (channels < 1 || length < 1)
        return ippStsSizeErr;
    // A separate pass, so that a null channel is found before another has been filled.
    for (int k = 0; k < channels; ++k)
        if (dst[k] == nullptr)
            return ippStsNullPtrErr;
    for (int k = 0; k < channels; ++k)
    {
        Ipp16s* out = dst[k];
        const Ipp16s* in = src + k;
        for (int i = 0; i < length; ++i, in += channels)
            out[i] = *in;
    }
    return ippStsNoErr;
}

IppStatus ippsInterleave_16s(const Ipp16s* const* src, int channels, int length, Ipp16s* dst)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (channels < 1 || length < 1)
        return ippStsSizeErr;
    for (int k = 0; k < channels; ++k)
        if (src[k] == nullptr)
            return ippStsNullPtrErr;
    for (int k = 0; k < channels; ++k)
    {
        const Ipp16s* in = src[k];
        // Channel k owns every position k + i * channels; with two channels, channel 1 fills 1, 3,
        // 5.
        Ipp16s* out = dst + k;
        for (int i = 0; i < length; ++i, out += channels)
            *out = in[i];
    }
    return ippStsNoErr;
}

IppStatus ippsConvert_24s32s(const Ipp8u* src, Ipp32s* dst, int length)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (length < 1)
        return ippStsSizeErr;
    for (int i = 0; i < length; ++i, src += 3)
    {
        // The least significant byte comes first. FE FF FF gives 0xFFFFFE, then 0x7FFFFE -
        // 0x800000 = -2; values keep their 24-bit range.
        const uint32_t value =
            static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8 | static_cast<uint32_t>(src[2]) << 16;
        // Sign extension from bit 23.
        dst[i] = static_cast<Ipp32s>(value ^ 0x800000u) - 0x800000;
    }
    return ippStsNoErr;
}

// A positive factor divides by 2^scaleFactor, rounding halves upwards: with factor 1, 3 gives 2
// and -3 gives -1. A negative factor multiplies, and 0 just saturates, so 70000 becomes 32767.
IppStatus ippsConvert_32s16s_Sfs(const Ipp32s* src, Ipp16s* dst, int length, int scaleFactor)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (length < 1)
        return ippStsSizeErr;
    // Beyond 40 bits either way every value gives 0, -1 or a saturated result alike, so the
    // factor is clamped to keep the arithmetic in 64 bits.
    const int factor = std::clamp(scaleFactor, -40, 40);
    for (int i = 0; i < length; ++i)
    {
        int64_t value = src[i];
        if (factor > 0)
            value = (value + (int64_t{1} << (factor - 1))) >> factor;
        else if (factor < 0)
            value *= int64_t{1} << -factor;
        dst[i] = static_cast<Ipp16s>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
    }
    return ippStsNoErr;
}
