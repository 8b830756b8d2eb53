#pragma once

#include "Database/Tasks/BackgroundWork.h"
#include "Database/Tasks/TaskQueue.h"
#include "Database/Tasks/TaskQueueInterfaces.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/Thread/CriticalSection.h"

#include <cstdint>
#include <set>

namespace NmDatabase
{
// Table deletions on a pool of workers, rotating over banks. A table is queued once (in any
// letter case) until its deletion has ended, however it ended.
class DeleteTaskQueue : public IDeleteTaskQueue, public TaskQueue
{
public:
    DeleteTaskQueue() = default;
    virtual ~DeleteTaskQueue();

    // A thread count of 0 starts no worker: tasks are accepted and wait.
    void Start(IArchivingDeletion& deletion, uint64_t threads);
    // Drops the queued tasks unrun and forgets them.
    void Stop();

    void CreateTask(const SmDeleteTaskData& task) override;
    bool IsTableQueued(const std::string& tableName);

private:
    void RunTask(const SmDeleteTaskData& task);

    IArchivingDeletion* m_deletion = nullptr;
    std::set<NmCommon::cistring_t> m_queued;
    NmThread::CmCriticalSection m_lock;
};
} // namespace NmDatabase
