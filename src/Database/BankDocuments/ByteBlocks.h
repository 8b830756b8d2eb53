#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace NmDatabase
{
// Sixteen bytes compared at once; the compiler's vector type gives each target its own
// instructions. A comparison marks the lanes it holds for with all ones.
using bytes16_t = uint8_t __attribute__((vector_size(16)));
using marks16_t = decltype(bytes16_t{} == 0);

// Where the first marked lane of eight is, marked lanes being all ones.
inline size_t FirstMarked(uint64_t lanes)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(lanes)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(lanes)) / 8;
}

// Where the first marked lane of a comparison's sixteen is; sixteen when none is.
inline size_t FirstMarked(marks16_t marks)
{
    uint64_t lanes[2];
    static_assert(sizeof(lanes) == sizeof(marks));
    std::memcpy(lanes, &marks, sizeof(lanes));
    if (lanes[0] != 0)
        return FirstMarked(lanes[0]);
    if (lanes[1] != 0)
        return 8 + FirstMarked(lanes[1]);
    return sizeof(marks);
}
} // namespace NmDatabase
