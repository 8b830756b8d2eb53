/*
 * Prepares the rounded division by a box's area as a 16-bit multiplication and averages boxes in
 * plain integers, from any starting pixel on.
 */
#include "Platform/Ipp/IppBoxRows.h"

namespace NmPlatform::NmIppDetail
{
SmBoxDivision::SmBoxDivision(uint32_t area_)
    : area(area_)
    , multiplier(0)
    , exact(false)
{
    // Sums up to 255 * 128 stay within the signed 16 bits of the product's operands.
    if (area < 2 || area > 128)
        return;
    const uint32_t m = ((uint32_t{1} << 15) + area - 1) / area;
    multiplier = static_cast<int16_t>(m);
    // Area 9 gives 3641 and 255 * 9 * 1 = 2295, exact; area 13 gives 2521 and 255 * 13 * 5 =
    // 16575, not below 16384.
    exact = 255 * area * (m * area - (uint32_t{1} << 15)) < (uint32_t{1} << 14);
}

void BoxRowGeneric(const Ipp8u* const* rows, int rowCount, int kx, const SmBoxDivision& division, Ipp8u* d, int from,
                   int width)
{
    // Rounds halves up: sum 5 over area 2 gives (5 + 1) / 2 = 3.
    const uint32_t half = division.area / 2;
    for (int x = from; x < width; ++x)
        for (int c = 0; c < 4; ++c)
        {
            uint32_t sum = 0;
            for (int r = 0; r < rowCount; ++r)
                for (int t = 0; t < kx; ++t)
                    sum += rows[r][(x * kx + t) * 4 + c];
            d[x * 4 + c] = static_cast<Ipp8u>((sum + half) / division.area);
        }
}
} // namespace NmPlatform::NmIppDetail
