#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace NmThread
{
// The operating-system half of a mutex: a recursive, robust pthread mutex, or a plain one. Robust,
// so that a thread that ends while holding it abandons it instead of blocking every later
// locker; the next locker acquires an abandoned mutex as it would a free one. A robust mutex
// takes the system's slow path on every call, a plain one its fast path. The owner is tracked here as
// well, so that an unlock by a thread that does not hold the mutex is refused before it reaches
// the pthread mutex. Calls return 0 or the error number of the failing call.
class CmMutexOS
{
public:
    CmMutexOS(const CmMutexOS&) = delete;
    CmMutexOS& operator=(const CmMutexOS&) = delete;
    virtual ~CmMutexOS();

protected:
    CmMutexOS() = default;

    int CreateOS(bool plain);
    int LockOS();
    // `acquired` is false when another thread holds the mutex.
    int TryLockOS(bool& acquired);
    int UnlockOS();

private:
    friend class CmConditionVariableOS;
    // Completes an acquisition whose pthread call returned `result`: an abandoned mutex
    // (EOWNERDEAD) is made consistent and counts as acquired.
    int Acquired(int result);
    pthread_mutex_t* NativeOS() { return &m_mutex; }
    // Around a condition wait, which releases one hold and takes it back.
    uint32_t BeforeConditionWaitOS();
    int AfterConditionWaitOS(int result, uint32_t holds);

    pthread_mutex_t m_mutex;
    bool m_created = false;
    std::atomic<uint32_t> m_owner{0}; // thread identifier of the holder, 0 when free
    uint32_t m_holds = 0;             // changed by the holder only
};
} // namespace NmThread
