#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>

namespace NmThread
{
// A wait of this many milliseconds or more has no limit.
constexpr uint32_t InfiniteWait = 0xFFFFFFFF;

constexpr bool IsNegativeWait(const NmTimeStamp::CmTimeSpan& span)
{
    return span < NmTimeStamp::CmTimeSpan();
}

// A non-negative span as a wait: whole milliseconds, truncated toward zero, so a span below one
// millisecond only tests; InfiniteWait from 0xFFFFFFFF ms on.
constexpr uint32_t WaitMilliseconds(const NmTimeStamp::CmTimeSpan& span)
{
    const int64_t milliseconds = span.GetMilliseconds();
    return milliseconds >= static_cast<int64_t>(InfiniteWait) ? InfiniteWait : static_cast<uint32_t>(milliseconds);
}

// The message of the integrity error for a negative span given to a wait.
inline constexpr const char* NegativeWaitMessage = "Invalid (negative) time span for waiting on condition";
} // namespace NmThread
