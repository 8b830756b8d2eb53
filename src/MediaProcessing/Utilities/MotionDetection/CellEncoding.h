#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace NmMediaProcessing
{
// The bytes per cell entry (1, 2 or 4) that hold the most pixels one cell of a width x height
// image can have in columns x rows cells; 1 for zero cells, which the grids refuse themselves.
inline uint32_t CellEncoding(uint64_t width, uint64_t height, uint64_t columns, uint64_t rows)
{
    if (columns == 0 || rows == 0)
        return 1;
    const uint64_t cellWidth = width / columns + (width % columns != 0);
    const uint64_t cellHeight = height / rows + (height % rows != 0);
    uint64_t most = 0;
    if (__builtin_mul_overflow(cellWidth, cellHeight, &most))
        most = std::numeric_limits<uint64_t>::max();
    return most < 256 ? 1 : most < 65536 ? 2 : 4;
}

// A configured count of columns or rows as the grids take it: counts beyond 32 bits make a grid
// that its own size checks refuse.
inline uint32_t NarrowCellCount(uint64_t count)
{
    return static_cast<uint32_t>(std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max()));
}
} // namespace NmMediaProcessing
