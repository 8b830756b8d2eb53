/*
 * Tests 8-bit pixels against a constant colour, either to write a 0 or 255 mask or to choose
 * between two images. The exported functions do no work beyond fixing the template arguments for
 * their pixel layout. Arguments are checked before the first pixel is read, and a failing status
 * goes straight back to the caller. No state is kept between calls.
 */
#include "Platform/Ipp/IppiCompare.h"

#include "Platform/Ipp/IppRows.h"

using namespace NmPlatform::NmIppDetail;

namespace
{
// Stride is the distance in bytes between source pixels, Compared the number of leading bytes
// tested in each. It checks nothing itself, so Compare must have accepted the arguments first.
template <int Stride, int Compared, class Predicate>
void CompareRows(const Ipp8u* src, int srcStep, const Ipp8u* value, Ipp8u* dst, int dstStep, IppiSize size,
                 Predicate holds)
{
    // A local copy keeps the constant fixed for the whole run, even if writes through dst were to
    // reach the caller's array.
    Ipp8u v[Compared];
    for (int c = 0; c < Compared; ++c)
        v[c] = value[c];
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x)
        {
            bool all = true;
            // With Stride 4, Compared 3 and a less-than test, pixel 10,20,30,200 against 15,25,30
            // gives 0, because 30 < 30 fails; less-or-equal gives 255. The 200 is never read.
            for (int c = 0; c < Compared; ++c)
                all = all && holds(s[x * Stride + c], v[c]);
            d[x] = all ? 255 : 0;
        }
    }
}

template <int Stride, int Compared>
IppStatus Compare(const Ipp8u* src, int srcStep, const Ipp8u* value, Ipp8u* dst, int dstStep, IppiSize size,
                  IppCmpOp op)
{
    // Checked ahead of the operation, so when both are bad the caller sees the argument status.
    if (const IppStatus status = CheckArguments(size, src, value, dst); status != ippStsNoErr)
        return status;
    // One instantiation per operation keeps the inner loop free of a switch.
    switch (op)
    {
    case ippCmpLess:
        CompareRows<Stride, Compared>(src, srcStep, value, dst, dstStep, size, [](int a, int b) { return a < b; });
        break;
    case ippCmpLessEq:
        CompareRows<Stride, Compared>(src, srcStep, value, dst, dstStep, size, [](int a, int b) { return a <= b; });
        break;
    case ippCmpEq:
        CompareRows<Stride, Compared>(src, srcStep, value, dst, dstStep, size, [](int a, int b) { return a == b; });
        break;
    case ippCmpGreaterEq:
        CompareRows<Stride, Compared>(src, srcStep, value, dst, dstStep, size, [](int a, int b) { return a >= b; });
        break;
    case ippCmpGreater:
        CompareRows<Stride, Compared>(src, srcStep, value, dst, dstStep, size, [](int a, int b) { return a > b; });
        break;
    // Reached before any row is processed, so dst is left untouched.
    default: return ippStsBadArgErr;
    }
    return ippStsNoErr;
}

// Builds dst from src1, replacing pixels that match the key with the src2 pixel at the same
// position.
template <int Channels>
IppStatus ColorKey(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                   IppiSize size, const Ipp8u* key)
{
    if (const IppStatus status = CheckArguments(size, src1, src2, dst, key); status != ippStsNoErr)
        return status;
    Ipp8u k[Channels];
    for (int c = 0; c < Channels; ++c)
        k[c] = key[c];
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* a = Row(src1, src1Step, y);
        const Ipp8u* b = Row(src2, src2Step, y);
        Ipp8u* d = Row(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x)
        {
            // The match is settled over all channels before the pixel is written, since dst may
            // share memory with an input.
            bool keyed = true;
            for (int c = 0; c < Channels; ++c)
                keyed = keyed && a[x * Channels + c] == k[c];
            // With key 0,255,0 a src1 pixel 0,255,0 is replaced, while 0,254,0 is kept whole;
            // channels are never mixed between the images.
            for (int c = 0; c < Channels; ++c)
                d[x * Channels + c] = keyed ? b[x * Channels + c] : a[x * Channels + c];
        }
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiCompareC_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                              IppCmpOp op)
{
    return Compare<1, 1>(src, srcStep, &value, dst, dstStep, size, op);
}

IppStatus ippiCompareC_8u_C3R(const Ipp8u* src, int srcStep, const Ipp8u value[3], Ipp8u* dst, int dstStep,
                              IppiSize size, IppCmpOp op)
{
    return Compare<3, 3>(src, srcStep, value, dst, dstStep, size, op);
}

IppStatus ippiCompareC_8u_AC4R(const Ipp8u* src, int srcStep, const Ipp8u value[3], Ipp8u* dst, int dstStep,
                               IppiSize size, IppCmpOp op)
{
    // The constant has only three values here, so Compared must stay 3 although pixels are four
    // bytes apart.
    return Compare<4, 3>(src, srcStep, value, dst, dstStep, size, op);
}

IppStatus ippiCompareC_8u_C4R(const Ipp8u* src, int srcStep, const Ipp8u value[4], Ipp8u* dst, int dstStep,
                              IppiSize size, IppCmpOp op)
{
    return Compare<4, 4>(src, srcStep, value, dst, dstStep, size, op);
}

IppStatus ippiCompColorKey_8u_C1R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst,
                                  int dstStep, IppiSize size, Ipp8u colorKey)
{
    return ColorKey<1>(src1, src1Step, src2, src2Step, dst, dstStep, size, &colorKey);
}

IppStatus ippiCompColorKey_8u_C3R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst,
                                  int dstStep, IppiSize size, const Ipp8u colorKey[3])
{
    return ColorKey<3>(src1, src1Step, src2, src2Step, dst, dstStep, size, colorKey);
}

IppStatus ippiCompColorKey_8u_C4R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst,
                                  int dstStep, IppiSize size, const Ipp8u colorKey[4])
{
    return ColorKey<4>(src1, src1Step, src2, src2Step, dst, dstStep, size, colorKey);
}
