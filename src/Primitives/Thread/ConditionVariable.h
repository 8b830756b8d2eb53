#pragma once

#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/posix/ConditionVariableOS.h"

#include "Primitives/TimeStamp/TimeSpan.h"

namespace NmThread
{
// A condition variable used together with a CmMutex that the waiter holds (once). Wakes may be
// spurious: callers test their own predicate in a loop. A signal with no waiter is lost, not
// kept. Safe from any number of threads; failures throw CmConditionVariableError.
class CmConditionVariable : public CmConditionVariableOS
{
public:
    CmConditionVariable();

    // Releases `mutex`, sleeps until woken and returns holding it again.
    void Wait(CmMutex& mutex);
    // As Wait, with a limit on the sleep: false when it ran out, true when woken; the mutex is
    // held again either way. Spans are taken as for CmCondition::Wait.
    bool Wait(CmMutex& mutex, const NmTimeStamp::CmTimeSpan& span);
    // Wakes one waiter, if there is one.
    void Signal();
    // Wakes every current waiter.
    void Broadcast();
};
} // namespace NmThread
