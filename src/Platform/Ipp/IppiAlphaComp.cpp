#include "Platform/Ipp/IppiAlphaComp.h"

#include "Platform/Ipp/IppRows.h"

#include <cstdint>
#include <cstring>

using namespace NmPlatform::NmIppDetail;

namespace
{
struct SmFactors
{
    unsigned a;
    unsigned b;
};

// The premultiplied over, the composition of every overlay: per byte
// A + round(B * (255 - a) / 255), saturated, where round(p / 255) = (t + t / 256) / 256 with
// t = p + 128 is exact for every product p of two bytes, so 16-bit lanes suffice. Two pixels go
// through one vector of eight 16-bit lanes (a compiler vector type, so the step is the same
// plain arithmetic whatever instructions the compiler has); the last odd pixel goes alone.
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

void OverPremultiplied(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width)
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
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* a = Row(src1, src1Step, y);
        const Ipp8u* b = Row(src2, src2Step, y);
        Ipp8u* d = Row(dst, dstStep, y);
        if (type == ippAlphaOverPremul)
            OverPremultiplied(a, b, d, size.width);
        else if (type >= ippAlphaOverPremul)
            ComposeRow<true>(type - ippAlphaOverPremul, a, b, d, size.width);
        else
            ComposeRow<false>(type, a, b, d, size.width);
    }
    return ippStsNoErr;
}
