#pragma once

#include <cstdint>

namespace NmTimeStamp
{
// The refinement of the coarse system time by the performance counter, shared by every caller
// of the current time. Not locked itself: the process-wide instance is used under the clock lock,
// and tests drive their own instances with chosen readings.
class CmClockState
{
public:
    explicit CmClockState(int64_t frequency)
        : m_frequency(frequency)
    {
    }

    int64_t GetFrequency() const { return m_frequency; }

    // The current time from a system time (ticks since 1601) and a counter reading. Advances with
    // the counter between the system clock's coarse steps, and never goes back by 100 ms or less.
    uint64_t Refine(uint64_t systemTicks, int64_t counter);

private:
    int64_t m_frequency;
    int64_t m_lastCounter = 0;
    uint64_t m_lastResult = 0;
};
} // namespace NmTimeStamp
