#pragma once

#include "Database/Tasks/BackgroundProgress.h"
#include "Database/Tasks/TaskQueueInterfaces.h"
#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase
{
// The text a caller shows for a bank directory in progress reports.
class ImBankTextLookup
{
public:
    virtual std::string GetBankText(const NmFile::CmDirectory& bank) = 0;

protected:
    ~ImBankTextLookup() = default;
};

// The one front through which the archiver submits archive and delete work and the server reads
// the archive progress. Any thread may call it.
class ImArchiveTaskManager
{
public:
    // The low-priority queue's answer, without looking at the high-priority queue.
    virtual bool CreateArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) = 0;
    // One entry per pair of banks in ascending order, its queues in ascending id order.
    virtual void GetArchiveProgressInfo(std::list<SmArchiveProgressInfo>& progress, ImBankTextLookup& banks) = 0;
    virtual void CreateDeleteTask(const IDeleteTaskQueue::SmDeleteTaskData& task) = 0;
    // False when either archive queue holds the table; otherwise queued, true.
    virtual bool CreateHighPriorityArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) = 0;
    virtual bool CreateLowPriorityArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) = 0;
    virtual bool IsTableBeingArchived(const std::string& tableName) = 0;
    virtual ~ImArchiveTaskManager() = default;
};

class CmArchiveTaskManager : public ImArchiveTaskManager
{
public:
    static constexpr int32_t LowPriorityQueueId = 0;
    static constexpr int32_t HighPriorityQueueId = 1;

    // The queues are the server's; the manager only uses them.
    CmArchiveTaskManager(IArchiveTaskQueue& lowPriority, IArchiveTaskQueue& highPriority, IDeleteTaskQueue& deletion);

    bool CreateArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) override;
    void GetArchiveProgressInfo(std::list<SmArchiveProgressInfo>& progress, ImBankTextLookup& banks) override;
    void CreateDeleteTask(const IDeleteTaskQueue::SmDeleteTaskData& task) override;
    bool CreateHighPriorityArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) override;
    bool CreateLowPriorityArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) override;
    bool IsTableBeingArchived(const std::string& tableName) override;

private:
    bool CreateIfNotArchived(IArchiveTaskQueue& queue, const IArchiveTaskQueue::ArchiveTaskData& task);

    NmThread::CmCriticalSection m_lock;
    IArchiveTaskQueue& m_lowPriority;
    IArchiveTaskQueue& m_highPriority;
    IDeleteTaskQueue& m_deletion;
};
} // namespace NmDatabase
