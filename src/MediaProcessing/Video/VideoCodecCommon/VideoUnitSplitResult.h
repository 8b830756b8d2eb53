#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// Where a unit search found a unit: its bytes are buffer[offset, offset + length), start code
// included.
struct SmVideoUnitSplitResult
{
    // A further start code follows the unit in the buffer.
    bool more = false;
    // The unit's first start-code byte, from the start of the buffer.
    uint64_t offset = 0;
    // Up to the first byte of the next start code, or to the end of the buffer; 0 when no start
    // code was found.
    uint64_t length = 0;
};
} // namespace NmMediaProcessing
