#pragma once

#include <cstdint>
#include <ctime>

namespace NmThread
{
// The CLOCK_MONOTONIC time `milliseconds` from now, for pthread waits on monotonic conditions;
// a clock step of the wall time neither shortens nor stretches such a wait.
inline timespec MonotonicDeadline(uint32_t milliseconds)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += static_cast<time_t>(milliseconds / 1000);
    now.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    if (now.tv_nsec >= 1000000000)
    {
        now.tv_nsec -= 1000000000;
        ++now.tv_sec;
    }
    return now;
}
} // namespace NmThread
