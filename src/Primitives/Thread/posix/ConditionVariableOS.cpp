#include "Primitives/Thread/posix/ConditionVariableOS.h"

#include "Primitives/Thread/WaitTime.h"
#include "Primitives/Thread/posix/WaitDeadline.h"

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
    pthread_condattr_t attributes;
    int result = pthread_condattr_init(&attributes);
    if (result != 0)
        return result;
    result = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    if (result == 0)
        result = pthread_cond_init(&m_condition, &attributes);
    pthread_condattr_destroy(&attributes);
    m_created = result == 0;
    return result;
}

int CmConditionVariableOS::WaitOS(CmMutexOS& mutex, uint32_t milliseconds, bool& woken)
{
    const uint32_t holds = mutex.BeforeConditionWaitOS();
    int result;
    if (milliseconds == InfiniteWait)
        result = pthread_cond_wait(&m_condition, mutex.NativeOS());
    else
    {
        const timespec deadline = MonotonicDeadline(milliseconds);
        result = pthread_cond_timedwait(&m_condition, mutex.NativeOS(), &deadline);
    }
    woken = result != ETIMEDOUT;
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
