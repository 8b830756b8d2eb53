#include "Platform/Ipp/IppColorRowsAvx2.h"

#include "Platform/Ipp/IppAvx2Lanes.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace NmPlatform::NmIppDetail
{
namespace
{
// Eight packed pixels as four-byte pixels, 0-3 | 4-7. Three-byte pixels read four bytes past
// the eighth pixel.
template <int Stride> QM_AVX2 __m256i Load(const Ipp8u* p)
{
    if constexpr (Stride == 4)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3,
                                                   4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// A pixel's bytes 0 and 2 as the two 16-bit halves of its 32 bits, and byte 1 with the constant
// 256 in place of the fourth byte: one multiply-add each gives coefficient times channel summed
// per pixel, and the constant carries the rounding bias.
struct SmHalves
{
    __m256i even;
    __m256i odd;
};

constexpr int32_t BiasUnit = 256;

QM_AVX2 SmHalves Split(__m256i pixels)
{
    return SmHalves{_mm256_and_si256(pixels, _mm256_set1_epi32(0x00FF00FF)),
                    _mm256_blend_epi16(_mm256_srli_epi16(pixels, 8), _mm256_set1_epi32(BiasUnit << 16), 0xAA)};
}

// Coefficients in the order of the halves; green is byte 1 in every layout. `bias` is what the
// constant of one pixel contributes.
struct SmWeights
{
    __m256i even;
    __m256i odd;
};

QM_AVX2 SmWeights Weights(const int32_t* k, bool blueFirst, int32_t bias)
{
    return SmWeights{blueFirst ? Pair(k[2], k[0]) : Pair(k[0], k[2]), Pair(k[1], bias / BiasUnit)};
}

QM_AVX2 __m256i Dot(const SmHalves& h, const SmWeights& w)
{
    return _mm256_add_epi32(_mm256_madd_epi16(h.even, w.even), _mm256_madd_epi16(h.odd, w.odd));
}

template <int Stride, bool TwoRows>
QM_AVX2 int ForwardRows(bool blueFirst, const SmForwardMatrix& m, const Ipp8u* s0, const Ipp8u* s1, Ipp8u* y0,
                        Ipp8u* y1, Ipp8u* cb, Ipp8u* cr, int width)
{
    constexpr int shift = ForwardBits + (TwoRows ? 2 : 1);
    // The chroma bias is shared by the constants of all pixels of a block.
    constexpr int32_t chromaBias = ((128 << shift) + (1 << (shift - 1))) / (TwoRows ? 4 : 2);
    static_assert(chromaBias % BiasUnit == 0 && (1 << (ForwardBits - 1)) % BiasUnit == 0);
    const SmWeights ky = Weights(m.y, blueFirst, (m.yOffset << ForwardBits) + (1 << (ForwardBits - 1)));
    const SmWeights kcb = Weights(m.cb, blueFirst, chromaBias);
    const SmWeights kcr = Weights(m.cr, blueFirst, chromaBias);
    // Cb pairs before Cr pairs in each lane.
    const __m256i group = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12,
                                           13, 2, 3, 6, 7, 10, 11, 14, 15);
    // Three-byte pixels read past the block: two pixels must follow it.
    const int slack = Stride == 3 ? 2 : 0;
    int x = 0;
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; x + 32 + slack <= width; x += 32)
    {
        // Sixteen pixels at a time, packed to 16 bits at once: fewer registers live.
        __m256i luma0[2];
        __m256i luma1[2];
        __m256i chroma[2];
        for (int half = 0; half < 2; ++half)
        {
            __m256i l0[2];
            __m256i l1[2];
            __m256i c[2];
            for (int i = 0; i < 2; ++i)
            {
                const int at = x + 16 * half + 8 * i;
                SmHalves h = Split(Load<Stride>(s0 + at * Stride));
                l0[i] = _mm256_srai_epi32(Dot(h, ky), ForwardBits);
                if constexpr (TwoRows)
                {
                    const SmHalves h1 = Split(Load<Stride>(s1 + at * Stride));
                    l1[i] = _mm256_srai_epi32(Dot(h1, ky), ForwardBits);
                    h.even = _mm256_add_epi16(h.even, h1.even);
                    h.odd = _mm256_add_epi16(h.odd, h1.odd);
                }
                // Pixel pairs: Cb of blocks 0, 1, Cr of 0, 1 | Cb of 2, 3, Cr of 2, 3.
                c[i] = _mm256_srai_epi32(_mm256_hadd_epi32(Dot(h, kcb), Dot(h, kcr)), shift);
            }
            luma0[half] = _mm256_packs_epi32(l0[0], l0[1]);
            if constexpr (TwoRows)
                luma1[half] = _mm256_packs_epi32(l1[0], l1[1]);
            chroma[half] = _mm256_packs_epi32(c[0], c[1]);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + x),
                            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(luma0[0], luma0[1]), order));
        if constexpr (TwoRows)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(y1 + x),
                                _mm256_permutevar8x32_epi32(_mm256_packus_epi16(luma1[0], luma1[1]), order));
        // Bytes per lane: Cb and Cr pairs of blocks 0, 4, 8, 12 (low lane) and 2, 6, 10, 14; then
        // the pairs of the two lanes interleaved.
        const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(chroma[0], chroma[1]), group);
        const __m256i swapped = _mm256_permute4x64_epi64(bytes, 0x4E);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x / 2),
                         _mm256_castsi256_si128(_mm256_unpacklo_epi16(bytes, swapped)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x / 2),
                         _mm256_castsi256_si128(_mm256_unpackhi_epi16(bytes, swapped)));
    }
    return x;
}

