#include "Primitives/Thread/posix/ConditionVariableOS.h"

#include "Primitives/Thread/WaitTime.h"
#include "Primitives/Thread/posix/MonotonicCondition.h"
#include "Platform/Clock/Clock.h"

#include <cerrno>

namespace NmThread
{
CmConditionVariableOS::~CmConditionVariableOS()
{
    if (m_created)
        pthread_cond_destroy(&m_condition);
}

int CmConditionVariableOS::CreateOS()
{
    const int result = InitMonotonicCondition(m_condition);
    m_created = result == 0;
    return result;
}

int CmConditionVariableOS::WaitOS(CmMutexOS& mutex, uint32_t milliseconds, bool& woken)
{
    const uint32_t holds = mutex.BeforeConditionWaitOS();
    int result;
    const NmPlatform::CmClockDeadline deadline(milliseconds);
    if (!deadline.IsLimited())
    {
        result = pthread_cond_wait(&m_condition, mutex.NativeOS());
        woken = true;
    }
    else if (!deadline.IsSimulated())
    {
        const timespec until = deadline.NextWakeUp();
        do
            result = pthread_cond_timedwait(&m_condition, mutex.NativeOS(), &until);
        while (result == ETIMEDOUT && !deadline.HasPassed());
        woken = result != ETIMEDOUT;
    }
    else
    {
        // On a simulated clock the real wait is only a pause before looking at the clock again;
        // a wake-up before the deadline, signalled or spurious, counts as woken as ever. A pause
        // that ends as a signal comes may take the signal with it and still report its time-out
        // (the pthread wait is allowed to), so each signal also leaves a wake-up for one paused
        // waiter, which takes it at the end of its pause if the signal did not wake it.
        m_pausedWaiters.fetch_add(1);
        for (;;)
        {
            const timespec until = deadline.NextWakeUp();
            result = pthread_cond_timedwait(&m_condition, mutex.NativeOS(), &until);
            if (TakeWakeUp())
                result = 0;
            if (result != ETIMEDOUT || deadline.HasPassed())
                break;
        }
        m_pausedWaiters.fetch_sub(1);
        // A wake-up no waiter is left to take is not kept for later ones.
        uint32_t wakeUps = m_wakeUps.load();
        while (wakeUps > m_pausedWaiters.load() && !m_wakeUps.compare_exchange_weak(wakeUps, m_pausedWaiters.load()))
        {
        }
        woken = result != ETIMEDOUT;
    }
    // Also when the mutex came back from a thread that ended holding it, it is held again.
    return mutex.AfterConditionWaitOS(result, holds);
}

bool CmConditionVariableOS::TakeWakeUp()
{
    uint32_t wakeUps = m_wakeUps.load();
    while (wakeUps > 0 && !m_wakeUps.compare_exchange_weak(wakeUps, wakeUps - 1))
    {
    }
    return wakeUps > 0;
}

int CmConditionVariableOS::SignalOS()
{
    uint32_t wakeUps = m_wakeUps.load();
    while (wakeUps < m_pausedWaiters.load() && !m_wakeUps.compare_exchange_weak(wakeUps, wakeUps + 1))
    {
    }
    return pthread_cond_signal(&m_condition);
}

int CmConditionVariableOS::BroadcastOS()
{
    m_wakeUps.store(m_pausedWaiters.load());
    return pthread_cond_broadcast(&m_condition);
}
} // namespace NmThread
