/*
 * Turns document ticks back into column times, catching the none range before the time stamp
 * arithmetic sees it.
 */
#include "Database/BankDocuments/DocumentTimes.h"

namespace NmDatabase::XML
{
int64_t MillisecondsFromTicks(uint64_t ticks)
{
    if (ticks >= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return SmColumnCacheInformation::NoTime;
    return NmTimeStamp::CmTimeStamp::FromTicks(ticks).GetMilliseconds();
}
} // namespace NmDatabase::XML
