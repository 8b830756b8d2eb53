#pragma once

#include "Primitives/Thread/posix/MutexOS.h"

namespace NmThread
{
// Recursive: a thread may lock again what it holds, and a mutex whose owner thread ended while
// holding it is acquired by the next locker (abandoned, not lost). Plain: neither, for locks
// held briefly by code that never locks twice, which then cost no more than the system's own;
// a locker that finds one held spins a moment before it sleeps.
enum class EmMutexKind
{
    Recursive,
    Plain,
};

// A process-local mutex: every Lock needs one Unlock by the same thread. Safe from any number of
// threads; failures throw CmMutexError.
class CmMutex : public CmMutexOS
{
public:
    explicit CmMutex(EmMutexKind kind = EmMutexKind::Recursive);

    void Lock();
    // True when acquired (also when abandoned), false when another thread holds it.
    bool TryLock();
    // Fails when the calling thread does not hold the mutex.
    void Unlock();
};
} // namespace NmThread
