#pragma once

#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/MasterTables/ArchiveOperationTexts.h"
#include "Database/ArchiveTables/DatabaseArchives.h"
#include "Database/Banks/BankManager.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

namespace NmDatabase
{
class ImEventSink;
class ImStorageBank;
struct SmRepairInfo;

// Decides which archive tables leave their bank, and whether they move to the bank's archive
// target or are deleted, and queues that work on the task manager; it never touches table data.
// The archive scheduler calls the limit pass and the scheduled run under its own lock, request
// threads move single tables without it.
class IDatabaseArchiver
{
public:
    using banks_t = std::list<ImBankManager::SmBankSpace>;

    // One storage-limit pass over the banks (bank, volume name, free bytes on the volume): frees
    // space on volumes below the delete or archive limit, then holds every bank to its maximum
    // size and age. True when the pass stopped early because the database is shutting down.
    virtual bool ApplyStorageLimits(const banks_t& banks) = 0;
    // Queues moving the bank's archives that began more than `archiveAge` ago into its archive
    // target. False when the queues refused at least one table (queued or being archived).
    virtual bool ArchiveBank(ImStorageBank& sourceBank, const NmTimeStamp::CmTimeSpan& archiveAge) = 0;
    // Queues moving one table to another bank, without asking whether it is queued already.
    virtual void MoveTable(const NmFile::CmDirectory& sourceBank, const std::string& tableName,
                           const NmFile::CmDirectory& targetBank, const std::string& displayName,
                           const std::string& baseName, uint64_t size) = 0;
    virtual ~IDatabaseArchiver() = default;
};

// The archiver keeps nothing between calls: archives, banks and limits are read anew each time,
// the limits through references into the database's configuration. Of the repair information it
// reads only the stop flag, under its lock.
class CmDatabaseArchiver : public IDatabaseArchiver
{
public:
    // Nothing is owned; all must outlive the archiver. `liveTableMaxSpan` is the split time limit
    // of live tables, added to a bank's maximum age before archives count as too old.
    CmDatabaseArchiver(ImDatabaseArchives& masterTables, const SmRepairInfo& repairInfo, ImEventSink& events,
                       ImBankManager& bankManager, ImArchiveTaskManager& taskManager,
                       const NmTimeStamp::CmTimeSpan& liveTableMaxSpan, const uint64_t& deleteLimit,
                       const uint64_t& archiveLimit);
    CmDatabaseArchiver(const CmDatabaseArchiver&) = delete;
    CmDatabaseArchiver& operator=(const CmDatabaseArchiver&) = delete;

    bool ApplyStorageLimits(const banks_t& banks) override;
    bool ArchiveBank(ImStorageBank& sourceBank, const NmTimeStamp::CmTimeSpan& archiveAge) override;
    void MoveTable(const NmFile::CmDirectory& sourceBank, const std::string& tableName,
                   const NmFile::CmDirectory& targetBank, const std::string& displayName, const std::string& baseName,
                   uint64_t size) override;

private:
    class CmSkippedOperations;

    // The banks of one volume holding archives, oldest archive first (equal times in list order).
    struct SmVolumeArchivePlan
    {
        uint64_t m_free = 0;
        std::multimap<NmTimeStamp::CmTimeStamp, ImStorageBank*> m_banks;
    };

    bool IsStopping() const;
    // The first bank of the volume, oldest archive first, of which the selection takes anything:
    // archives without locked stickers for deleting, else those the bank may let go.
    ImStorageBank* SelectFromFirstBank(const SmVolumeArchivePlan& volume, uint64_t needed, bool deleting,
                                       ImDatabaseArchives::infos_t& tables);
    // Deletes archives of the volume's first bank that has any to give, or moves them to the
    // bank's target (deletes them without one).
    void FreeSpace(const SmVolumeArchivePlan& volume, uint64_t needed, bool deleting);
    void EnforceBankLimits(ImStorageBank& bank);
    // Hands on each selected table whose live table still exists, until the database stops when
    // `stoppable`; the tables passed over are reported when the batch ends.
    void HandleBatch(const ImDatabaseArchives::infos_t& tables, bool stoppable,
                     const std::function<void(const SmArchiveTableInfo&)>& handle);
    // Whether a deletion takes a table that was still within the bank's age limit.
    bool IsBeforeAgeLimit(ImStorageBank& bank, const SmArchiveTableInfo& table) const;
    IArchiveTaskQueue::ArchiveTaskData MakeMoveTask(ImStorageBank& bank, const SmArchiveTableInfo& table,
                                                    const SmOperationReason& reason, bool discardBufferedRecords);
    IDeleteTaskQueue::SmDeleteTaskData MakeDeleteTask(ImStorageBank& bank, const SmArchiveTableInfo& table,
                                                      const SmOperationReason& reason);

    ImDatabaseArchives& m_masterTables;
    const SmRepairInfo& m_repairInfo;
    ImEventSink& m_events;
    ImBankManager& m_bankManager;
    ImArchiveTaskManager& m_taskManager;
    const NmTimeStamp::CmTimeSpan& m_liveTableMaxSpan;
    const uint64_t& m_deleteLimit;
    const uint64_t& m_archiveLimit;
};

// The identity by which a bank's tables name it (GetBankIdentity).
uint64_t GetBankIdentity(ImStorageBank& bank);
} // namespace NmDatabase
