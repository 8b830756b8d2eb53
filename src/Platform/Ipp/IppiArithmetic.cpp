/*
 * Adds, subtracts or multiplies each byte by a constant, then scales by a power of two, rounds and
 * saturates. Each operation picks one of two paths from the scale factor: sixteen pixels at a time
 * with SSE2 where that is exact, otherwise one pixel at a time in int arithmetic. Both paths check
 * the arguments before touching a pixel, and the in-place forms pass one buffer as source and
 * destination.
 */
#include "Platform/Ipp/IppiArithmetic.h"

#include "Platform/Ipp/IppRows.h"

#include <emmintrin.h>

using namespace NmPlatform::NmIppDetail;

namespace
{
// Results of 8-bit operands lie within -255..65025; beyond these shifts every result saturates
// the same way.
constexpr int kMaxShift = 24;

// shift and lift are opposites within the cap, so at most one is positive and selects the loop.
// `operation` must return the exact, unsaturated result, as rounding and clamping happen here: 300
// with factor 2 gives (300 + 2) >> 2 = 75.
template <class Operation>
IppStatus Scaled(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, int scaleFactor,
                 Operation operation)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    const int shift = scaleFactor > kMaxShift ? kMaxShift : scaleFactor;
    // The comparison comes first, so the negation sees only factors of -24 or more and cannot
    // overflow on the smallest int.
    const int lift = scaleFactor < -kMaxShift ? kMaxShift : -scaleFactor;
    const int half = shift > 0 ? 1 << (shift - 1) : 0;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        if (shift > 0)
            for (int x = 0; x < size.width; ++x)
                d[x] = Saturate((operation(s[x]) + half) >> shift);
        else if (lift > 0)
            for (int x = 0; x < size.width; ++x)
            {
                // Zero and negative results leave before the shift. From a lift of 8 even a result
                // of 1 becomes 256 and saturates; below that, 65025 << 7 still fits in an int.
                const int r = operation(s[x]);
                d[x] = r <= 0 ? 0 : (lift >= 8 ? 255 : Saturate(r << lift));
            }
        else
            for (int x = 0; x < size.width; ++x)
                d[x] = Saturate(operation(s[x]));
    }
    return ippStsNoErr;
}
// Sixteen pixels at a time where `vector` gives exactly what `scalar` gives, the rest one by one;
// a pixel depends only on the same pixel, so the source may be the destination.
template <class Vector, class Scalar>
IppStatus Vectorised(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, Vector vector,
                     Scalar scalar)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        int x = 0;
        // Each block is loaded whole before it is stored, which is what permits working in place.
        // A width of 37 takes two blocks and leaves five pixels to the scalar loop.
        for (; x + 16 <= size.width; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                             vector(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x))));
        for (; x < size.width; ++x)
            d[x] = scalar(s[x]);
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiAddC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor)
{
    // Without scaling, the unsigned saturating add is already the exact answer: 200 + 100 gives
    // 255 in both the vector and the scalar form.
    if (scaleFactor == 0)
    {
        const __m128i v = _mm_set1_epi8(static_cast<char>(value));
        return Vectorised(
            src, srcStep, dst, dstStep, size, [v](__m128i s) { return _mm_adds_epu8(s, v); },
            [value](Ipp8u s) { return Saturate(s + value); });
    }
    return Scaled(src, srcStep, dst, dstStep, size, scaleFactor, [value](int s) { return s + value; });
}

IppStatus ippiSubC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor)
{
    // The saturating subtraction stops at 0, as Saturate does for the tail: 50 - 80 gives 0.
    if (scaleFactor == 0)
    {
        const __m128i v = _mm_set1_epi8(static_cast<char>(value));
        return Vectorised(
            src, srcStep, dst, dstStep, size, [v](__m128i s) { return _mm_subs_epu8(s, v); },
            [value](Ipp8u s) { return Saturate(s - value); });
    }
    return Scaled(src, srcStep, dst, dstStep, size, scaleFactor, [value](int s) { return s - value; });
}

IppStatus ippiMulC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor)
{
    // With a shift of 1 to 8 the product and the rounding half stay below 65536 and the shifted
    // result below 32768, so 16-bit lanes and a saturating pack give the exact result.
    if (scaleFactor >= 1 && scaleFactor <= 8)
    {
        // The low half of the 16-bit product is the whole product, at most 65025, and adding up to
        // 128 does not wrap. The shift must be the logical one, because lanes above 32767 would
        // count as negative in an arithmetic shift. For 200 * 3 with factor 2 the lane holds (600
        // + 2) >> 2 = 150.
        const __m128i v = _mm_set1_epi16(value);
        const __m128i half = _mm_set1_epi16(static_cast<short>(1 << (scaleFactor - 1)));
        const __m128i shift = _mm_cvtsi32_si128(scaleFactor);
        const __m128i zero = _mm_setzero_si128();
        const auto lanes = [&](__m128i wide)
        { return _mm_srl_epi16(_mm_add_epi16(_mm_mullo_epi16(wide, v), half), shift); };
        const int rounding = 1 << (scaleFactor - 1);
        return Vectorised(
            src, srcStep, dst, dstStep, size,
            [&](__m128i s)
            { return _mm_packus_epi16(lanes(_mm_unpacklo_epi8(s, zero)), lanes(_mm_unpackhi_epi8(s, zero))); },
            [&](Ipp8u s) { return Saturate((s * value + rounding) >> scaleFactor); });
    }
    // Factor 0 also comes here: an unshifted product above 32767 would look negative to the
    // signed-input pack and turn into 0.
    return Scaled(src, srcStep, dst, dstStep, size, scaleFactor, [value](int s) { return s * value; });
}

IppStatus ippiAddC_8u_C1IRSfs(Ipp8u value, Ipp8u* srcDst, int srcDstStep, IppiSize size, int scaleFactor)
{
    return ippiAddC_8u_C1RSfs(srcDst, srcDstStep, value, srcDst, srcDstStep, size, scaleFactor);
}

IppStatus ippiSubC_8u_C1IRSfs(Ipp8u value, Ipp8u* srcDst, int srcDstStep, IppiSize size, int scaleFactor)
{
    return ippiSubC_8u_C1RSfs(srcDst, srcDstStep, value, srcDst, srcDstStep, size, scaleFactor);
}

IppStatus ippiMulC_8u_C1IRSfs(Ipp8u value, Ipp8u* srcDst, int srcDstStep, IppiSize size, int scaleFactor)
{
    return ippiMulC_8u_C1RSfs(srcDst, srcDstStep, value, srcDst, srcDstStep, size, scaleFactor);
}
