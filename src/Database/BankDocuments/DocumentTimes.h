#pragma once

#include "Database/Records/ColumnCacheInformation.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <limits>

namespace NmDatabase::XML
{
// Column times are milliseconds since 1970 in memory (-1 none) and time stamp ticks (100 ns since
// 1601) in the bank documents, with all bits set for none. A tick count at or above 2^63-1 also
// reads as none: the number readers saturate there, so it is what a written "none" reads back as.
// Inline, as a column's four times are written for every table of a cache file.
inline uint64_t TicksFromMilliseconds(int64_t milliseconds)
{
    if (milliseconds == SmColumnCacheInformation::NoTime)
        return std::numeric_limits<uint64_t>::max();
    // Wraps as the time stamp's arithmetic does; only times the column store made arrive here.
    return (static_cast<uint64_t>(milliseconds) + NmTimeStamp::CmTimeStamp::MillisecondsFrom1601To1970) * 10'000;
}

int64_t MillisecondsFromTicks(uint64_t ticks);
} // namespace NmDatabase::XML
