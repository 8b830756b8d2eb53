#include "Platform/Ipp/IppColorMatrix.h"
#include "Platform/Ipp/IppColorRoundTrip.h"
#include "Platform/Ipp/IppAvx2Lanes.h"

#if defined(__x86_64__)

#include <immintrin.h>

// The two conversions' arithmetic of IppColorMatrix.h on 16-bit lanes, the pixels kept in
// registers between them: each channel saturated to a byte as the packed pixel holds it, then
// summed with the forward coefficients as the forward rows do.
namespace NmPlatform::NmIppDetail
{
namespace
{
// Sixteen pixels of a row as 16-bit values. Rows of 32 pixels are taken in two halves whose
// lanes hold pixels 0-7 | 16-23 and 8-15 | 24-31: the order in which chroma repeated over its
// pixels comes out, and in which packing two halves gives the pixels in order.
struct SmChannels
{
    __m256i r;
    __m256i g;
    __m256i b;
};

// (y - offset) x 2^7 times the luma coefficient: the luma term in 1/64.
QM_AVX2 __m256i LumaTerm(__m128i bytes)
{
    const SmInverseMatrix& m = Bt601Inverse;
    return _mm256_mulhrs_epi16(
        _mm256_slli_epi16(
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(bytes), _mm256_set1_epi16(static_cast<int16_t>(m.yOffset))), 7),
        _mm256_set1_epi16(static_cast<int16_t>(m.y)));
}

// Luma plus the chroma term saturated to 16 bits and rounded to an integer, for both halves;
// packing saturates it to a byte as the packed pixel holds it, 32 bytes in pixel order.
QM_AVX2 __m256i ChannelBytes(__m256i lumaA, __m256i lumaB, __m256i termA, __m256i termB)
{
    const __m256i unit = _mm256_set1_epi16(1 << (15 - TermBits));
    return _mm256_packus_epi16(_mm256_mulhrs_epi16(_mm256_adds_epi16(lumaA, termA), unit),
                               _mm256_mulhrs_epi16(_mm256_adds_epi16(lumaB, termB), unit));
}

// Red with blue and green with the bias unit (256) of each pixel, summed with the luma weights.
QM_AVX2 __m256i LumaDot(__m256i redBlue, __m256i greenUnit)
{
    const SmForwardMatrix& m = Bt601Forward;
    constexpr int32_t bias = (Bt601Forward.yOffset << ForwardBits) + (1 << (ForwardBits - 1));
    static_assert(bias % 256 == 0);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(redBlue, Pair(m.y[0], m.y[2])),
                                              _mm256_madd_epi16(greenUnit, Pair(m.y[1], bias / 256))),
                             ForwardBits);
}

// The forward luma of a half as 16-bit values, in the half's order.
QM_AVX2 __m256i ForwardLuma16(const SmChannels& p)
{
    const __m256i unit = _mm256_set1_epi16(256);
    const __m256i low = LumaDot(_mm256_unpacklo_epi16(p.r, p.b), _mm256_unpacklo_epi16(p.g, unit));
    const __m256i high = LumaDot(_mm256_unpackhi_epi16(p.r, p.b), _mm256_unpackhi_epi16(p.g, unit));
    return _mm256_packs_epi32(low, high);
}

// The channel sums of the eight 2x2 blocks of a half (its two rows added), red with blue and
// green with the bias unit (1024) in one 32-bit value each: sums stay below 1021.
struct SmBlockSums
{
    __m256i redBlue;
    __m256i greenUnit;
};

QM_AVX2 SmBlockSums BlockSums(const SmChannels& rows)
{
    const __m256i ones = _mm256_set1_epi16(1);
    return SmBlockSums{
        _mm256_or_si256(_mm256_madd_epi16(rows.r, ones), _mm256_slli_epi32(_mm256_madd_epi16(rows.b, ones), 16)),
        _mm256_or_si256(_mm256_madd_epi16(rows.g, ones), _mm256_set1_epi32(1024 << 16))};
}

QM_AVX2 __m256i ForwardChroma8(const int32_t* k, const SmBlockSums& sums)
{
    constexpr int shift = ForwardBits + 2;
    constexpr int32_t bias = (128 << shift) + (1 << (shift - 1));
    static_assert(bias % 1024 == 0);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(sums.redBlue, Pair(k[0], k[2])),
                                              _mm256_madd_epi16(sums.greenUnit, Pair(k[1], bias / 1024))),
                             shift);
}

// 32 pixels in order as four-byte BGR pixels with alpha 255.
QM_AVX2 void StoreBgra(Ipp8u* d, __m256i r, __m256i g, __m256i b)
{
    __m256i out[4];
    InterleaveFour(b, g, r, _mm256_set1_epi8(static_cast<char>(255)), out);
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * i), out[i]);
}

// (c - 128) x 256 for sixteen chroma samples.
QM_AVX2 __m256i ChromaScaled(const Ipp8u* samples)
{
    return _mm256_xor_si256(
        _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples))), 8),
        _mm256_set1_epi16(static_cast<int16_t>(0x8000)));
}

