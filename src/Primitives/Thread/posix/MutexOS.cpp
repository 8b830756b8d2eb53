#include "Primitives/Thread/posix/MutexOS.h"

#include "Primitives/Thread/posix/ThreadId.h"

#include <cerrno>

namespace NmThread
{
CmMutexOS::~CmMutexOS()
{
    if (m_created)
        pthread_mutex_destroy(&m_mutex);
}

int CmMutexOS::CreateOS(bool plain)
{
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result != 0)
        return result;
    // A plain mutex is held briefly: a locker that finds it taken spins a moment before it
    // sleeps, instead of paying a sleep and a wake-up for a hold that ends at once.
    result = pthread_mutexattr_settype(&attributes, plain ? PTHREAD_MUTEX_ADAPTIVE_NP : PTHREAD_MUTEX_RECURSIVE);
    if (result == 0 && !plain)
        result = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    if (result == 0)
        result = pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    m_created = result == 0;
    return result;
}

int CmMutexOS::Acquired(int result)
{
    if (result == EOWNERDEAD)
    {
        // What the dead owner guarded is the caller's to judge; the mutex itself stays usable,
        // as an abandoned mutex of the system does. Its holds died with it.
        result = pthread_mutex_consistent(&m_mutex);
        m_owner.store(0, std::memory_order_relaxed);
        if (result != 0)
            return result;
    }
    else if (result != 0)
        return result;
    if (m_owner.load(std::memory_order_relaxed) == CurrentThreadIdOS())
        ++m_holds;
    else
    {
        m_owner.store(CurrentThreadIdOS(), std::memory_order_relaxed);
        m_holds = 1;
    }
    return 0;
}

int CmMutexOS::LockOS()
{
    return Acquired(pthread_mutex_lock(&m_mutex));
}

int CmMutexOS::TryLockOS(bool& acquired)
{
    const int result = pthread_mutex_trylock(&m_mutex);
    acquired = result != EBUSY;
    return result == EBUSY ? 0 : Acquired(result);
}

int CmMutexOS::UnlockOS()
{
    if (m_owner.load(std::memory_order_relaxed) != CurrentThreadIdOS())
        return EPERM;
    if (--m_holds == 0)
        m_owner.store(0, std::memory_order_relaxed);
    return pthread_mutex_unlock(&m_mutex);
}

uint32_t CmMutexOS::BeforeConditionWaitOS()
{
    const uint32_t holds = m_holds;
    // Held more than once, the wait keeps the mutex (it gives back one hold only).
    if (holds == 1)
    {
        m_holds = 0;
        m_owner.store(0, std::memory_order_relaxed);
    }
    return holds;
}

int CmMutexOS::AfterConditionWaitOS(int result, uint32_t holds)
{
    if (result == EOWNERDEAD)
    {
        result = pthread_mutex_consistent(&m_mutex);
        if (result != 0)
            return result;
    }
    else if (result != 0 && result != ETIMEDOUT)
        return result;
    m_owner.store(CurrentThreadIdOS(), std::memory_order_relaxed);
    m_holds = holds;
    return 0;
}
} // namespace NmThread
