/*
 * Copies the even rows of a frame as they are and passes each odd row through FilterRow with its
 * neighbours, read from the source.
 */
#include "Platform/Ipp/IppiDeinterlace.h"

#include "Platform/Ipp/IppRows.h"
#include "Platform/Ipp/IppSeamState.h"

#include <cstring>

using namespace NmPlatform::NmIppDetail;

namespace
{
// Branch-free, so the loop over a row vectorises.
void FilterRow(const Ipp8u* above, const Ipp8u* row, const Ipp8u* below, Ipp8u* out, int width, int threshold)
{
    for (int x = 0; x < width; ++x)
    {
        // Adding 1 before the shift rounds halves up: 10 and 13 give 24 >> 1 = 12.
        const int mean = (above[x] + below[x] + 1) >> 1;
        const int difference = row[x] > mean ? row[x] - mean : mean - row[x];
        out[x] = static_cast<Ipp8u>(difference <= threshold ? row[x] : mean);
    }
}
} // namespace

IppStatus ippiDeinterlaceFilterCAVT_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, Ipp16u threshold,
                                           IppiSize roiSize)
{
    if (const IppStatus status = CheckArguments(roiSize, src, dst); status != ippStsNoErr)
        return status;
    // Comes after the argument check, so a refused call does not use up an injected status, and
    // before the first write.
    if (const IppStatus injected = TakeInjectedDeinterlaceStatus(); injected != ippStsNoErr)
        return injected;
    const size_t width = static_cast<size_t>(roiSize.width);
    for (int y = 0; y < roiSize.height; y += 2)
        std::memcpy(Row(dst, dstStep, y), Row(src, srcStep, y), width);
    for (int y = 1; y < roiSize.height; y += 2)
    {
        const Ipp8u* above = Row(src, srcStep, y - 1);
        // The last row of an even height has no row below; passing above twice makes the mean
        // equal to it.
        const Ipp8u* below = y + 1 < roiSize.height ? Row(src, srcStep, y + 1) : above;
        FilterRow(above, Row(src, srcStep, y), below, Row(dst, dstStep, y), roiSize.width, threshold);
    }
    return ippStsNoErr;
}
