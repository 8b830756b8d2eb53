#include "Platform/Ipp/IppiCountInRange.h"

#include "Platform/Ipp/IppCpuFeatures.h"
#include "Platform/Ipp/IppRows.h"

#include <cstdint>

using namespace NmPlatform::NmIppDetail;

namespace
{
// One unsigned byte comparison per pixel, rows counted in 32 bits, so that the loop runs on
// vectors; a region may hold more pixels than an int counts.
inline int64_t CountRows(const Ipp8u* src, int srcStep, IppiSize size, Ipp8u lowerBound, Ipp8u span)
{
    int64_t count = 0;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* row = Row(src, srcStep, y);
        uint32_t inRow = 0;
        for (int x = 0; x < size.width; ++x)
            inRow += static_cast<Ipp8u>(row[x] - lowerBound) <= span;
        count += inRow;
    }
    return count;
}

// The same loop compiled for AVX2, chosen at run time: motion detection runs it over whole frames.
__attribute__((target("avx2"))) int64_t CountRowsAvx2(const Ipp8u* src, int srcStep, IppiSize size, Ipp8u lowerBound,
                                                      Ipp8u span)
{
    return CountRows(src, srcStep, size, lowerBound, span);
}
} // namespace

IppStatus ippiCountInRange_8u_C1R(const Ipp8u* src, int srcStep, IppiSize size, int* counts, Ipp8u lowerBound,
                                  Ipp8u upperBound)
{
    if (const IppStatus status = CheckArguments(size, src, counts); status != ippStsNoErr)
        return status;
    if (lowerBound > upperBound)
        return ippStsRangeErr;
    const auto span = static_cast<Ipp8u>(upperBound - lowerBound);
    const int64_t count = HasAvx2() ? CountRowsAvx2(src, srcStep, size, lowerBound, span)
                                    : CountRows(src, srcStep, size, lowerBound, span);
    *counts = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
    return ippStsNoErr;
}
