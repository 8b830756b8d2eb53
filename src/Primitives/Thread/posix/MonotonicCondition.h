#pragma once

#include <pthread.h>

namespace NmThread
{
// Initialises `condition` to time its waits on CLOCK_MONOTONIC, the clock deadlines give their
// wake-ups on, so a step of the wall time neither shortens nor stretches a wait; 0 or the error
// number.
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
