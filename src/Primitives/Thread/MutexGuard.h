#pragma once

#include "Primitives/Thread/Mutex.h"

namespace NmThread
{
// Holds a mutex for a scope (lock = true), or releases a held one for a scope (lock = false).
// The destructor undoes the action and never throws; a failure there is lost.
class CmMutexGuard
{
public:
    CmMutexGuard(CmMutex& mutex, bool lock)
        : m_mutex(mutex)
        , m_lock(lock)
    {
        if (m_lock)
            m_mutex.Lock();
        else
            m_mutex.Unlock();
    }
    CmMutexGuard(const CmMutexGuard&) = delete;
    CmMutexGuard& operator=(const CmMutexGuard&) = delete;
    ~CmMutexGuard()
    {
        try
        {
            if (m_lock)
                m_mutex.Unlock();
            else
                m_mutex.Lock();
        }
        catch (...)
        {
        }
    }

private:
    CmMutex& m_mutex;
    bool m_lock;
};

// An explicit locker: unlocks at its end only when it holds the mutex.
class CmMutexLocker
{
public:
    CmMutexLocker(CmMutex& mutex, bool lockNow)
        : m_mutex(mutex)
    {
        if (lockNow)
        {
            m_mutex.Lock();
            m_held = true;
        }
    }
    CmMutexLocker(const CmMutexLocker&) = delete;
    CmMutexLocker& operator=(const CmMutexLocker&) = delete;
    ~CmMutexLocker()
    {
        if (!m_held)
            return;
        m_held = false;
        try
        {
            m_mutex.Unlock();
        }
        catch (...)
        {
        }
    }

    bool TryLock()
    {
        m_held = m_mutex.TryLock();
        return m_held;
    }
    void Unlock()
    {
        m_mutex.Unlock();
        m_held = false;
    }
    bool IsHeld() const { return m_held; }

private:
    CmMutex& m_mutex;
    bool m_held = false;
};
} // namespace NmThread
