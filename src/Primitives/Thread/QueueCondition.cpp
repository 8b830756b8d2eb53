#include "Primitives/Thread/QueueCondition.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Thread/WaitTime.h"

#include <chrono>

namespace NmThread
{
bool CmQueueCondition::Wait(std::unique_lock<std::mutex>& lock, const NmTimeStamp::CmTimeSpan& span)
{
    if (IsNegativeWait(span))
        throw CmConditionVariableError(QM_LOCATION, "Error waiting for condition variable!", 2,
                                       NmError::CmIntegrityError(QM_LOCATION, NegativeWaitMessage, 2));
    const NmPlatform::CmClockDeadline deadline(WaitMilliseconds(span));
    if (!deadline.IsLimited())
    {
        m_condition.wait(lock);
        return true;
    }
    // On a simulated clock the real wait is only a pause before looking at the clock again.
    // The steady clock counts CLOCK_MONOTONIC, the clock of the deadline's wake-ups.
    for (;;)
    {
        const timespec until = deadline.NextWakeUp();
        const std::chrono::steady_clock::time_point wakeUp(std::chrono::seconds(until.tv_sec) +
                                                           std::chrono::nanoseconds(until.tv_nsec));
        if (m_condition.wait_until(lock, wakeUp) == std::cv_status::no_timeout)
            return true;
        if (deadline.HasPassed())
            return false;
    }
}
} // namespace NmThread
