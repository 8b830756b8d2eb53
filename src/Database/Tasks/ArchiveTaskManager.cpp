/*
 * Puts two archive queues and a delete queue behind one object and forwards work to them. A
 * prioritised archive request first asks both archive queues about the table, under the manager's
 * lock, and reaches its own queue only if neither holds it. Progress flows the other way: the
 * archive queues add their sessions to one map, which is then turned into report entries.
 */
#include "Database/Tasks/ArchiveTaskManager.h"

#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
CmArchiveTaskManager::CmArchiveTaskManager(IArchiveTaskQueue& lowPriority, IArchiveTaskQueue& highPriority,
                                           IDeleteTaskQueue& deletion)
    : m_lowPriority(lowPriority)
    , m_highPriority(highPriority)
    , m_deletion(deletion)
{
}

bool CmArchiveTaskManager::CreateArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task)
{
    return m_lowPriority.CreateTask(task);
}

void CmArchiveTaskManager::GetArchiveProgressInfo(std::list<SmArchiveProgressInfo>& progress, ImBankTextLookup& banks)
{
    // Both queues write into this map under the bank pair, so a pair busy in both becomes one
    // entry with queue ids 0 and 1.
    archive_progress_map_t sessions;
    m_lowPriority.CollectProgress(LowPriorityQueueId, sessions);
    m_highPriority.CollectProgress(HighPriorityQueueId, sessions);
    for (const auto& [key, queues] : sessions)
    {
        SmArchiveProgressInfo info;
        info.m_sourceBankPath = key.first.GetPath();
        info.m_sourceBankText = banks.GetBankText(key.first);
        info.m_destinationBankPath = key.second.GetPath();
        info.m_destinationBankText = banks.GetBankText(key.second);
        for (const auto& [queueId, session] : queues)
            info.m_queues.push_back({queueId, session.m_percent, session.m_start});
        progress.push_back(std::move(info));
    }
}

void CmArchiveTaskManager::CreateDeleteTask(const IDeleteTaskQueue::SmDeleteTaskData& task)
{
    m_deletion.CreateTask(task);
}

bool CmArchiveTaskManager::CreateHighPriorityArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task)
{
    return CreateIfNotArchived(m_highPriority, task);
}

bool CmArchiveTaskManager::CreateLowPriorityArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task)
{
    return CreateIfNotArchived(m_lowPriority, task);
}

bool CmArchiveTaskManager::CreateIfNotArchived(IArchiveTaskQueue& queue, const IArchiveTaskQueue::ArchiveTaskData& task)
{
    // Check and enqueue share one hold of the lock; otherwise a high- and a low-priority request
    // for one table could both pass the check. IsTableBeingArchived enters the same lock again, so
    // it has to be re-entrant.
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (IsTableBeingArchived(task.m_tableName))
        return false;
    queue.CreateTask(task);
    return true;
}

bool CmArchiveTaskManager::IsTableBeingArchived(const std::string& tableName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_lowPriority.IsTableQueued(tableName) || m_highPriority.IsTableQueued(tableName);
}
} // namespace NmDatabase
