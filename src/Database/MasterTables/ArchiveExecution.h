#pragma once

#include "Database/Tasks/TaskQueueInterfaces.h"
#include "Database/Records/EncryptionSettings.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
class ImArchiveProgressCallback;
class ImTableManager;
class ITableCreateDelete;
class ITableReservations;
class TableArchives;
class TableDatabaseWrapper;
class TableHelper;
class TableReservationsScope;

// What an archive run learns of its source table before it changes anything.
struct SmArchivePreparation
{
    bool m_sourceEmpty = false;
    bool m_prune = false;
    bool m_liveTableMissing = false;
    std::string m_liveTableName;
    NmTimeStamp::CmTimeStamp m_endTime; // 1970-01-01 while not read
    std::string m_description;
    std::string m_group;
    std::string m_storageId;
    SmEncryptionSettings m_encryption;
};

// Turns one table of a master table into a new "_ARCHIVE_" table in another bank, by copying
// its files or record by record with pruning, then makes the master table's archive list and the
// table database point at the new table and deletes the source. The table database carries the
// run across a crash: the new table's row says "discard" until one transaction settles it and
// marks the source for discarding, so at no point is a record in neither table. Holds no state
// between runs; runs of different source tables may go on at once on any threads.
class ArchiveExecution
{
public:
    using task_t = IArchiveTaskQueue::ArchiveTaskData;

    static constexpr int32_t Archived = 0;
    static constexpr int32_t SourceWasEmpty = 1;
    static constexpr int32_t LiveTableMissing = 2;
    static constexpr int32_t CopyCancelled = 3;

    // The objects belong to the master table (or are shared with it) and outlive this one.
    ArchiveExecution(std::shared_ptr<ImTableManager> tableManager, TableArchives* archives, TableHelper* helper,
                     TableDatabaseWrapper* tableDatabase, ITableCreateDelete* createDelete,
                     std::shared_ptr<ITableReservations> reservations);
    ArchiveExecution(const ArchiveExecution&) = delete;
    ArchiveExecution& operator=(const ArchiveExecution&) = delete;

    // One of the statuses above. TableReservationError when another operation holds the source
    // name; other failures are NmError::CmError and leave the rows for the next load to settle.
    int32_t Archive(ImArchiveProgressCallback& progress, const task_t& task);
    // The source name must be reserved by the caller.
    SmArchivePreparation Archive_PrepareToArchive(const task_t& task);

    // The live table's name, "_ARCHIVE_" and the local time of `endTime` ("2024-03-09_07-05-03").
    static std::string MakeArchiveName(const std::string& liveTableName, const NmTimeStamp::CmTimeStamp& endTime);

private:
    bool DecidePruning(const std::string& sourceName, const task_t& task);
    std::string CreateArchiveTable(TableReservationsScope& scope, const task_t& task, const SmArchivePreparation& prep);
    // False when a file copy was cancelled.
    bool Fill(ImArchiveProgressCallback& progress, const task_t& task, const SmArchivePreparation& prep,
              const std::string& archiveName);
    void Finish(const std::string& storageId, const std::string& sourceName, const std::string& archiveName,
                const std::string& liveTableName);

    std::shared_ptr<ImTableManager> m_tableManager;
    TableArchives* m_archives;
    TableHelper* m_helper;
    TableDatabaseWrapper* m_tableDatabase;
    ITableCreateDelete* m_createDelete;
    std::shared_ptr<ITableReservations> m_reservations;
};
} // namespace NmDatabase
