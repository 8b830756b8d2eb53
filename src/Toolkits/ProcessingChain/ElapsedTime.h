#pragma once

#include "Platform/Clock/Clock.h"

#include <cstdint>

// The readings of the clock that the live elements count their time-outs and lags with.
namespace NmToolkit::NmElapsedTime
{
// A start for MillisecondsSince: the monotonic clock in nanoseconds.
inline int64_t Start()
{
    return NmPlatform::CmClock::MonotonicNanoseconds();
}

// Whole milliseconds since `start`.
inline int64_t MillisecondsSince(int64_t start)
{
    return (NmPlatform::CmClock::MonotonicNanoseconds() - start) / 1'000'000;
}

// The wall clock in milliseconds since 1970, the scale of item times.
inline int64_t WallMilliseconds()
{
    return NmPlatform::CmClock::RealTimeNanoseconds() / 1'000'000;
}
} // namespace NmToolkit::NmElapsedTime