// The inverse rows take pixels in groups of four, in lanes: groups 0, 2, 4, 6 of the 32 pixels
// in the low lane and 1, 3, 5, 7 in the high one, so that interleaving the channels gives eight
// pixels in order per register without crossing lanes.
QM_AVX2 __m256i GroupedOrder()
{
    return _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
}

// What the inverse rows add to the lifted luma term: the lift's bias off, and the half unit of
// the final rounding on, so that a channel is a saturating add and a shift. The sum saturates
// with the half unit in it; a sum at the top gives 255 either way, and a negative one 0.
constexpr int32_t LumaAdjust(const SmInverseMatrix& m)
{
    return (1 << (TermBits - 1)) - m.lift.bias;
}

// Every matrix has an exact lift whose adjusted term fits 16 bits.
constexpr bool LiftFits(const SmInverseMatrix& m)
{
    return m.lift.low >= 0 && LumaTerm(m, 0) + (1 << (TermBits - 1)) >= -32768 &&
           LumaTerm(m, 255) + (1 << (TermBits - 1)) <= 32767;
}
static_assert(LiftFits(JpegInverse) && LiftFits(Bt601Inverse) && LiftFits(YuvInverse));

// The adjusted luma terms of 32 pixels in two halves, groups 0, 2 | 1, 3 and 4, 6 | 5, 7.
struct SmLumaHalves
{
    __m256i a;
    __m256i b;
};

QM_AVX2 SmLumaHalves LumaTerms(const Ipp8u* y, __m256i low, __m256i k, __m256i adjust)
{
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)), GroupedOrder());
    return SmLumaHalves{_mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(low, bytes), k), adjust),
                        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(low, bytes), k), adjust)};
}

// (c - 128) x 256 for sixteen chroma samples, in the order in which repeating each over its two
// pixels gives the halves of LumaTerms: samples 0, 1, 4, 5, 8, 9, 12, 13 | 2, 3, 6, 7, 10, 11,
// 14, 15.
QM_AVX2 __m256i ChromaScaled(const Ipp8u* samples)
{
    return ScaledChroma(samples, _mm256_setr_epi8(-1, 0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 2, -1,
                                                  3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15));
}

// How far ahead of its stores a four-byte row asks for its memory: about one 1080p texture row.
// Four-byte pixels are mostly written into memory not in the cache (a decoder's picture into a
// texture of 8 MB), and the stores alone fetch it line by line, after the arithmetic instead of
// during it; a line already cached costs one load slot.
constexpr std::uintptr_t FetchAhead = 8192;

// The two lines that 128 bytes at `d` + FetchAhead touch. Integer arithmetic: the address may
// lie past the picture, where the hint does nothing.
QM_AVX2 void FetchForStores(const Ipp8u* d)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(d) + FetchAhead;
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(at + 64), _MM_HINT_T0);
}

