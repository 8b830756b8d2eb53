#include "Database/Tasks/DeleteTaskQueue.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
DeleteTaskQueue::~DeleteTaskQueue()
{
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void DeleteTaskQueue::Start(IArchivingDeletion& deletion, uint64_t threads)
{
    m_deletion = &deletion;
    StartPool(threads);
}

void DeleteTaskQueue::Stop()
{
    StopPool();
    m_deletion = nullptr;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_queued.clear();
}

bool DeleteTaskQueue::IsTableQueued(const std::string& tableName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_queued.count(tableName) > 0;
}

void DeleteTaskQueue::CreateTask(const SmDeleteTaskData& task)
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        if (!m_queued.insert(task.m_tableName).second)
            return;
    }
    // Queued outside the lock, so that workers finishing their deletions do not wait for it.
    EnqueueTask(task.m_bankPath, "", [this, task] { RunTask(task); });
}

void DeleteTaskQueue::RunTask(const SmDeleteTaskData& task)
{
    // The name leaves the set however the deletion ends: a failed one may be queued again.
    struct SmUnqueue
    {
        DeleteTaskQueue& queue;
        const std::string& name;
        ~SmUnqueue()
        {
            NmThread::CmCriticalSectionScope scope(queue.m_lock, true);
            queue.m_queued.erase(name);
        }
    } unqueue{*this, task.m_tableName};
    m_deletion->DeleteTable(task);
}
} // namespace NmDatabase
