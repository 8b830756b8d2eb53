#include "Database/BankDocuments/DocumentTimes.h"

#include "Database/Records/ColumnCacheInformation.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <limits>

namespace NmDatabase::XML
{
uint64_t TicksFromMilliseconds(int64_t milliseconds)
{
    if (milliseconds == SmColumnCacheInformation::NoTime)
        return std::numeric_limits<uint64_t>::max();
    // Wraps as the time stamp's arithmetic does; only times the column store made arrive here.
    return (static_cast<uint64_t>(milliseconds) + NmTimeStamp::CmTimeStamp::MillisecondsFrom1601To1970) * 10'000;
}

int64_t MillisecondsFromTicks(uint64_t ticks)
{
    if (ticks >= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return SmColumnCacheInformation::NoTime;
    return NmTimeStamp::CmTimeStamp::FromTicks(ticks).GetMilliseconds();
}
} // namespace NmDatabase::XML
