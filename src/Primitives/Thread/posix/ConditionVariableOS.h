#pragma once

#include "Primitives/Thread/posix/MutexOS.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace NmThread
{
// The operating-system half of a condition variable: a pthread condition variable on the
// monotonic clock, used with the pthread mutex of a CmMutexOS. A signal with no waiter is not
// kept for a later one. Calls return 0 or the error number of the failing call.
class CmConditionVariableOS
{
public:
    CmConditionVariableOS(const CmConditionVariableOS&) = delete;
    CmConditionVariableOS& operator=(const CmConditionVariableOS&) = delete;
    virtual ~CmConditionVariableOS();

protected:
    CmConditionVariableOS() = default;

    int CreateOS();
    // Releases the caller's hold of `mutex` and sleeps until woken or `milliseconds`
    // (InfiniteWait: no limit) have passed; holds the mutex again on return. `woken` is false
    // when the limit ran out.
    int WaitOS(CmMutexOS& mutex, uint32_t milliseconds, bool& woken);
    int SignalOS();
    int BroadcastOS();

private:
    // Takes one of the wake-ups that signals left for paused waiters; false when there is none.
    bool TakeWakeUp();

    pthread_cond_t m_condition;
    bool m_created = false;
    // Waiters on a simulated clock, which wait in short pauses, and the wake-ups that signals
    // and broadcasts left for them (never more than there are such waiters).
    std::atomic<uint32_t> m_pausedWaiters{0};
    std::atomic<uint32_t> m_wakeUps{0};
};
} // namespace NmThread
