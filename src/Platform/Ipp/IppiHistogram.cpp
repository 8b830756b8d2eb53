/*
 * Counts the pixels of a one-channel region into evenly spaced bins. It first writes the levels,
 * then maps the 256 possible byte values to bins, counts the pixels by value and finally adds
 * those counts into the bins, so the pixel loop needs no search.
 */
#include "Platform/Ipp/IppiHistogram.h"

#include "Platform/Ipp/IppRows.h"

#include <cstdint>

using namespace NmPlatform::NmIppDetail;

IppStatus ippiHistogramEven_8u_C1R(const Ipp8u* src, int srcStep, IppiSize size, Ipp32s* hist, Ipp32s* levels,
                                   int nLevels, Ipp32s lowerLevel, Ipp32s upperLevel)
{
    if (const IppStatus status = CheckArguments(size, src, hist, levels); status != ippStsNoErr)
        return status;
    if (nLevels < 2)
        return ippStsHistoNofLevelsErr;
    if (lowerLevel > upperLevel)
        return ippStsRangeErr;
    // Widened to 64 bits because the difference of two 32-bit bounds, and its product with k, can
    // exceed 32 bits.
    const int64_t span = static_cast<int64_t>(upperLevel) - lowerLevel;
    for (int k = 0; k < nLevels; ++k)
        levels[k] = static_cast<Ipp32s>(lowerLevel + span * k / (nLevels - 1));

    // Each pixel value falls into one bin or none; the bins follow from a table of 256 entries.
    int binOf[256];
    int bin = 0;
    for (int value = 0; value < 256; ++value)
    {
        // Levels never decrease, so bin only moves forward, stepping over empty bins. With levels
        // 0, 3, 6, 10, value 3 lands in bin 1 and value 10 in none.
        while (bin < nLevels - 1 && levels[bin + 1] <= value)
            ++bin;
        binOf[value] = value >= levels[0] && bin < nLevels - 1 ? bin : -1;
    }
    uint32_t counts[256] = {};
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        for (int x = 0; x < size.width; ++x)
            ++counts[s[x]];
    }
    for (int k = 0; k < nLevels - 1; ++k)
        hist[k] = 0;
    for (int value = 0; value < 256; ++value)
        if (binOf[value] >= 0)
            hist[binOf[value]] = static_cast<Ipp32s>(static_cast<uint32_t>(hist[binOf[value]]) + counts[value]);
    return ippStsNoErr;
}
