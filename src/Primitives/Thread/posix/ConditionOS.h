#pragma once

#include <pthread.h>

#include <cstdint>

namespace NmThread
{
// The operating-system half of a condition: an event (manual or automatic reset) made of a
// flag, a pthread mutex and a pthread condition variable on the monotonic clock. Calls return 0
// or the error number of the failing call.
class CmConditionOS
{
public:
    CmConditionOS(const CmConditionOS&) = delete;
    CmConditionOS& operator=(const CmConditionOS&) = delete;
    virtual ~CmConditionOS();

protected:
    CmConditionOS() = default;

    int CreateOS(bool initiallySet, bool autoReset);
    int SetOS();
    int ResetOS();
    // Waits until the event is signalled or `milliseconds` (InfiniteWait: no limit) have passed;
    // 0 only tests the state. Taking the signal of an automatic-reset event clears it.
    int WaitOS(uint32_t milliseconds, bool& signalled);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
    bool m_created = false;
    bool m_autoReset = false;
    bool m_set = false; // guarded by m_mutex
};
} // namespace NmThread
