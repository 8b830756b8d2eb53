#pragma once

#include "Database/Tasks/ArchiveProgressCallback.h"
#include "Database/Tasks/BackgroundWork.h"
#include "Database/Tasks/TaskQueue.h"
#include "Database/Tasks/TaskQueueInterfaces.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace NmDatabase
{
// The progress of one queued or running archive task; refuses progress once its queue stops.
class ArchiveTaskProgress : public ImArchiveProgressCallback
{
public:
    ArchiveTaskProgress(std::string tableName, const std::atomic<bool>& cancelled);
    virtual ~ArchiveTaskProgress() = default;

    void Begin() override;
    bool SetProgress(double percent) override;
    void Finish() override;
    bool IsCancelled() override { return m_cancelled.load(); }

    // -1 until the run begins.
    double GetProgress();
    const std::string& GetTableName() const { return m_tableName; }

private:
    NmThread::CmCriticalSection m_lock;
    const std::atomic<bool>& m_cancelled;
    double m_progress = -1.0;
    const std::string m_tableName;
};

// Archive tasks on a pool of workers, each task calling the database's archive run. A table is
// queued once (in any letter case) until its task has finished; the database hears when a
// session of a source and a destination bank begins and when its last task has finished.
class ArchiveTaskQueue : public IArchiveTaskQueue, public TaskQueue
{
public:
    ArchiveTaskQueue() = default;
    virtual ~ArchiveTaskQueue();

    // A thread count of 0 starts no worker: tasks are accepted and wait.
    void Start(IArchivingExecution& execution, uint64_t threads);
    // Running runs see SetProgress refused and end; queued tasks are dropped unrun and leave the
    // bookkeeping as finished ones do, so their tables can be queued again after the next
    // Start. A session emptied this way ends without ArchivingCompleted: nothing completed.
    void Stop();

    void CollectProgress(int32_t queueId, archive_progress_map_t& progress) override;
    bool CreateTask(const ArchiveTaskData& task) override;
    bool IsTableQueued(const std::string& tableName) override;

private:
    struct SmSession
    {
        uint64_t m_count = 0;
        NmTimeStamp::CmTimeStamp m_start;
        std::list<std::shared_ptr<ArchiveTaskProgress>> m_progress;
    };
    using session_key_t = std::pair<NmFile::CmDirectory, NmFile::CmDirectory>;

    void RunTask(const ArchiveTaskData& task);
    void FinishTask(const ArchiveTaskData& task);

    NmThread::CmCriticalSection m_lock{"RuvevOv::ArchiveTaskQueue"};
    IArchivingExecution* m_execution = nullptr;
    std::atomic<bool> m_cancelled{false};
    std::set<NmCommon::cistring_t> m_queued;
    std::map<session_key_t, SmSession> m_sessions;
};
} // namespace NmDatabase
