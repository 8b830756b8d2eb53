/*
 * Turns the result codes of the system layer into exceptions: each method makes one call to the
 * base class, and a result other than 0 is thrown as CmConditionVariableError with that result and
 * the place of failure. Both forms of Wait go through WaitOS and differ in the limit they pass.
 */
#include "Primitives/Thread/ConditionVariable.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Thread/WaitTime.h"

namespace NmThread
{
CmConditionVariable::CmConditionVariable()
{
    if (const int result = CreateOS(); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error initializing condition variable!", 0);
}

void CmConditionVariable::Wait(CmMutex& mutex)
{
    // The outcome is dropped: with no limit to run out, the caller learns what it needs by testing
    // its predicate.
    bool woken = false;
    if (const int result = WaitOS(mutex, InfiniteWait, woken); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error waiting for condition variable!", 2);
}

bool CmConditionVariable::Wait(CmMutex& mutex, const NmTimeStamp::CmTimeSpan& span)
{
    if (IsNegativeWait(span))
        throw CmConditionVariableError(QM_LOCATION, "Error waiting for condition variable!", 2,
                                       NmError::CmIntegrityError(QM_LOCATION, NegativeWaitMessage, 2));
    bool woken = false;
    // Running out is not a failure: the result is 0 then, and `woken` stays false.
    if (const int result = WaitOS(mutex, WaitMilliseconds(span), woken); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error waiting for condition variable!", 2);
    return woken;
}

void CmConditionVariable::Signal()
{
    if (const int result = SignalOS(); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error signaling condition variable!", 3);
}

void CmConditionVariable::Broadcast()
{
    if (const int result = BroadcastOS(); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error broadcasting condition variable!", 4);
}
} // namespace NmThread
