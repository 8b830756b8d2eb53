#include "Database/Protocol/WireTime.h"

namespace NmDatabase
{
uint64_t TimeStampToWire(const NmTimeStamp::CmTimeStamp& stamp)
{
    return stamp.GetTicks() / 10'000 - NmTimeStamp::CmTimeStamp::MillisecondsFrom1601To1970;
}

NmTimeStamp::CmTimeStamp TimeStampFromWire(uint64_t milliseconds)
{
    return NmTimeStamp::CmTimeStamp(static_cast<int64_t>(milliseconds));
}

uint64_t TimeSpanToWire(const NmTimeStamp::CmTimeSpan& span)
{
    return static_cast<uint64_t>(span.GetTicks() / 10'000);
}

NmTimeStamp::CmTimeSpan TimeSpanFromWire(uint64_t milliseconds)
{
    return NmTimeStamp::CmTimeSpan::FromTicks(static_cast<int64_t>(milliseconds * 10'000));
}
} // namespace NmDatabase
