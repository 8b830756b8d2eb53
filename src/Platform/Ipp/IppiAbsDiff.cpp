/*
 * Takes the absolute difference of two byte images, row by row. The entry point refuses bad
 * arguments before it touches a row, then picks one of two builds of the same loop by what the
 * processor supports. Both builds give the same bytes.
 */
#include "Platform/Ipp/IppiAbsDiff.h"

#include "Platform/Ipp/IppCpuFeatures.h"
#include "Platform/Ipp/IppRows.h"

using namespace NmPlatform::NmIppDetail;

namespace
{
// Inline, so that the AVX2 form below can absorb this body and compile it for its own instruction
// set.
inline void AbsDiffRows(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                        IppiSize size)
{
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* a = Row(src1, src1Step, y);
        const Ipp8u* b = Row(src2, src2Step, y);
        Ipp8u* d = Row(dst, dstStep, y);
        // Subtracting the smaller from the larger keeps the result in 0..255: 10 and 250 give 240,
        // where a wrapped byte difference would give 16.
        for (int x = 0; x < size.width; ++x)
            d[x] = static_cast<Ipp8u>(a[x] > b[x] ? a[x] - b[x] : b[x] - a[x]);
    }
}

// The same loop compiled for AVX2, chosen at run time: motion detection runs it over whole frames.
__attribute__((target("avx2"))) void AbsDiffRowsAvx2(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step,
                                                     Ipp8u* dst, int dstStep, IppiSize size)
{
    AbsDiffRows(src1, src1Step, src2, src2Step, dst, dstStep, size);
}
} // namespace

IppStatus ippiAbsDiff_8u_C1R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                             IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, src1, src2, dst); status != ippStsNoErr)
        return status;
    if (HasAvx2())
        AbsDiffRowsAvx2(src1, src1Step, src2, src2Step, dst, dstStep, size);
    else
        AbsDiffRows(src1, src1Step, src2, src2Step, dst, dstStep, size);
    return ippStsNoErr;
}
