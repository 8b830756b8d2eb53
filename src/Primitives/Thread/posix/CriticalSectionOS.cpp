#include "Primitives/Thread/posix/CriticalSectionOS.h"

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
        if (pthread_mutex_trylock(&m_mutex) == 0)
            return;
    }
    pthread_mutex_lock(&m_mutex);
}

void CmCriticalSectionOS::InitializeOS()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}
} // namespace NmThread
