#pragma once

#include <cstdint>

namespace NmTimeStamp
{
// The two clocks the current time is read from. The performance counter is CLOCK_MONOTONIC in
// ticks of 100 ns, so its frequency is fixed and no reading is ever multiplied into overflow.
// The system time is CLOCK_REALTIME cut to whole milliseconds, the resolution of the broken-down
// time it stands for. A false result has set the last system error.
class CmClockOS
{
public:
    static constexpr int64_t PerformanceFrequency = 10'000'000;

    static bool QueryPerformanceFrequency(int64_t& frequency);
    static bool QueryPerformanceCounter(int64_t& counter);
    // Ticks since 1601-01-01 00:00 UTC.
    static bool GetSystemTimeAsFileTime(uint64_t& ticks);
};
} // namespace NmTimeStamp
