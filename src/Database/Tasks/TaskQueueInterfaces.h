#pragma once

#include "Database/Core/Event.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace NmDatabase
{
// The progress of one archive session in one queue.
struct SmSessionProgress
{
    NmTimeStamp::CmTimeStamp m_start;
    uint16_t m_percent = 0;
};

// (source bank, destination bank) to queue id (0 low, 1 high priority) to progress.
using archive_progress_map_t =
    std::map<std::pair<NmFile::CmDirectory, NmFile::CmDirectory>, std::map<int32_t, SmSessionProgress>>;

// A queue of archive tasks served by a thread pool. Tasks that share a source and a destination
// bank form a session, which begins with its first task and ends with its last.
class IArchiveTaskQueue
{
public:
    // One archive table of a master table to archive into one destination bank, as the archiver
    // fills it. The queue reads the table name (the task's key) and the two banks; the archive
    // run reads the rest.
    struct ArchiveTaskData
    {
        SmEvent m_beginEvent;
        SmEvent m_successEvent;
        SmEvent m_failureEvent;
        std::string m_tableName;
        std::string m_baseName; // the live table the archive table belongs to
        NmFile::CmDirectory m_sourceBank;
        NmFile::CmDirectory m_destinationBank;
        bool m_pruneSubRecords = false;
        NmTimeStamp::CmTimeSpan m_thinningSpan; // zero: no thinning
        bool m_discardBufferedRecords = false;
        uint64_t m_tableSize = 0;
    };

    // Adds this queue's sessions under `queueId`, overwriting what is there.
    virtual void CollectProgress(int32_t queueId, archive_progress_map_t& progress) = 0;
    // False when the table (in any letter case) is queued or running here.
    virtual bool CreateTask(const ArchiveTaskData& task) = 0;
    virtual bool IsTableQueued(const std::string& tableName) = 0;

protected:
    ~IArchiveTaskQueue() = default;
};

// A queue of table deletions served by a thread pool.
class IDeleteTaskQueue
{
public:
    // One table to delete, as the archiver fills it. The queue reads the table name (the key) and
    // the bank path.
    struct SmDeleteTaskData
    {
        SmEvent m_beginEvent;
        SmEvent m_successEvent;
        SmEvent m_failureEvent;
        std::string m_tableName;
        std::string m_archiveSource;
        uint64_t m_size = 0;
        std::string m_bankPath;
    };

    // A table already queued is ignored.
    virtual void CreateTask(const SmDeleteTaskData& task) = 0;

protected:
    ~IDeleteTaskQueue() = default;
};
} // namespace NmDatabase
