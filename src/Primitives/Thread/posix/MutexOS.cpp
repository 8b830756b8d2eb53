#include "Primitives/Thread/posix/MutexOS.h"

#include <cerrno>

namespace NmThread
{
CmMutexOS::~CmMutexOS()
{
    if (m_created)
        pthread_mutex_destroy(&m_mutex);
}

int CmMutexOS::CreateOS()
{
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result != 0)
        return result;
    result = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (result == 0)
        result = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    if (result == 0)
        result = pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    m_created = result == 0;
    return result;
}

int CmMutexOS::Acquired(int result)
{
    // What the dead owner guarded is the caller's to judge; the mutex itself stays usable, as an
    // abandoned mutex of the system does.
    return result == EOWNERDEAD ? pthread_mutex_consistent(&m_mutex) : result;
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
    return pthread_mutex_unlock(&m_mutex);
}
} // namespace NmThread
