/*
 * Runs archive tasks on a worker pool and keeps the books that make a table unique in the queue
 * and give each bank pair a progress figure. CreateTask books the table and its progress object in
 * a session, then hands RunTask to the pool; RunTask finds that progress object again, passes it
 * to the database's archive run and lets FinishTask take the task off the books. The table set and
 * the session map change together under the queue's lock, while the archive run itself happens
 * outside it.
 */
#include "Database/Tasks/ArchiveTaskQueue.h"

#include "Database/Core/DatabaseError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
bool SameTable(const std::string& a, const std::string& b)
{
    return NmCommon::cistring_t(a) == NmCommon::cistring_t(b);
}
} // namespace

ArchiveTaskProgress::ArchiveTaskProgress(std::string tableName, const std::atomic<bool>& cancelled)
    : m_cancelled(cancelled)
    , m_tableName(std::move(tableName))
{
}

void ArchiveTaskProgress::Begin()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_progress = 0.0;
}

bool ArchiveTaskProgress::SetProgress(double percent)
{
    // The flag belongs to the queue and is held by reference, so the queue has to outlive its
    // progress objects. A refused call leaves the last percentage as it was.
    if (m_cancelled.load())
        return false;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_progress = percent;
    return true;
}

void ArchiveTaskProgress::Finish()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_progress = 100.0;
}

double ArchiveTaskProgress::GetProgress()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_progress;
}

ArchiveTaskQueue::~ArchiveTaskQueue()
{
    // Queued tasks capture this queue, so the pool is stopped before the members go. An exception
    // leaving a destructor would end the process.
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void ArchiveTaskQueue::Start(IArchivingExecution& execution, uint64_t threads)
{
    m_execution = &execution;
    m_cancelled = false;
    StartPool(threads);
}

void ArchiveTaskQueue::Stop()
{
    // Set before the pool stops, so that a running archive run sees its next SetProgress refused.
    // The queue's lock is not held across StopPool, because a task that is ending needs it in
    // FinishTask.
    m_cancelled = true;
    StopPool();
    // No task runs now: whatever is still booked was dropped unrun.
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_queued.clear();
    m_sessions.clear();
}

bool ArchiveTaskQueue::IsTableQueued(const std::string& tableName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_queued.count(tableName) > 0;
}

bool ArchiveTaskQueue::CreateTask(const ArchiveTaskData& task)
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        if (IsTableQueued(task.m_tableName))
            return false;
        m_queued.insert(task.m_tableName);
        auto progress = std::make_shared<ArchiveTaskProgress>(task.m_tableName, m_cancelled);
        const session_key_t key(task.m_sourceBank, task.m_destinationBank);
        const auto found = m_sessions.find(key);
        if (found == m_sessions.end())
        {
            SmSession session;
            session.m_start.SetCurrentTime();
            session.m_progress.push_back(std::move(progress));
            // Counts the tasks that ever joined this session and is not lowered when one finishes;
            // CollectProgress derives the finished share from it.
            session.m_count = 1;
            m_sessions.emplace(key, std::move(session));
            if (m_execution)
                m_execution->ArchivingBegun(task.m_sourceBank, task.m_destinationBank);
        }
        else
        {
            found->second.m_progress.push_back(std::move(progress));
            ++found->second.m_count;
        }
    }
    // Handed over only after the booking, since a worker may start at once and RunTask throws if
    // it finds no session.
    EnqueueTask(task.m_sourceBank.GetPath(), task.m_destinationBank.GetPath(), [this, task] { RunTask(task); });
    return true;
}

void ArchiveTaskQueue::RunTask(const ArchiveTaskData& task)
{
    try
    {
        std::shared_ptr<ArchiveTaskProgress> progress;
        {
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            const auto session = m_sessions.find(session_key_t(task.m_sourceBank, task.m_destinationBank));
            if (session == m_sessions.end())
                throw CmDatabaseError(__FILE__, __LINE__, "Session not found");
            for (const auto& entry : session->second.m_progress)
                if (SameTable(entry->GetTableName(), task.m_tableName))
                {
                    // The shared pointer keeps the progress object alive for the run, whatever
                    // happens to the session's list.
                    progress = entry;
                    break;
                }
            if (!progress)
                throw CmDatabaseError(__FILE__, __LINE__, "Table to archive not found");
        }
        // Called without the queue's lock, so tables can be queued and progress read during a long
        // run.
        m_execution->ArchiveTable(*progress, task);
        FinishTask(task);
    }
    catch (const NmError::CmError&)
    {
        // The database reports its own failures; the task ends and its bookkeeping with it.
        FinishTask(task);
    }
}

void ArchiveTaskQueue::FinishTask(const ArchiveTaskData& task)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_queued.erase(task.m_tableName);
    const auto session = m_sessions.find(session_key_t(task.m_sourceBank, task.m_destinationBank));
    if (session == m_sessions.end())
        return;
    auto& list = session->second.m_progress;
    const auto entry =
        std::find_if(list.begin(), list.end(),
                     [&task](const auto& progress) { return SameTable(progress->GetTableName(), task.m_tableName); });
    if (entry != list.end())
        list.erase(entry);
    // The last task out closes the session. The next CreateTask for these banks opens a new one,
    // with a new start time and count.
    if (list.empty())
    {
        m_sessions.erase(session);
        m_execution->ArchivingCompleted(task.m_sourceBank, task.m_destinationBank);
    }
}

void ArchiveTaskQueue::CollectProgress(int32_t queueId, archive_progress_map_t& progress)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const auto& [key, session] : m_sessions)
    {
        const double count = static_cast<double>(session.m_count);
        // Finished tasks are those missing from the list. With 4 tasks, 2 of them finished, one at
        // 50 and one waiting at -1, this gives 50, the loop adds 12.5 and 0, and the cast cuts
        // 62.5 to 62. The count is at least 1, so the division holds.
        double percent = (count - static_cast<double>(session.m_progress.size())) / count * 100.0;
        for (const auto& entry : session.m_progress)
            percent += std::max(entry->GetProgress(), 0.0) / count;
        progress[key][queueId] = {session.m_start, static_cast<uint16_t>(percent)};
    }
}
} // namespace NmDatabase
