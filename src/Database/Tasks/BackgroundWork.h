#pragma once

#include "Database/Tasks/ArchiveProgressCallback.h"
#include "Database/Tasks/TaskQueueInterfaces.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSpan.h"

// What the database does for its background threads and task queues. The database implements
// these; the server hands them over when it starts the queues and threads. Each catches and
// reports its own database errors.
namespace NmDatabase
{
// Archive runs, called on archive pool workers (ArchivingBegun on the thread that queues the
// first task of a session) with the queue's lock held around the two session calls.
class IArchivingExecution
{
public:
    virtual void ArchivingBegun(const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank) = 0;
    virtual void ArchivingCompleted(const NmFile::CmDirectory& sourceBank,
                                    const NmFile::CmDirectory& destinationBank) = 0;
    virtual void ArchiveTable(ImArchiveProgressCallback& progress, const IArchiveTaskQueue::ArchiveTaskData& task) = 0;

protected:
    ~IArchivingExecution() = default;
};

class IArchivingDeletion
{
public:
    virtual void DeleteTable(const IDeleteTaskQueue::SmDeleteTaskData& task) = 0;

protected:
    ~IArchivingDeletion() = default;
};

// The periodic disk-space work; false stops the disk space usage monitor.
class IPeriodicWork
{
public:
    virtual bool DoPeriodicWork() = 0;

protected:
    ~IPeriodicWork() = default;
};

// Starts the scheduled archiving that is due and returns how long to wait before the next pass
// (never negative).
class IArchivingScheduling
{
public:
    virtual NmTimeStamp::CmTimeSpan RunScheduledArchiving() = 0;

protected:
    ~IArchivingScheduling() = default;
};

// The checkpoint of the records that the table write cursors hold since their last one.
class IRecordFlushing
{
public:
    virtual void FlushRecords() = 0;

protected:
    ~IRecordFlushing() = default;
};

// Repairs the tables queued at load on the calling thread, until done or cancelled.
class IRepairExecution
{
public:
    virtual void RepairBlocking() = 0;
    virtual void CancelRepair() = 0;

protected:
    ~IRepairExecution() = default;
};
} // namespace NmDatabase
