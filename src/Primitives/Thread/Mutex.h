#pragma once

#include "Primitives/Thread/posix/MutexOS.h"

namespace NmThread
{
// A process-local, recursive mutex: every Lock needs one Unlock by the same thread. A mutex
// whose owner thread ended while holding it is acquired by the next locker (abandoned, not
// lost). Safe from any number of threads; failures throw CmMutexError.
class CmMutex : public CmMutexOS
{
public:
    CmMutex();

    void Lock();
    // True when acquired (also when abandoned), false when another thread holds it.
    bool TryLock();
    // Fails when the calling thread does not hold the mutex.
    void Unlock();
};
} // namespace NmThread
