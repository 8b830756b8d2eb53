#pragma once

#include "Platform/Clock/Clock.h"

#include <cstdint>

namespace NmCommon
{
// Elapsed time on the monotonic clock, from construction. A value; each user owns one.
class CmStopWatch
{
public:
    CmStopWatch()
        : m_start(NmPlatform::CmClock::MonotonicNanoseconds())
    {
    }

    // Whole milliseconds since construction, truncated.
    int64_t GetElapsedMilliseconds() const
    {
        const int64_t elapsed = NmPlatform::CmClock::MonotonicNanoseconds() - m_start;
        return static_cast<int64_t>(static_cast<double>(elapsed) / 1e9 * 1000.0);
    }

private:
    int64_t m_start;
};
} // namespace NmCommon
