#include "Platform/Ipp/IppColorMatrix.h"
#include "Platform/Ipp/IppColorRoundTrip.h"
#include "Platform/Ipp/IppAvx2Lanes.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <initializer_list>

// The two conversions' arithmetic of IppColorMatrix.h on 16-bit lanes, the pixels kept in
// registers between them: each channel saturated to a byte as the packed pixel holds it, then
// summed with the forward coefficients as the forward rows do.
namespace NmPlatform::NmIppDetail
{
namespace
{
// The luma term as one unpack and one multiply (IppColorMatrix.h).
constexpr SmLumaLift LumaLift = Bt601Inverse.lift;
static_assert(LumaLift.low >= 0 && Bt601Inverse.y < 32768, "no exact lift for the luma coefficient");
// The lifted term stays positive.
static_assert(LumaTerm(Bt601Inverse, 0) + LumaLift.bias >= 0 && LumaTerm(Bt601Inverse, 255) + LumaLift.bias < 32768);

// What the vector rows add to each chroma term: the rounding half unit, less the lift's bias.
constexpr int ChromaAdjust = (1 << (TermBits - 1)) - LumaLift.bias;

// Each adjusted term fits 16 bits.
constexpr bool AdjustedTermsFit()
{
    const SmInverseMatrix& m = Bt601Inverse;
    for (const int cb : {0, 255})
        for (const int cr : {0, 255})
            for (const int term :
                 {MultiplyRounded((cr - 128) * 256, m.crToR),
                  MultiplyRounded((cb - 128) * 256, m.cbToG) + MultiplyRounded((cr - 128) * 256, m.crToG),
                  MultiplyRounded((cb - 128) * 256, m.cbToB)})
                if (term + ChromaAdjust < -32768 || term + ChromaAdjust > 32767)
                    return false;
    return true;
}
static_assert(AdjustedTermsFit());

// The lifted luma terms of 32 pixels in two halves whose lanes hold pixels 0-7 | 16-23 and
// 8-15 | 24-31: the order in which chroma repeated over its pixels comes out, and in which
// packing two halves gives the pixels in order.
struct SmHalves
{
    __m256i a;
    __m256i b;
};

QM_AVX2 SmHalves LumaTerms(const Ipp8u* y)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    const __m256i low = _mm256_set1_epi8(static_cast<char>(LumaLift.low));
    const __m256i k = _mm256_set1_epi16(static_cast<int16_t>(Bt601Inverse.y));
    return SmHalves{_mm256_mulhi_epu16(_mm256_unpacklo_epi8(low, bytes), k),
                    _mm256_mulhi_epu16(_mm256_unpackhi_epi8(low, bytes), k)};
}

// Lifted luma plus a chroma term that carries the lift's bias and the half unit of the final
// rounding, saturated to 16 bits, in whole units: the rounded sum of the two conversions'
// terms. A sum saturated at the top gives 255 either way. Packing saturates it to a byte as the
// packed pixel holds it.
QM_AVX2 SmHalves Channel(const SmHalves& luma, const SmHalves& term)
{
    return SmHalves{_mm256_srai_epi16(_mm256_adds_epi16(luma.a, term.a), TermBits),
                    _mm256_srai_epi16(_mm256_adds_epi16(luma.b, term.b), TermBits)};
}

// A channel's 32 bytes in pixel order.
QM_AVX2 __m256i Bytes(const SmHalves& channel)
{
    return _mm256_packus_epi16(channel.a, channel.b);
}

// The red and blue bytes of 32 pixels as their packed pixels hold them: lanes of `a` hold red
// of pixels 0-7 then blue of 0-7 | the same of 16-23, lanes of `b` those of 8-15 | 24-31.
QM_AVX2 SmHalves RedBlueBytes(const SmHalves& red, const SmHalves& blue)
{
    return SmHalves{_mm256_packus_epi16(red.a, blue.a), _mm256_packus_epi16(red.b, blue.b)};
}

// The value beside green that carries a block sum's bias.
constexpr int BiasUnit = 1024;

QM_AVX2 __m256i BiasUnits()
{
    return _mm256_set1_epi16(BiasUnit);
}

// The forward luma sums of 16 pixels, a half of RedBlueBytes and green as 16-bit, floored
// to 2^-14 in order. Even and odd pixels are summed apart, so green needs no pairing: a multiply
// by (k, 0) or (0, k) picks its pixel; a shift and a blend put the halves back in order.
QM_AVX2 __m256i ForwardLumaSteps16(__m256i redBlue, __m256i green)
{
    const SmForwardMatrix& m = Bt601Forward;
    static_assert(m.y[0] > 0 && m.y[1] > 0 && m.y[2] > 0 && m.y[1] < 32768, "luma sums stay positive");
    static_assert((m.y[0] + m.y[1] + m.y[2]) * 255 < (1 << (ForwardBits - 1 + 16)), "luma steps fit 16 bits");
    const __m256i even = _mm256_setr_epi8(0, -1, 8, -1, 2, -1, 10, -1, 4, -1, 12, -1, 6, -1, 14, -1, 0, -1, 8, -1, 2,
                                          -1, 10, -1, 4, -1, 12, -1, 6, -1, 14, -1);
    const __m256i odd = _mm256_setr_epi8(1, -1, 9, -1, 3, -1, 11, -1, 5, -1, 13, -1, 7, -1, 15, -1, 1, -1, 9, -1, 3, -1,
                                         11, -1, 5, -1, 13, -1, 7, -1, 15, -1);
    const __m256i weights = Pair(m.y[0], m.y[2]);
    const __m256i sumEven = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(redBlue, even), weights),
                                             _mm256_madd_epi16(green, Pair(m.y[1], 0)));
    const __m256i sumOdd = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(redBlue, odd), weights),
                                            _mm256_madd_epi16(green, Pair(0, m.y[1])));
    return _mm256_blend_epi16(_mm256_srli_epi32(sumEven, ForwardBits - 1),
                              _mm256_slli_epi32(sumOdd, 16 - (ForwardBits - 1)), 0xAA);
}

