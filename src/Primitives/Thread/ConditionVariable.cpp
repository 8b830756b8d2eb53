#include "Primitives/Thread/ConditionVariable.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Thread/posix/WaitDeadline.h"

namespace NmThread
{
CmConditionVariable::CmConditionVariable()
{
    if (const int result = CreateOS(); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error initializing condition variable!", 0);
}

void CmConditionVariable::Wait(CmMutex& mutex)
{
    bool woken = false;
    if (const int result = WaitOS(mutex, InfiniteWait, woken); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error waiting for condition variable!", 2);
}

void CmConditionVariable::Signal()
{
    if (const int result = SignalOS(); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error signaling condition variable!", 3);
}

void CmConditionVariable::Broadcast()
{
    if (const int result = BroadcastOS(); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error broadcasting condition variable!",
                                                     4);
}
} // namespace NmThread
