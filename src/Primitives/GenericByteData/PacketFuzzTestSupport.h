#pragma once

#include <cstdint>
#include <cstdlib>

namespace NmGenericByteDataFuzz
{
// A pointer range that must lie inside the fuzz input; anything else is a read past the buffer.
inline void RequireInside(const uint8_t* begin, uint64_t size, const uint8_t* data, uint64_t dataSize)
{
    if (begin == nullptr)
        return;
    if (begin < data || size > dataSize || static_cast<uint64_t>(begin - data) > dataSize - size)
        std::abort();
}
} // namespace NmGenericByteDataFuzz
