/*
 * Hands table paths from producers to one repair thread and keeps the counts behind the reported
 * progress. AddTables queues and counts a path in one locked step; RunRepairs takes paths, counts
 * each as done whether its repair succeeded or failed, and resets the counts once the queue runs
 * empty. Cancel stops the repair loop but leaves waiting paths in the queue, from which
 * CancelAndCollect drains them.
 */
#include "Database/ColumnStore/RepairQueue.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
constexpr uint32_t FullQueueRetryMilliseconds = 10;

NmTimeStamp::CmTimeStamp Now()
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}
} // namespace

RepairQueue::RepairQueue(uint64_t capacity)
    : m_queue(capacity)
    , m_batchStart(Now())
{
}

void RepairQueue::AddTables(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        for (;;)
        {
            {
                // Queueing and counting share the lock, so the repair thread cannot end a batch
                // between them and miscount. The lock is dropped before the sleep, as the repair
                // thread needs it to go on draining the queue.
                NmThread::CmCriticalSectionScope counters(m_countersLock, true);
                const bool queued = m_queue.Enqueue(path);
                if (queued || IsCancelled())
                {
                    ++m_total;
                    break;
                }
            }
            NmPlatform::CmClock::Sleep(FullQueueRetryMilliseconds);
        }
    }
}

void RepairQueue::Cancel()
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        m_cancelled = true;
    }
    m_queue.CancelBlocking();
}

std::map<std::string, std::set<std::string>> RepairQueue::CancelAndCollect()
{
    Cancel();
    std::map<std::string, std::set<std::string>> collected;
    std::string path;
    while (m_queue.Dequeue(path))
    {
        const size_t separator = path.find_last_of("/\\");
        collected[separator == std::string::npos ? std::string() : path.substr(0, separator)].insert(path);
    }
    return collected;
}

SmRepairProgress RepairQueue::GetProgress()
{
    uint64_t done = 0;
    uint64_t total = 0;
    NmTimeStamp::CmTimeStamp since;
    {
        NmThread::CmCriticalSectionScope counters(m_countersLock, true);
        done = m_done;
        total = m_total;
        since = m_batchStart;
    }
    if (total == 0)
        return SmRepairProgress{false, 0, Now()};
    // A path put back after Cancel can be taken once more before the queue stops: never more
    // than all.
    const double percent = std::min(100.0, static_cast<double>(done) * 100.0 / static_cast<double>(total));
    // The cast cuts the fraction: 2 of 3 done gives 66.
    return SmRepairProgress{true, static_cast<uint16_t>(percent), since};
}

bool RepairQueue::HasPendingRepairs()
{
    NmThread::CmCriticalSectionScope counters(m_countersLock, true);
    return m_total > 0;
}

void RepairQueue::RunRepairs(std::function<void()> batchStart, std::function<void()> batchEnd, repair_t repair)
{
    bool newBatch = true;
    std::string path;
    // After Cancel this returns false even with paths waiting, so the loop can end without a last
    // batchEnd.
    while (m_queue.DequeueBlocking(path))
    {
        if (newBatch)
        {
            {
                NmThread::CmCriticalSectionScope counters(m_countersLock, true);
                m_done = 0;
                m_batchStart = Now();
            }
            newBatch = false;
            batchStart();
        }
        try
        {
            repair(path, *this);
        }
        catch (const NmError::CmError&)
        {
            // Kept for the postponed repairs; not retried while repairs go on.
            if (IsCancelled())
                m_queue.Enqueue(path);
        }
        {
            NmThread::CmCriticalSectionScope counters(m_countersLock, true);
            ++m_done;
        }
        if (m_queue.IsEmpty())
        {
            {
                // A path may arrive between the emptiness test and this lock, so the new total is
                // the queue's size and not 0; that path then belongs to the next batch.
                NmThread::CmCriticalSectionScope counters(m_countersLock, true);
                m_done = 0;
                m_total = m_queue.GetSize();
            }
            newBatch = true;
            batchEnd();
        }
    }
    batchStart = nullptr;
    batchEnd = nullptr;
    repair = nullptr;
}
} // namespace NmDatabase
