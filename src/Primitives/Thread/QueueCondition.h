#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"

#include <condition_variable>
#include <mutex>

namespace NmThread
{
// The condition variable of the thread pool's and the thread queue's own lock, a plain
// std::mutex: nothing that can end a thread runs while such a queue holds its lock, so it needs
// neither the recursion nor the abandonment handling of CmMutex. Timed waits keep the time of
// Platform/Clock, so that a simulated clock ends them. Wakes may be spurious.
class CmQueueCondition
{
public:
    void Wait(std::unique_lock<std::mutex>& lock) { m_condition.wait(lock); }
    // As Wait, with a limit on the sleep taken as CmConditionVariable::Wait takes it: false when
    // it ran out, true when woken. A negative span throws CmConditionVariableError.
    bool Wait(std::unique_lock<std::mutex>& lock, const NmTimeStamp::CmTimeSpan& span);
    void Signal() noexcept { m_condition.notify_one(); }
    void Broadcast() noexcept { m_condition.notify_all(); }

private:
    std::condition_variable m_condition;
};
} // namespace NmThread
