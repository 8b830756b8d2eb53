#include "Platform/Ipp/IppBoxRows.h"

#include "Platform/Ipp/IppCpuFeatures.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace NmPlatform::NmIppDetail
{
namespace
{
// The 16-bit sums across the rows of four source pixels from byte `offset` on, pixels 0-1 | 2-3;
// Ky rows, or rowCount where Ky is 0.
QM_AVX2 inline __m256i Widen(const Ipp8u* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

template <int Ky> QM_AVX2 __m256i SumAcross(const Ipp8u* const* rows, int rowCount, int offset)
{
    __m256i sum = Widen(rows[0] + offset);
    for (int r = 1; r < (Ky == 0 ? rowCount : Ky); ++r)
        sum = _mm256_add_epi16(sum, Widen(rows[r] + offset));
    return sum;
}

// The sums of four destination pixels, 0-1 | 2-3, from those of the 4 * Kx source pixels they
// cover (each vector a pixel per 64 bits, as SumAcross gives them).
template <int Kx> QM_AVX2 __m256i SumAlong(const __m256i* v)
{
    if constexpr (Kx == 2)
    {
        // 0 4 | 2 6 plus 1 5 | 3 7 gives destination pixels 0 2 | 1 3.
        const __m256i pairs = _mm256_add_epi16(_mm256_unpacklo_epi64(v[0], v[1]), _mm256_unpackhi_epi64(v[0], v[1]));
        return _mm256_permute4x64_epi64(pairs, 0xD8);
    }
    else if constexpr (Kx == 3)
    {
        // p = 0 1 | 6 7, q = 2 3 | 8 9, r = 4 5 | 10 11: per lane the first pixel is the sum of
        // p0, p1 and q0, the second that of q1, r0 and r1.
        const __m256i p = _mm256_blend_epi32(v[0], v[1], 0xF0);
        const __m256i q = _mm256_permute2x128_si256(v[0], v[2], 0x21);
        const __m256i r = _mm256_blend_epi32(v[1], v[2], 0xF0);
        return _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(p, r), _mm256_unpackhi_epi64(p, r)), q);
    }
    else
    {
        // Pairs of the first eight and of the last eight source pixels, then their halves.
        const __m256i a = _mm256_add_epi16(_mm256_unpacklo_epi64(v[0], v[1]), _mm256_unpackhi_epi64(v[0], v[1]));
        const __m256i b = _mm256_add_epi16(_mm256_unpacklo_epi64(v[2], v[3]), _mm256_unpackhi_epi64(v[2], v[3]));
        return _mm256_add_epi16(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
    }
}

template <int Kx, int Ky>
QM_AVX2 int BoxRow(const Ipp8u* const* rows, int rowCount, const SmBoxDivision& division, Ipp8u* d, int width)
{
    const __m256i multiplier = _mm256_set1_epi16(division.multiplier);
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        __m256i quotients[2];
        for (int h = 0; h < 2; ++h)
        {
            __m256i across[Kx];
            for (int k = 0; k < Kx; ++k)
                across[k] = SumAcross<Ky>(rows, rowCount, (x + 4 * h) * Kx * 4 + 16 * k);
            quotients[h] = _mm256_mulhrs_epi16(SumAlong<Kx>(across), multiplier);
        }
        // Packing interleaves the halves' lanes: pixels 0 1 4 5 | 2 3 6 7.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(quotients[0], quotients[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), bytes);
    }
    return x;
}
} // namespace

int BoxRowAvx2(const Ipp8u* const* rows, int rowCount, int kx, const SmBoxDivision& division, Ipp8u* d, int width)
{
    if (!HasAvx2() || !division.exact)
        return 0;
    // Square reductions have their rows unrolled.
    const bool square = rowCount == kx;
    switch (kx)
    {
    case 2:
        return square ? BoxRow<2, 2>(rows, rowCount, division, d, width)
                      : BoxRow<2, 0>(rows, rowCount, division, d, width);
    case 3:
        return square ? BoxRow<3, 3>(rows, rowCount, division, d, width)
                      : BoxRow<3, 0>(rows, rowCount, division, d, width);
    case 4:
        return square ? BoxRow<4, 4>(rows, rowCount, division, d, width)
                      : BoxRow<4, 0>(rows, rowCount, division, d, width);
    default: return 0;
    }
}
} // namespace NmPlatform::NmIppDetail

#else

namespace NmPlatform::NmIppDetail
{
int BoxRowAvx2(const Ipp8u* const*, int, int, const SmBoxDivision&, Ipp8u*, int)
{
    return 0;
}
} // namespace NmPlatform::NmIppDetail

#endif
