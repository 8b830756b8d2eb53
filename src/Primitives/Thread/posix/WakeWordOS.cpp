#include "Primitives/Thread/posix/WakeWordOS.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Thread/posix/FutexOS.h"

#include <climits>
#include <ctime>

namespace NmThread
{
bool CmWakeWordOS::WaitOS(uint32_t seen, uint32_t milliseconds)
{
    const NmPlatform::CmClockDeadline deadline(milliseconds);
    while (m_word.load() == seen)
    {
        if (deadline.IsLimited() && deadline.HasPassed())
            return false;
        // An absolute time of CLOCK_MONOTONIC, which deadlines give their wake-ups on. The word
        // changed, a signal or the pause of a simulated clock: the loop looks again.
        timespec until{};
        if (deadline.IsLimited())
            until = deadline.NextWakeUp();
        FutexWaitOS(m_word, seen, deadline.IsLimited() ? &until : nullptr);
    }
    return true;
}

void CmWakeWordOS::WakeOS(bool everyone)
{
    m_word.fetch_add(1);
    FutexWakeOS(m_word, everyone ? INT_MAX : 1);
}
} // namespace NmThread
