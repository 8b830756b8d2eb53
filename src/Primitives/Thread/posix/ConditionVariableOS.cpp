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
    else
    {
        // On a simulated clock the real wait is only a pause before looking at the clock again;
        // a wake-up before the deadline, signalled or spurious, counts as woken as ever.
        for (;;)
        {
            const timespec until = deadline.NextWakeUp();
            result = pthread_cond_timedwait(&m_condition, mutex.NativeOS(), &until);
            if (result != ETIMEDOUT || deadline.HasPassed())
                break;
        }
        woken = result != ETIMEDOUT;
    }
    // Also when the mutex came back from a thread that ended holding it, it is held again.
    return mutex.AfterConditionWaitOS(result, holds);
}

int CmConditionVariableOS::SignalOS()
{
    return pthread_cond_signal(&m_condition);
}

int CmConditionVariableOS::BroadcastOS()
{
    return pthread_cond_broadcast(&m_condition);
}
} // namespace NmThread
