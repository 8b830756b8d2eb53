#pragma once

#include <pthread.h>

namespace NmThread
{
// The operating-system half of a critical section: a recursive pthread mutex. The traced section
// initialises and deletes it itself, so its events come before and after the system calls. A
// taken lock is asked for again a short while before the thread sleeps on it: sections are
// mostly held for microseconds, and waking a sleeper costs more than that.
class CmCriticalSectionOS
{
public:
    CmCriticalSectionOS(const CmCriticalSectionOS&) = delete;
    CmCriticalSectionOS& operator=(const CmCriticalSectionOS&) = delete;
    virtual ~CmCriticalSectionOS() = default;

protected:
    CmCriticalSectionOS() = default;

    void InitializeOS();
    void DeleteOS() { pthread_mutex_destroy(&m_mutex); }
    void EnterOS()
    {
        if (pthread_mutex_trylock(&m_mutex) != 0)
            EnterContendedOS();
    }
    bool TryEnterOS() { return pthread_mutex_trylock(&m_mutex) == 0; }
    void LeaveOS() { pthread_mutex_unlock(&m_mutex); }

private:
    void EnterContendedOS();

    pthread_mutex_t m_mutex;
};
} // namespace NmThread
