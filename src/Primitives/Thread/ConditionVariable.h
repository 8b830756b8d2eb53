#pragma once

#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/posix/ConditionVariableOS.h"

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
    // Wakes one waiter, if there is one.
    void Signal();
    // Wakes every current waiter.
    void Broadcast();
};
} // namespace NmThread
