/*
 * Builds an event from a flag, a mutex and a condition variable. Setting and resetting change
 * m_set under the mutex, and a waiter sleeps until it sees the flag set or its deadline has
 * passed. The flag, not the wake-up, decides the outcome, so spurious wake-ups do no harm.
 */
#include "Primitives/Thread/posix/ConditionOS.h"

#include "Primitives/Thread/WaitTime.h"
#include "Primitives/Thread/posix/MonotonicCondition.h"
#include "Platform/Clock/Clock.h"

#include <cerrno>

namespace NmThread
{
// WaitOS hands its milliseconds to the deadline unconverted, so both must use the same value for
// no limit.
static_assert(InfiniteWait == NmPlatform::CmClockDeadline::NoLimit, "one value means no limit");

CmConditionOS::~CmConditionOS()
{
    if (!m_created)
        return;
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

int CmConditionOS::CreateOS(bool initiallySet, bool autoReset)
{
    int result = InitMonotonicCondition(m_condition);
    if (result != 0)
        return result;
    result = pthread_mutex_init(&m_mutex, nullptr);
    if (result != 0)
    {
        // m_created is still false, so the destructor would not release the condition.
        pthread_cond_destroy(&m_condition);
        return result;
    }
    m_autoReset = autoReset;
    m_set = initiallySet;
    m_created = true;
    return 0;
}

int CmConditionOS::SetOS()
{
    int result = pthread_mutex_lock(&m_mutex);
    if (result != 0)
        return result;
    m_set = true;
    // An automatic-reset event releases one waiter; a manual one every waiter.
    result = m_autoReset ? pthread_cond_signal(&m_condition) : pthread_cond_broadcast(&m_condition);
    pthread_mutex_unlock(&m_mutex);
    return result;
}

int CmConditionOS::ResetOS()
{
    const int result = pthread_mutex_lock(&m_mutex);
    if (result != 0)
        return result;
    m_set = false;
    pthread_mutex_unlock(&m_mutex);
    return 0;
}

int CmConditionOS::WaitOS(uint32_t milliseconds, bool& signalled)
{
    int result = pthread_mutex_lock(&m_mutex);
    if (result != 0)
        return result;
    // Fixed once before the loop, so repeated wake-ups do not lengthen the wait.
    const NmPlatform::CmClockDeadline deadline(milliseconds);
    while (!m_set && milliseconds != 0)
    {
        if (deadline.IsLimited())
        {
            const timespec until = deadline.NextWakeUp();
            result = pthread_cond_timedwait(&m_condition, &m_mutex, &until);
            if (result == ETIMEDOUT)
            {
                result = 0;
                // NextWakeUp may come before the real deadline, so a time-out ends the wait only
                // once the deadline has passed.
                if (deadline.HasPassed())
                    break;
            }
        }
        else
            result = pthread_cond_wait(&m_condition, &m_mutex);
        if (result != 0)
            break;
    }
    // Read from the flag even after a time-out, so a signal that arrives at the last moment still
    // counts.
    signalled = m_set;
    if (m_set && m_autoReset)
        m_set = false;
    pthread_mutex_unlock(&m_mutex);
    return result;
}
} // namespace NmThread
