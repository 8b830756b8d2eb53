#pragma once

#include "Platform/Ipp/IppTypes.h"

#include <cstdint>

// Rows of a reduction of four-byte pixels by whole numbers on both axes: destination pixel x of
// a row is the mean of the kx x rowCount source pixels at columns kx * x to kx * x + kx - 1 of
// `rows`, rounded half up, as super-sampling defines it. Exposed so that tests check every form
// on any machine that has it.
namespace NmPlatform::NmIppDetail
{
// round(sum / area), half up, as _mm256_mulhrs_epi16 of the sum and ceil(2^15 / area), that is
// floor(sum * multiplier / 2^15 + 1/2). The product exceeds sum / area by
// sum * (multiplier * area - 2^15) / (area * 2^15); below a half a quotient of sums lies at least
// 1 / (2 * area) from it, so the rounding is exact when 255 * area * (multiplier * area - 2^15)
// stays below 2^14 (`exact`), as for areas that are powers of two up to 128 and 9 (3 x 3).
struct SmBoxDivision
{
    explicit SmBoxDivision(uint32_t area);
    uint32_t area;
    int16_t multiplier; // 0 where the area is outside 2 to 128
    bool exact;
};

// Destination pixels `from` to `width` - 1, in plain integers.
void BoxRowGeneric(const Ipp8u* const* rows, int rowCount, int kx, const SmBoxDivision& division, Ipp8u* d, int from,
                   int width);

// A leading part of the row, a multiple of eight pixels, for kx of 2, 3 or 4 and an exact
// division; returns the pixels done, 0 on processors without AVX2. Reads stay
// within the kx * width source pixels of each row.
int BoxRowAvx2(const Ipp8u* const* rows, int rowCount, int kx, const SmBoxDivision& division, Ipp8u* d, int width);
} // namespace NmPlatform::NmIppDetail
