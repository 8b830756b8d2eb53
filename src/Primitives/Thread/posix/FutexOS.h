#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace NmThread
{
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Sleeps while `word` holds `seen`, until woken, a signal, or `until` (an absolute time of
// CLOCK_MONOTONIC; null: no limit). The kernel reads the word as the plain 32-bit value it holds.
inline void FutexWaitOS(std::atomic<uint32_t>& word, uint32_t seen, const timespec* until)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, seen, until, nullptr,
              FUTEX_BITSET_MATCH_ANY);
}

// Wakes up to `count` threads asleep on `word`.
inline void FutexWakeOS(std::atomic<uint32_t>& word, int count)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
} // namespace NmThread
