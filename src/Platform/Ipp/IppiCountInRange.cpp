#include "Platform/Ipp/IppiCountInRange.h"

#include "Platform/Ipp/IppRows.h"

#include <cstdint>

using namespace NmPlatform::NmIppDetail;

IppStatus ippiCountInRange_8u_C1R(const Ipp8u* src, int srcStep, IppiSize size, int* counts, Ipp8u lowerBound,
                                  Ipp8u upperBound)
{
    if (const IppStatus status = CheckArguments(size, src, counts); status != ippStsNoErr)
        return status;
    if (lowerBound > upperBound)
        return ippStsRangeErr;
    // A region may hold more pixels than an int counts.
    int64_t count = 0;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* row = Row(src, srcStep, y);
        for (int x = 0; x < size.width; ++x)
            count += row[x] >= lowerBound && row[x] <= upperBound;
    }
    *counts = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
    return ippStsNoErr;
}
