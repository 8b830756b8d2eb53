#pragma once

#include <pthread.h>

namespace NmThread
{
// The operating-system half of a critical section: a recursive pthread mutex. The traced section
// initialises and deletes it itself, so its events come before and after the system calls.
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
    void EnterOS() { pthread_mutex_lock(&m_mutex); }
    void LeaveOS() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};
} // namespace NmThread