QM_AVX2 int RoundTripRows(const Ipp8u* y0, const Ipp8u* y1, const Ipp8u* cb, const Ipp8u* cr, Ipp8u* d0, Ipp8u* d1,
                          Ipp8u* oy0, Ipp8u* oy1, Ipp8u* ocb, Ipp8u* ocr, int width)
{
    const SmInverseMatrix& mi = Bt601Inverse;
    const SmForwardMatrix& mf = Bt601Forward;
    const Ipp8u* luma[2] = {y0, y1};
    Ipp8u* packed[2] = {d0, d1};
    Ipp8u* out[2] = {oy0, oy1};
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= width; x += 32)
    {
        // Chroma terms of samples 0-7 | 8-15, then repeated over the pixels of each half.
        const __m256i cb16 = ChromaScaled(cb + x / 2);
        const __m256i cr16 = ChromaScaled(cr + x / 2);
        const __m256i terms[3] = {
            _mm256_mulhrs_epi16(cr16, _mm256_set1_epi16(static_cast<int16_t>(mi.crToR))),
            _mm256_add_epi16(_mm256_mulhrs_epi16(cb16, _mm256_set1_epi16(static_cast<int16_t>(mi.cbToG))),
                             _mm256_mulhrs_epi16(cr16, _mm256_set1_epi16(static_cast<int16_t>(mi.crToG)))),
            _mm256_mulhrs_epi16(cb16, _mm256_set1_epi16(static_cast<int16_t>(mi.cbToB)))};
        __m256i termA[3];
        __m256i termB[3];
        for (int c = 0; c < 3; ++c)
        {
            termA[c] = _mm256_unpacklo_epi16(terms[c], terms[c]);
            termB[c] = _mm256_unpackhi_epi16(terms[c], terms[c]);
        }
        SmChannels sums[2] = {};
        for (int row = 0; row < 2; ++row)
        {
            const __m256i y8 =
                _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma[row] + x)), 0xD8);
            const __m256i lumaA = LumaTerm(_mm256_castsi256_si128(y8));
            const __m256i lumaB = LumaTerm(_mm256_extracti128_si256(y8, 1));
            __m256i bytes[3];
            for (int c = 0; c < 3; ++c)
                bytes[c] = ChannelBytes(lumaA, lumaB, termA[c], termB[c]);
            if (packed[row] != nullptr)
                StoreBgra(packed[row] + 4 * x, bytes[0], bytes[1], bytes[2]);
            const SmChannels a{_mm256_unpacklo_epi8(bytes[0], zero), _mm256_unpacklo_epi8(bytes[1], zero),
                               _mm256_unpacklo_epi8(bytes[2], zero)};
            const SmChannels b{_mm256_unpackhi_epi8(bytes[0], zero), _mm256_unpackhi_epi8(bytes[1], zero),
                               _mm256_unpackhi_epi8(bytes[2], zero)};
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[row] + x),
                                _mm256_packus_epi16(ForwardLuma16(a), ForwardLuma16(b)));
            sums[0] = SmChannels{_mm256_add_epi16(sums[0].r, a.r), _mm256_add_epi16(sums[0].g, a.g),
                                 _mm256_add_epi16(sums[0].b, a.b)};
            sums[1] = SmChannels{_mm256_add_epi16(sums[1].r, b.r), _mm256_add_epi16(sums[1].g, b.g),
                                 _mm256_add_epi16(sums[1].b, b.b)};
        }
        // Blocks 0-3 | 8-11 of half A and 4-7 | 12-15 of half B pack into blocks in order.
        const SmBlockSums blocksA = BlockSums(sums[0]);
        const SmBlockSums blocksB = BlockSums(sums[1]);
        const __m256i cbOut = _mm256_packs_epi32(ForwardChroma8(mf.cb, blocksA), ForwardChroma8(mf.cb, blocksB));
        const __m256i crOut = _mm256_packs_epi32(ForwardChroma8(mf.cr, blocksA), ForwardChroma8(mf.cr, blocksB));
        const __m256i chroma = _mm256_permute4x64_epi64(_mm256_packus_epi16(cbOut, crOut), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ocb + x / 2), _mm256_castsi256_si128(chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ocr + x / 2), _mm256_extracti128_si256(chroma, 1));
    }
    return x;
}
} // namespace

int RoundTripRowsAvx2(const Ipp8u* y0, const Ipp8u* y1, const Ipp8u* cb, const Ipp8u* cr, Ipp8u* d0, Ipp8u* d1,
                      Ipp8u* oy0, Ipp8u* oy1, Ipp8u* ocb, Ipp8u* ocr, int width)
{
    if (!HasAvx2())
        return 0;
    return RoundTripRows(y0, y1, cb, cr, d0, d1, oy0, oy1, ocb, ocr, width);
}
} // namespace NmPlatform::NmIppDetail

#else

namespace NmPlatform::NmIppDetail
{
int RoundTripRowsAvx2(const Ipp8u*, const Ipp8u*, const Ipp8u*, const Ipp8u*, Ipp8u*, Ipp8u*, Ipp8u*, Ipp8u*, Ipp8u*,
                      Ipp8u*, int)
{
    return 0;
}
} // namespace NmPlatform::NmIppDetail

#endif
