#include "Platform/Ipp/IppiAlphaComp.h"

#include "Platform/Ipp/IppCpuFeatures.h"
#include "Platform/Ipp/IppRows.h"
#include "Platform/Ipp/IppiAlphaCompRows.h"

#include <cstdint>
#include <cstring>

using namespace NmPlatform::NmIppDetail;

namespace NmPlatform::NmIppDetail
{
namespace
{
// The premultiplied over, the composition of every overlay: per byte
// A + round(B * (255 - a) / 255), saturated, where round(p / 255) = (t + t / 256) / 256 with
// t = p + 128 is exact for every product p of two bytes, so 16-bit lanes suffice. The generic
// form takes two pixels through one vector of eight 16-bit lanes (a compiler vector type, so the
// step is the same plain arithmetic whatever instructions the compiler has); the last odd pixel
// goes alone.
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U8x8 = uint8_t __attribute__((vector_size(8)));

inline U16x8 OverLanes(U16x8 a, U16x8 b)
{
    const U16x8 rest = 255 - __builtin_shufflevector(a, a, 3, 3, 3, 3, 7, 7, 7, 7);
    U16x8 t = b * rest + 128;
    t = (t + (t >> 8)) >> 8;
    const U16x8 sum = a + t;
    // Sums are at most 510: a set ninth bit saturates the lane's low byte.
    return sum | (0 - (sum >> 8));
}
} // namespace

void OverPremultipliedGeneric(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width)
{
    int x = 0;
    for (; x + 2 <= width; x += 2)
    {
        // Both sources are read before the destination, which may be one of them, is written.
        U8x8 a;
        U8x8 b;
        std::memcpy(&a, s1 + x * 4, sizeof(a));
        std::memcpy(&b, s2 + x * 4, sizeof(b));
        const U8x8 out = __builtin_convertvector(
            OverLanes(__builtin_convertvector(a, U16x8), __builtin_convertvector(b, U16x8)), U8x8);
        std::memcpy(d + x * 4, &out, sizeof(out));
    }
    for (; x < width; ++x)
    {
        const unsigned rest = 255u - s1[x * 4 + 3];
        for (int c = 0; c < 4; ++c)
        {
            const unsigned v = s1[x * 4 + c] + DivideBy255(s2[x * 4 + c] * rest);
            d[x * 4 + c] = static_cast<Ipp8u>(v > 255 ? 255 : v);
        }
    }
}

} // namespace NmPlatform::NmIppDetail

#if defined(__x86_64__)

#include <immintrin.h>

namespace NmPlatform::NmIppDetail
{
namespace
{
// The wide forms: (t + t / 256) / 256 is the high half of t * 257 for every t below 65536, one
// unsigned multiply; the sum with A saturates in a byte add. Each 16-bit lane takes its
// pixel's 255 - alpha from the inverted bytes of A by one byte shuffle.
__attribute__((target("ssse3"))) inline __m128i Over16(__m128i a, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i restLow = _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m128i restHigh = _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m128i inverse = _mm_xor_si128(a, _mm_set1_epi8(-1));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i by257 = _mm_set1_epi16(257);
    const __m128i low = _mm_mulhi_epu16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), _mm_shuffle_epi8(inverse, restLow)), half), by257);
    const __m128i high = _mm_mulhi_epu16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), _mm_shuffle_epi8(inverse, restHigh)), half), by257);
    return _mm_adds_epu8(a, _mm_packus_epi16(low, high));
}

// The same in both 16-byte halves (unpacks, shuffles and packs of AVX2 stay within a half).
__attribute__((target("avx2"))) inline __m256i Over32(__m256i a, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i restLow = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3,
                                             -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i restHigh = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1,
                                              11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i inverse = _mm256_xor_si256(a, _mm256_set1_epi8(-1));
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i by257 = _mm256_set1_epi16(257);
    const __m256i low = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), _mm256_shuffle_epi8(inverse, restLow)),
                         half),
        by257);
    const __m256i high = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), _mm256_shuffle_epi8(inverse, restHigh)),
                         half),
        by257);
    return _mm256_adds_epu8(a, _mm256_packus_epi16(low, high));
}
} // namespace

// Both sources are read before the destination, which may be one of them, is written.
__attribute__((target("ssse3"))) void OverPremultipliedSsse3(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + x * 4));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s2 + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), Over16(a, b));
    }
    OverPremultipliedGeneric(s1 + x * 4, s2 + x * 4, d + x * 4, width - x);
}

