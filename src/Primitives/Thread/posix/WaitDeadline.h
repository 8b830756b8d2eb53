#pragma once

#include <pthread.h>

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

// Initialises `condition` to time its waits on CLOCK_MONOTONIC; 0 or the error number.
inline int InitMonotonicCondition(pthread_cond_t& condition)
{
    pthread_condattr_t attributes;
    int result = pthread_condattr_init(&attributes);
    if (result != 0)
        return result;
    result = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    if (result == 0)
        result = pthread_cond_init(&condition, &attributes);
    pthread_condattr_destroy(&attributes);
    return result;
}
} // namespace NmThread
