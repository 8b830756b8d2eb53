/*
 * Combines 8-bit image regions byte by byte. The entry points hand a small lambda to one shared
 * template, which checks the arguments, walks the rows by their steps and applies the lambda to
 * the two bytes at the same position.
 */
#include "Platform/Ipp/IppiLogic.h"

#include "Platform/Ipp/IppRows.h"

using namespace NmPlatform::NmIppDetail;

namespace
{
template <class Operation>
IppStatus Binary(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                 IppiSize size, Operation operation)
{
    // A failed check returns its status before any row is touched.
    if (const IppStatus status = CheckArguments(size, src1, src2, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* a = Row(src1, src1Step, y);
        const Ipp8u* b = Row(src2, src2Step, y);
        Ipp8u* d = Row(dst, dstStep, y);
        // Both source bytes at x are read before d[x] is written, so a destination with the same
        // start and step as a source works.
        for (int x = 0; x < size.width; ++x)
            d[x] = operation(a[x], b[x]);
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiAnd_8u_C1R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                         IppiSize size)
{
    return Binary(src1, src1Step, src2, src2Step, dst, dstStep, size,
                  [](Ipp8u a, Ipp8u b) { return static_cast<Ipp8u>(a & b); });
}

IppStatus ippiOr_8u_C1R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                        IppiSize size)
{
    return Binary(src1, src1Step, src2, src2Step, dst, dstStep, size,
                  [](Ipp8u a, Ipp8u b) { return static_cast<Ipp8u>(a | b); });
}

IppStatus ippiNot_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    // The source is passed twice to fill both operands, and the lambda ignores the second. The
    // operand widens to int before the complement, so the cast keeps the low byte: 0x0F becomes
    // 0xFFFFFFF0, then 0xF0.
    return Binary(src, srcStep, src, srcStep, dst, dstStep, size,
                  [](Ipp8u a, Ipp8u) { return static_cast<Ipp8u>(~a); });
}
