#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <atomic>

namespace NmDatabase
{
// What one repair run shares with whoever watches or stops it. The column repair sets the
// flags and progress under the lock; the lock is taken last and nothing else is taken while it
// is held. Progress -1.0 means none reported yet.
struct SmRepairInfo
{
    mutable NmThread::CmCriticalSection m_lock{"RuvevOv::RepairInfo"};
    // Written under the lock like the rest; atomic so that loops asking once per table or
    // record read it without the lock.
    std::atomic<bool> m_cancelled{false};
    bool m_repairNeeded = false;
    bool m_repairStarted = false;
    bool m_repairFinished = false;
    double m_progress = -1.0;

    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
};
} // namespace NmDatabase
