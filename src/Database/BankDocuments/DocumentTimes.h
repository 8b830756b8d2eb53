#pragma once

#include <cstdint>

namespace NmDatabase::XML
{
// Column times are milliseconds since 1970 in memory (-1 none) and time stamp ticks (100 ns since
// 1601) in the bank documents, with all bits set for none. A tick count at or above 2^63-1 also
// reads as none: the number readers saturate there, so it is what a written "none" reads back as.
uint64_t TicksFromMilliseconds(int64_t milliseconds);
int64_t MillisecondsFromTicks(uint64_t ticks);
} // namespace NmDatabase::XML
