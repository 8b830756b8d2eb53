#include "Primitives/Thread/posix/CriticalSectionOS.h"

#include "Primitives/Thread/posix/FutexOS.h"

namespace NmThread
{
namespace
{
// About what a few microseconds of holding take; glibc's adaptive mutexes spin as long.
constexpr int SpinTurns = 100;

void PauseTurn()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

void CmCriticalSectionOS::EnterContendedOS()
{
    for (int turn = 0; turn < SpinTurns; ++turn)
    {
        PauseTurn();
        uint32_t free = Free;
        if (m_word.load(std::memory_order_relaxed) == Free &&
            m_word.compare_exchange_strong(free, Held, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Whoever takes the word from here on marks it waited, so the leaving holder wakes a sleeper;
    // a thread that takes it so may wake one needlessly, never miss one.
    while (m_word.exchange(Waited, std::memory_order_acquire) != Free)
        FutexWaitOS(m_word, Waited, nullptr);
}

void CmCriticalSectionOS::WakeOneOS()
{
    FutexWakeOS(m_word, 1);
}
} // namespace NmThread
