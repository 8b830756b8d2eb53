/*
 * Puts a throwing interface over the platform's condition calls, which report failure as a nonzero
 * result. Each method makes one OS call and turns such a result into a CmConditionVariableError
 * with a code for the operation. The state queries and waits all go through WaitOS and differ only
 * in the time they allow.
 */
#include "Primitives/Thread/Condition.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Thread/WaitTime.h"

namespace NmThread
{
CmCondition::CmCondition(bool initiallySet, bool autoReset)
{
    // A throw from here means the destructor does not run, as the object was never complete.
    if (const int result = CreateOS(initiallySet, autoReset); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error initializing anonymous condition!", 5,
                                                     "Creating event handle failed!");
}

void CmCondition::Set()
{
    if (const int result = SetOS(); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error setting condition!", 7,
                                                     "Error setting event!");
}

void CmCondition::Reset()
{
    if (const int result = ResetOS(); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error resetting condition!", 8,
                                                     "Error resetting event!");
}

bool CmCondition::IsSet()
{
    bool signalled = false;
    // Waiting for zero milliseconds asks for the state without blocking. An unset condition is a
    // normal false, not an error.
    if (const int result = WaitOS(0, signalled); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error getting state of condition!", 10,
                                                     "Error waiting (0) for event!");
    return signalled;
}

void CmCondition::Wait()
{
    bool signalled = false;
    // The flag is not passed on, because a wait without limit has no time-out to report.
    if (const int result = WaitOS(InfiniteWait, signalled); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error waiting for condition!", 9,
                                                     "Error waiting for event!");
}

bool CmCondition::Wait(const NmTimeStamp::CmTimeSpan& span)
{
    // A negative span is refused before the system is asked. It carries the same code 9 as a
    // failed wait, and the inner integrity error tells the two apart.
    if (IsNegativeWait(span))
        throw CmConditionVariableError(QM_LOCATION, "Error waiting for condition!", 9,
                                       NmError::CmIntegrityError(QM_LOCATION, NegativeWaitMessage, 2));
    bool signalled = false;
    if (const int result = WaitOS(WaitMilliseconds(span), signalled); result != 0)
        ThrowSystemFailure<CmConditionVariableError>(result, QM_LOCATION, "Error waiting for condition!", 9,
                                                     "Error waiting for event!");
    // False means that the time ran out before the condition was set.
    return signalled;
}
} // namespace NmThread