template <int Stride, bool BlueFirst>
QM_AVX2 int InverseRow(const SmInverseMatrix& m, const Ipp8u* y, const Ipp8u* cb, const Ipp8u* cr, Ipp8u* d, int width,
                       Ipp8u alpha)
{
    const __m256i low = _mm256_set1_epi8(static_cast<char>(m.lift.low));
    const __m256i kLuma = _mm256_set1_epi16(static_cast<int16_t>(m.y));
    const __m256i adjust = _mm256_set1_epi16(static_cast<int16_t>(LumaAdjust(m)));
    const __m256i kRed = _mm256_set1_epi16(static_cast<int16_t>(m.crToR));
    const __m256i kGreenCb = _mm256_set1_epi16(static_cast<int16_t>(m.cbToG));
    const __m256i kGreenCr = _mm256_set1_epi16(static_cast<int16_t>(m.crToG));
    const __m256i kBlue = _mm256_set1_epi16(static_cast<int16_t>(m.cbToB));
    const __m256i fourth = _mm256_set1_epi8(static_cast<char>(alpha));
    // Three-byte stores write eight bytes past the block: three pixels must follow it.
    const int slack = Stride == 3 ? 3 : 0;
    std::ptrdiff_t x = 0;
    for (; x + 32 + slack <= width; x += 32)
    {
        const SmLumaHalves luma = LumaTerms(y + x, low, kLuma, adjust);
        const __m256i cb16 = ChromaScaled(cb + x / 2);
        const __m256i cr16 = ChromaScaled(cr + x / 2);
        const __m256i terms[3] = {
            _mm256_mulhrs_epi16(cr16, kRed),
            _mm256_add_epi16(_mm256_mulhrs_epi16(cb16, kGreenCb), _mm256_mulhrs_epi16(cr16, kGreenCr)),
            _mm256_mulhrs_epi16(cb16, kBlue)};
        __m256i channels[3];
        for (int c = 0; c < 3; ++c)
        {
            const __m256i a =
                _mm256_srai_epi16(_mm256_adds_epi16(luma.a, _mm256_unpacklo_epi16(terms[c], terms[c])), TermBits);
            const __m256i b =
                _mm256_srai_epi16(_mm256_adds_epi16(luma.b, _mm256_unpackhi_epi16(terms[c], terms[c])), TermBits);
            channels[c] = _mm256_packus_epi16(a, b); // 32 bytes, grouped
        }
        const __m256i p0 = BlueFirst ? channels[2] : channels[0];
        const __m256i p2 = BlueFirst ? channels[0] : channels[2];
        __m256i out[4]; // pixels 0-7, 8-15, 16-23, 24-31
        InterleaveFourInLanes(p0, channels[1], p2, fourth, out);
        if constexpr (Stride == 4)
            FetchForStores(d + 4 * x);
        for (int i = 0; i < 4; ++i)
        {
            if constexpr (Stride == 4)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x + 32 * i), out[i]);
            else
            {
                // Each store's last eight bytes are overwritten by the next one.
                const __m256i drop = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                                      4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
                const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(out[i], drop),
                                                                   _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 3 * x + 24 * i), packed);
            }
        }
    }
    return static_cast<int>(x);
}
} // namespace

int ForwardRowsAvx2(int stride, bool blueFirst, const SmForwardMatrix& m, const Ipp8u* s0, const Ipp8u* s1, Ipp8u* y0,
                    Ipp8u* y1, Ipp8u* cb, Ipp8u* cr, int width)
{
    if (!HasAvx2())
        return 0;
    const bool twoRows = s1 != nullptr;
    if (stride == 4)
        return twoRows ? ForwardRows<4, true>(blueFirst, m, s0, s1, y0, y1, cb, cr, width)
                       : ForwardRows<4, false>(blueFirst, m, s0, s1, y0, y1, cb, cr, width);
    if (stride == 3)
        return twoRows ? ForwardRows<3, true>(blueFirst, m, s0, s1, y0, y1, cb, cr, width)
                       : ForwardRows<3, false>(blueFirst, m, s0, s1, y0, y1, cb, cr, width);
    return 0;
}

int InverseRowAvx2(int stride, bool blueFirst, const SmInverseMatrix& m, const Ipp8u* y, const Ipp8u* cb,
                   const Ipp8u* cr, Ipp8u* d, int width, Ipp8u alpha)
{
    if (!HasAvx2())
        return 0;
    if (stride == 4)
        return blueFirst ? InverseRow<4, true>(m, y, cb, cr, d, width, alpha)
                         : InverseRow<4, false>(m, y, cb, cr, d, width, alpha);
    if (stride == 3)
        return blueFirst ? InverseRow<3, true>(m, y, cb, cr, d, width, alpha)
                         : InverseRow<3, false>(m, y, cb, cr, d, width, alpha);
    return 0;
}
} // namespace NmPlatform::NmIppDetail

#else

namespace NmPlatform::NmIppDetail
{
int ForwardRowsAvx2(int, bool, const SmForwardMatrix&, const Ipp8u*, const Ipp8u*, Ipp8u*, Ipp8u*, Ipp8u*, Ipp8u*, int)
{
    return 0;
}

int InverseRowAvx2(int, bool, const SmInverseMatrix&, const Ipp8u*, const Ipp8u*, const Ipp8u*, Ipp8u*, int, Ipp8u)
{
    return 0;
}
} // namespace NmPlatform::NmIppDetail

#endif
