#include "Platform/Ipp/IppiArithmetic.h"

#include "Platform/Ipp/IppRows.h"

using namespace NmPlatform::NmIppDetail;

namespace
{
// Results of 8-bit operands lie within -255..65025; beyond these shifts every result saturates
// the same way.
constexpr int kMaxShift = 24;

template <class Operation>
IppStatus Scaled(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, int scaleFactor,
                 Operation operation)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    const int shift = scaleFactor > kMaxShift ? kMaxShift : scaleFactor;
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
                const int r = operation(s[x]);
                d[x] = r <= 0 ? 0 : (lift >= 8 ? 255 : Saturate(r << lift));
            }
        else
            for (int x = 0; x < size.width; ++x)
                d[x] = Saturate(operation(s[x]));
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiAddC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor)
{
    return Scaled(src, srcStep, dst, dstStep, size, scaleFactor, [value](int s) { return s + value; });
}

IppStatus ippiSubC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor)
{
    return Scaled(src, srcStep, dst, dstStep, size, scaleFactor, [value](int s) { return s - value; });
}

IppStatus ippiMulC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor)
{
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