// The forward luma bytes of 32 pixels in order. With q the sum floored to 2^-14, the rounded
// luma plus its offset is floor((q + 1) / 2) + yOffset: an average with 2 yOffset.
QM_AVX2 __m256i ForwardLuma32(const SmHalves& redBlue, __m256i green)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i offset = _mm256_set1_epi16(static_cast<int16_t>(2 * Bt601Forward.yOffset));
    return _mm256_packus_epi16(
        _mm256_avg_epu16(ForwardLumaSteps16(redBlue.a, _mm256_unpacklo_epi8(green, zero)), offset),
        _mm256_avg_epu16(ForwardLumaSteps16(redBlue.b, _mm256_unpackhi_epi8(green, zero)), offset));
}

// The channel sums of the 16 2x2 blocks of 32 pixels, 16-bit: sums stay below 1021. Red and
// blue in the layout of RedBlueBytes (blocks 0-3 | 8-11 and 4-7 | 12-15), green in block order.
struct SmChannelSums
{
    SmHalves redBlue;
    __m256i green;
};

// Adjacent bytes of a row added: the row's share of its blocks' sums.
QM_AVX2 __m256i PairSums(__m256i bytes)
{
    return _mm256_maddubs_epi16(bytes, _mm256_set1_epi8(1));
}

// Eight blocks' sums as red with blue and green with the bias unit in one 32-bit value each.
struct SmBlockSums
{
    __m256i redBlue;
    __m256i greenUnit;
};

QM_AVX2 __m256i ForwardChroma8(const int32_t* k, const SmBlockSums& sums)
{
    constexpr int shift = ForwardBits + 2;
    constexpr int32_t bias = (128 << shift) + (1 << (shift - 1));
    static_assert(bias % BiasUnit == 0);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(sums.redBlue, Pair(k[0], k[2])),
                                              _mm256_madd_epi16(sums.greenUnit, Pair(k[1], bias / BiasUnit))),
                             shift);
}

// The 16 chroma samples of one plane, 16-bit, in block order.
QM_AVX2 __m256i ForwardChroma16(const int32_t* k, const SmBlockSums& low, const SmBlockSums& high)
{
    return _mm256_packs_epi32(ForwardChroma8(k, low), ForwardChroma8(k, high));
}

// 32 pixels in order as four-byte BGR pixels with alpha 255.
QM_AVX2 void StoreBgra(Ipp8u* d, __m256i r, __m256i g, __m256i b)
{
    __m256i out[4];
    InterleaveFour(b, g, r, _mm256_set1_epi8(static_cast<char>(255)), out);
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * i), out[i]);
}

// (c - 128) x 256 for sixteen chroma samples, samples 0-7 | 8-15.
QM_AVX2 __m256i ChromaScaled(const Ipp8u* samples)
{
    return ScaledChroma(samples, _mm256_setr_epi8(-1, 0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5, -1, 6, -1, 7, -1, 8, -1, 9,
                                                  -1, 10, -1, 11, -1, 12, -1, 13, -1, 14, -1, 15));
}

