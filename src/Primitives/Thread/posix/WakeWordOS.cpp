#include "Primitives/Thread/posix/WakeWordOS.h"

#include "Platform/Clock/Clock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace NmThread
{
namespace
{
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// The futex of `word`; the kernel reads it as the plain 32-bit value it holds.
uint32_t* FutexOf(std::atomic<uint32_t>& word)
{
    return reinterpret_cast<uint32_t*>(&word);
}
} // namespace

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
        ::syscall(SYS_futex, FutexOf(m_word), FUTEX_WAIT_BITSET_PRIVATE, seen, deadline.IsLimited() ? &until : nullptr,
                  nullptr, FUTEX_BITSET_MATCH_ANY);
    }
    return true;
}

void CmWakeWordOS::WakeOS(bool everyone)
{
    m_word.fetch_add(1);
    ::syscall(SYS_futex, FutexOf(m_word), FUTEX_WAKE_PRIVATE, everyone ? INT_MAX : 1, nullptr, nullptr, 0);
}
} // namespace NmThread