__attribute__((target("avx2"))) void OverPremultipliedAvx2(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width)
{
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + x * 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s2 + x * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), Over32(a, b));
    }
    OverPremultipliedSsse3(s1 + x * 4, s2 + x * 4, d + x * 4, width - x);
}
} // namespace NmPlatform::NmIppDetail

#else

namespace NmPlatform::NmIppDetail
{
void OverPremultipliedSsse3(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width)
{
    OverPremultipliedGeneric(s1, s2, d, width);
}

void OverPremultipliedAvx2(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width)
{
    OverPremultipliedGeneric(s1, s2, d, width);
}
} // namespace NmPlatform::NmIppDetail

#endif

namespace
{
struct SmFactors
{
    unsigned a;
    unsigned b;
};

template <bool Premultiplied, class Factors>
void Compose(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width, Factors factors)
{
    // Non-premultiplied colours carry one more factor of 255 in the numerator.
    constexpr unsigned kScale = Premultiplied ? 255u : 65025u;
    for (int x = 0; x < width; ++x)
    {
        const unsigned alphaA = s1[x * 4 + 3];
        const unsigned alphaB = s2[x * 4 + 3];
        const SmFactors f = factors(alphaA, alphaB);
        const unsigned weightA = Premultiplied ? f.a : f.a * alphaA;
        const unsigned weightB = Premultiplied ? f.b : f.b * alphaB;
        Ipp8u out[4];
        for (int c = 0; c < 3; ++c)
        {
            const unsigned sum = s1[x * 4 + c] * weightA + s2[x * 4 + c] * weightB;
            const unsigned v = (2 * sum + kScale) / (2 * kScale);
            out[c] = static_cast<Ipp8u>(v > 255 ? 255 : v);
        }
        const unsigned alpha = (2 * (alphaA * f.a + alphaB * f.b) + 255) / 510;
        out[3] = static_cast<Ipp8u>(alpha > 255 ? 255 : alpha);
        for (int c = 0; c < 4; ++c)
            d[x * 4 + c] = out[c];
    }
}

template <bool Premultiplied> bool ComposeRow(int type, const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width)
{
    switch (type)
    {
    case ippAlphaOver:
        Compose<Premultiplied>(s1, s2, d, width, [](unsigned a, unsigned) { return SmFactors{255, 255 - a}; });
        return true;
    case ippAlphaIn:
        Compose<Premultiplied>(s1, s2, d, width, [](unsigned, unsigned b) { return SmFactors{b, 0}; });
        return true;
    case ippAlphaOut:
        Compose<Premultiplied>(s1, s2, d, width, [](unsigned, unsigned b) { return SmFactors{255 - b, 0}; });
        return true;
    case ippAlphaATop:
        Compose<Premultiplied>(s1, s2, d, width, [](unsigned a, unsigned b) { return SmFactors{b, 255 - a}; });
        return true;
    case ippAlphaXor:
        Compose<Premultiplied>(s1, s2, d, width, [](unsigned a, unsigned b) { return SmFactors{255 - b, 255 - a}; });
        return true;
    case ippAlphaPlus:
        Compose<Premultiplied>(s1, s2, d, width, [](unsigned, unsigned) { return SmFactors{255, 255}; });
        return true;
    default: return false;
    }
}
} // namespace

IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst,
                                int dstStep, IppiSize size, IppiAlphaType alphaType)
{
    if (const IppStatus status = CheckArguments(size, src1, src2, dst); status != ippStsNoErr)
        return status;
    const int type = static_cast<int>(alphaType);
    if (type < ippAlphaOver || type > ippAlphaPlusPremul)
        return ippStsAlphaTypeErr;
    static const OverPremultipliedRow over = HasAvx2()    ? OverPremultipliedAvx2
                                             : HasSsse3() ? OverPremultipliedSsse3
                                                          : OverPremultipliedGeneric;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* a = Row(src1, src1Step, y);
        const Ipp8u* b = Row(src2, src2Step, y);
        Ipp8u* d = Row(dst, dstStep, y);
        if (type == ippAlphaOverPremul)
            over(a, b, d, size.width);
        else if (type >= ippAlphaOverPremul)
            ComposeRow<true>(type - ippAlphaOverPremul, a, b, d, size.width);
        else
            ComposeRow<false>(type, a, b, d, size.width);
    }
    return ippStsNoErr;
}