// A chroma term of samples 0-7 | 8-15 in 1/64 with the lift's bias and the rounding half unit
// taken off, repeated over the pixels of each half.
QM_AVX2 SmHalves Repeated(__m256i term)
{
    const __m256i t = _mm256_add_epi16(term, _mm256_set1_epi16(static_cast<int16_t>(ChromaAdjust)));
    return SmHalves{_mm256_unpacklo_epi16(t, t), _mm256_unpackhi_epi16(t, t)};
}

// `Packed`: the BGRA rows d0 and d1 are written too.
template <bool Packed>
QM_AVX2 int RoundTripRows(const Ipp8u* y0, const Ipp8u* y1, const Ipp8u* cb, const Ipp8u* cr, Ipp8u* d0, Ipp8u* d1,
                          Ipp8u* oy0, Ipp8u* oy1, Ipp8u* ocb, Ipp8u* ocr, int width)
{
    const SmInverseMatrix& mi = Bt601Inverse;
    const SmForwardMatrix& mf = Bt601Forward;
    const Ipp8u* luma[2] = {y0, y1};
    Ipp8u* packed[2] = {d0, d1};
    Ipp8u* out[2] = {oy0, oy1};
    std::ptrdiff_t x = 0;
    for (; x + 32 <= width; x += 32)
    {
        const __m256i cb16 = ChromaScaled(cb + x / 2);
        const __m256i cr16 = ChromaScaled(cr + x / 2);
        const SmHalves terms[3] = {
            Repeated(_mm256_mulhrs_epi16(cr16, _mm256_set1_epi16(static_cast<int16_t>(mi.crToR)))),
            Repeated(_mm256_add_epi16(_mm256_mulhrs_epi16(cb16, _mm256_set1_epi16(static_cast<int16_t>(mi.cbToG))),
                                      _mm256_mulhrs_epi16(cr16, _mm256_set1_epi16(static_cast<int16_t>(mi.crToG))))),
            Repeated(_mm256_mulhrs_epi16(cb16, _mm256_set1_epi16(static_cast<int16_t>(mi.cbToB))))};
        SmChannelSums sums{};
        for (int row = 0; row < 2; ++row)
        {
            const SmHalves lumaTerms = LumaTerms(luma[row] + x);
            const SmHalves r = Channel(lumaTerms, terms[0]);
            const SmHalves b = Channel(lumaTerms, terms[2]);
            const __m256i g = Bytes(Channel(lumaTerms, terms[1]));
            if constexpr (Packed)
                StoreBgra(packed[row] + 4 * x, Bytes(r), g, Bytes(b));
            const SmHalves redBlue = RedBlueBytes(r, b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[row] + x), ForwardLuma32(redBlue, g));
            sums = SmChannelSums{{_mm256_add_epi16(sums.redBlue.a, PairSums(redBlue.a)),
                                  _mm256_add_epi16(sums.redBlue.b, PairSums(redBlue.b))},
                                 _mm256_add_epi16(sums.green, PairSums(g))};
        }
        // Blocks 0-3 | 8-11 and 4-7 | 12-15 pack into blocks in order.
        const __m256i unit = BiasUnits();
        const __m256i pairs = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                               10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        const SmBlockSums low{_mm256_shuffle_epi8(sums.redBlue.a, pairs), _mm256_unpacklo_epi16(sums.green, unit)};
        const SmBlockSums high{_mm256_shuffle_epi8(sums.redBlue.b, pairs), _mm256_unpackhi_epi16(sums.green, unit)};
        const __m256i chroma = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(ForwardChroma16(mf.cb, low, high), ForwardChroma16(mf.cr, low, high)), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ocb + x / 2), _mm256_castsi256_si128(chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ocr + x / 2), _mm256_extracti128_si256(chroma, 1));
    }
    return static_cast<int>(x);
}
} // namespace

int RoundTripRowsAvx2(const Ipp8u* y0, const Ipp8u* y1, const Ipp8u* cb, const Ipp8u* cr, Ipp8u* d0, Ipp8u* d1,
                      Ipp8u* oy0, Ipp8u* oy1, Ipp8u* ocb, Ipp8u* ocr, int width)
{
    if (!HasAvx2())
        return 0;
    if (d0 != nullptr)
        return RoundTripRows<true>(y0, y1, cb, cr, d0, d1, oy0, oy1, ocb, ocr, width);
    return RoundTripRows<false>(y0, y1, cb, cr, nullptr, nullptr, oy0, oy1, ocb, ocr, width);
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
