/*
 * Declares the object through which the server and its background threads reach the engine. The
 * archive methods show the usual path: a call goes through m_workers to the bank manager or master
 * table manager, and its outcome goes to the event sink, to the caller, or to both. The parts come
 * from a factory that is handed the database itself, so a part such as BankHandler can call back
 * into it, and a test can swap a single part. Triggered and scheduled archiving stay idle until
 * the stickers have been set.
 */
#pragma once

#include "Database/MasterTables/ArchiveScheduler.h"
#include "Database/Banks/BankManager.h"
#include "Database/Engine/DatabaseInternal.h"
#include "Database/Records/DatabaseConfiguration.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
// Declarations are enough here, as the header uses these types only through shared_ptr and
// references. Code that calls into one, as DatabaseArchiving.cpp does with MasterTableManager,
// includes its header itself.
class BankHandler;
class BankLoader;
class CmDatabaseArchiver;
class CmStorageManager;
class CmTableFactory;
class ImArchiveScheduleMonitor;
class ImArchiveTaskManager;
class ImEventSink;
class LingeringTablesDeleter;
class MasterTableManager;
class RepairQueue;
class StorageBankFactory;
class TableDatabaseWrapper;
class TableReservations;
struct SmBankConfigurationChange;
struct SmRepairInfo;
namespace NmInternal
{
class CmSimpleOfflineConfigurationHelper;
}

// The media database engine as one object. It owns every part of the engine and takes no lock of
// its own: each part serialises itself. Any number of threads may call, until the server has
// stopped the threads that call it; then it may be destroyed. Banks come one by one through
// Public_AddBank, none while it is built.
class CmDatabase : public IDatabaseInternal
{
public:
    using stop_query_t = std::function<bool()>;

    // The parts of the engine, built in declaration order and released in reverse.
    struct Workers
    {
        // The first member is released last, so the bank manager is still held here while the
        // other members let go of theirs.
        std::shared_ptr<CmBankManager> m_bankManager;
        std::shared_ptr<BankHandler> m_bankHandler;
        // Its constructor takes plain pointers to m_tableDatabase and
        // m_offlineConfigurationHelper, so whoever replaces either part must also rebuild this
        // one.
        std::shared_ptr<MasterTableManager> m_masterTableManager;
        std::shared_ptr<CmTableFactory> m_tableFactory;
        std::shared_ptr<CmStorageManager> m_storageManager;
        std::shared_ptr<NmInternal::CmSimpleOfflineConfigurationHelper> m_offlineConfigurationHelper;
        std::shared_ptr<CmDatabaseArchiver> m_archiver;
        std::shared_ptr<TableDatabaseWrapper> m_tableDatabase;
        std::shared_ptr<TableReservations> m_tableReservations;
        std::shared_ptr<LingeringTablesDeleter> m_lingeringTablesDeleter;
        std::shared_ptr<RepairQueue> m_repairQueue;
        std::shared_ptr<StorageBankFactory> m_storageBankFactory;
        std::shared_ptr<BankLoader> m_bankLoader;

        // Declaring the destructor suppresses the implicit move operations: moving a Workers
        // copies the pointers and leaves the source still holding the parts.
        ~Workers();
    };

    using workers_factory_t = std::function<std::shared_ptr<Workers>(
        IDatabaseInternal& database, ImArchiveTaskManager& archiveTaskManager, DatabaseConfiguration& configuration,
        ImEventSink& eventSink, SmRepairInfo& repairInfo, const stop_query_t& stopQuery)>;

    // The references outlive the database. A failure while the parts are built reaches the
    // caller, with the parts built so far released.
    CmDatabase(DatabaseConfiguration configuration, ImEventSink& eventSink, ImArchiveScheduleMonitor& scheduleNotifier,
               ImArchiveTaskManager& archiveTaskManager, SmRepairInfo& repairInfo, const stop_query_t& stopQuery,
               const workers_factory_t& makeWorkers);
    // Parts keep a reference to the database they were built for, as BankHandler does, so a copy
    // would share parts that call back into the first object. Deleting the copy also rules out
    // moving.
    CmDatabase(const CmDatabase&) = delete;
    CmDatabase& operator=(const CmDatabase&) = delete;
    // Writes the postponed repairs and deletions, then removes every bank; never throws.
    ~CmDatabase() override;

    // The engine's own parts.
    static std::shared_ptr<Workers> MakeWorkers(IDatabaseInternal& database, ImArchiveTaskManager& archiveTaskManager,
                                                DatabaseConfiguration& configuration, ImEventSink& eventSink,
                                                SmRepairInfo& repairInfo, const stop_query_t& stopQuery);

    // Tables, archiving and stickers.
    void Public_RaiseEvent(table_t& table, uint32_t eventId, uint32_t severity, const std::string& text) override;
    table_ptr_t Public_CreateTable(const std::string& tableName, const NmFile::CmDirectory& bank,
                                   const std::string& description, const std::string& group, uint32_t columnMask,
                                   const std::string& deviceType) override;
    table_ptr_t Public_CreateTableExclusively(const std::string& tableName, const NmFile::CmDirectory& bank,
                                              const std::string& description, const std::string& group,
                                              uint32_t columnMask, const std::string& deviceType) override;
    table_ptr_t Public_OpenTable(const std::string& tableName) override;
    write_cursor_t Public_OpenTableWriteCursor(table_t& table) override;
    uint64_t Public_OpenTableDumpReader(const std::string& tableName) override;
    void Public_CloseTable(const table_ptr_t& table) override;
    void Public_CloseTableReadCursor(table_t& table, read_cursor_ptr_t cursor) override;
    void Public_CloseTableWriteCursor(table_t& table, write_cursor_t cursor, bool registerArchives) override;
    void Public_CloseTableDumpReader(const std::string& tableName, uint64_t dumpId) override;
    void Public_DropTableDumpWriter(const std::string& tableName, uint64_t dumpId) override;
    void Public_CloseTableDumpWriter(const std::string& tableName, uint64_t dumpId, bool discard,
                                     const std::string& sourceName) override;
    uint64_t Public_GetNumberOfChunksInTableDump(const std::string& tableName, uint64_t dumpId) override;
    bool Public_GetNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk) override;
    void Public_PutNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk) override;
    bool Public_HasTables(const std::string& bankDirectory) override;
    // Before the stickers are set it returns true without looking at the path, even when no bank
    // is there. Later a CmError posts event 5088, has the banks checked and reaches the caller as
    // CmDatabaseError type 16 with the first error inside.
    bool Public_TriggerArchivingOfBank(const std::string& bankPath) override;
    // Collects a new list on each call and has bank directories turned into bank ids, so a session
    // reads "BankA" and not a path.
    std::list<SmArchiveProgressInfo> Public_GetArchiveProgressInfo() override;
    void Public_ApplyCertificate(const std::string& certificateXml) override;
    void Public_ApplyTableConfiguration(const SmTableConfiguration& configuration) override;
    bool Public_TableHasData(const std::string& tableName) override;
    std::vector<NmCommon::cistring_t> Public_ListTableNames(const NmFile::CmDirectory& bank,
                                                            bool includeArchives) override;
    bool Public_DeleteTable(const std::string& tableName, uint16_t option) override;
    void Public_MoveTableToOtherBank(const std::string& tableName, const NmFile::CmDirectory& destinationBank,
                                     const std::string& password, uint32_t encryptionAlgorithm, uint16_t value,
                                     bool sign) override;
    std::string Public_EncryptTable(const std::string& tableName, std::string password, uint32_t encryptionAlgorithm,
                                    uint32_t value) override;
    void Public_SignTable(const std::string& tableName, bool sign) override;
    // The archive comes first: ("cam old", "cam") turns the table "cam old" into an archive of
    // "cam".
    std::string Public_MakeTableArchiveOfOtherTable(const std::string& archiveTableName,
                                                    const std::string& otherTableName) override;
    std::string Public_CreateLocalArchiveOfTable(const std::string& tableName) override;
    uint64_t Public_OpenTableDumpWriter(const std::string& tableName) override;
    std::vector<SmTableDiskUsage> Public_GetDiskUsageOfTable(const std::string& tableName) override;
    void Public_GetDataFilesOfTable(table_t& table, std::list<NmFile::CmFile>& files,
                                    const NmTimeStamp::CmTimeSlice& slice) override;
    read_cursor_ptr_t Public_OpenArchiveReadCursor(table_t& table) override;
    // An empty list counts as set too, and is what lets scheduled and triggered archiving start
    // when there are no stickers.
    void Public_SetStickers(const std::vector<table_stickers_t>& stickers) override;
    void Public_CreateSticker(const std::string& tableName, const SmSticker& sticker) override;
    void Public_UpdateSticker(const std::string& tableName, const SmSticker& sticker) override;
    void Public_DeleteSticker(const std::string& tableName, const std::string& stickerId) override;
    uint64_t Public_GetStickerSize(const std::string& tableName, const std::string& stickerId) override;
    bool Public_TableExists(const std::string& tableName, bool includeArchives) override;
    void Public_AddRecords(table_t& table, write_cursor_t cursor, const std::vector<SmRecordToAdd>& records,
                           const std::vector<NmCommon::cistring_t>& columnIds) override;
    void Public_SetMetaDataOfTable(table_t& table, const std::string& key, const std::string& value) override;
    SmTableBankCacheInformation Public_GetConfigurationOfTable(const std::string& tableName) override;
    NmTimeStamp::CmTimeStamp Public_GetEarliestMediaTime(const std::string& tableName) override;
    void Public_ClearBufferOfTable(table_t& table, bool keepRecent) override;
    void Public_CommitRecordsOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& until) override;
    void Public_BreakSequenceOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& time) override;
    void Public_GetTimeRangesOfColumn(table_t& table, const NmCommon::cistring_t& columnName, bool fromTables,
                                      time_slices_t& ranges, bool& found) override;
    void Public_GetTimeRangesOfColumnInTimeRange(table_t& table, const NmCommon::cistring_t& columnName,
                                                 bool fromTables, const NmTimeStamp::CmTimeSlice& range,
                                                 time_slices_t& ranges, bool& found) override;
    void Public_GetTimeRangesOfColumnExt(table_t& table, const NmCommon::cistring_t& columnName,
                                         time_slices_t& outerRanges, time_slices_t& innerRanges, bool& found) override;
    // Returns how long the caller should wait before the next run. Without stickers nothing is
    // planned and the result is the scheduler's retry interval, so the caller simply asks again
    // later.
    NmTimeStamp::CmTimeSpan RunScheduledArchiving() override;
    // Runs on a pool thread, so a CmError ends as the task's failure event and is not passed on;
    // other exception types are. An archive locked by a sticker is no failure: the success event
    // is posted with a note that nothing was deleted.
    void DeleteTable(const IDeleteTaskQueue::SmDeleteTaskData& task) override;
    // The event is made by the destination bank. If that directory is no bank, nothing is posted
    // and no error is raised.
    void ArchivingBegun(const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank) override;
    // Marks the end of a session and not the success of its tasks: event 4006 also follows a task
    // that ended in its failure event.
    void ArchivingCompleted(const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank) override;
    // Acts on the number the master table manager answers: 0 posts success with the elapsed time,
    // 1 posts success without it, 2 is a missing live table and posts the failure event, 3 is a
    // cancelled run and only writes a log line. Any other number throws std::logic_error, which
    // passes through because only CmError is caught. Other CmErrors have the banks checked before
    // the failure event is posted.
    void ArchiveTable(ImArchiveProgressCallback& progress, const IArchiveTaskQueue::ArchiveTaskData& task) override;

    // Banks and storage.
    void Public_CheckBanks() override;
    std::vector<std::string> Public_ListBanks() override;
    bool Public_BankHasData(const std::string& bankId) override;
    SmAddBankResult Public_AddBank(const SmAddBankParameters& bank) override;
    void Public_RemoveBank(const std::string& bankId, bool removeContents) override;
    uint8_t Public_VerifyDirectoryAsBank(const std::string& path, bool tryCreate) override;
    bool Public_VerifyDirectoryAsNewBank(const std::string& path) override;
    bool Public_VerifyDirectoryExistence(const std::string& path) override;
    void Public_SetMasterPasswordOfBank(const std::string& bankId, std::string password) override;
    std::string Public_GetBankConfiguration(const std::string& bankId) override;
    void Public_MakeDirectory(const std::string& path) override;
    std::vector<std::string> Public_ListDirectories(const std::string& path) override;
    std::vector<SmBankStatus> Public_ListBankStatus() override;
    std::vector<SmFilesystemDiskUsage> Public_ListFilesystemDiskUsage() override;
    SmBankDiskUsage Public_GetBankDiskUsage(const std::string& bankId) override;
    SmRepairProgress Public_GetRepairInfo() override;
    void Public_ApplyBankDescription(const std::string& bankId, const std::string& description) override;
    void Public_ApplyStorageConfiguration(const std::vector<SmStorageConfiguration>& configurations) override;
    bool Public_IsBankMasterPasswordValid(const std::string& bankPath, const std::string& password) override;
    void Public_MoveAllTablesToOtherBank(const NmFile::CmDirectory& sourceBank,
                                         const NmFile::CmDirectory& targetBank) override;
    // Called back by BankHandler::CheckBanks, whose lock object lives until this returns.
    void Public_HandleUnavailableBanks() override;
    bool DoPeriodicWork() override;
    void FlushRecords() override;
    void RepairBlocking() override;
    void CancelRepair() override;

    // A plain error "Some table is currently being repaired." while repairs are queued: records
    // are read only when no repair may still bring some back.
    void CheckNoRepairIsPending();

    // Takes one bank that became unavailable out of service and records it as unavailable, so
    // that it can be added again. Failures end the handling of that bank only.
    virtual void HandleUnavailableBank(const ImBankManager::SmBankIdentity& bank);

private:
    // Plain errors when the table is missing, a repair is queued or a bank is unavailable.
    void CheckTableIsAvailableForReadingRecords(const std::string& tableName);
    // Failures are CmDatabaseError type 6 "Error removing bank from database!".
    void RemoveBankInternal(const NmCommon::cistring_t& bankName, bool removeContents, bool writeCacheInformation,
                            bool log);
    // Failures are CmDatabaseError type 13 "Error applying configuration of database!".
    void ApplyConfiguration(const std::vector<SmBankConfigurationChange>& changes);

    NmTimeStamp::CmTimeStamp m_lastMaintenanceTime;
    // The database's own copy. It is declared ahead of m_workers, so it is built before that
    // member and destroyed after it.
    DatabaseConfiguration m_configuration;
    ImEventSink& m_eventSink;
    ImArchiveScheduleMonitor& m_scheduleNotifier;
    ImArchiveTaskManager& m_archiveTaskManager;
    SmRepairInfo& m_repairInfo;
    // A reference to the caller's std::function, not a copy. A lambda passed straight to the
    // constructor would become a temporary that is gone once the constructor's call ends, so
    // callers need a named stop_query_t that outlives the database.
    const stop_query_t& m_stopQuery;
    // The archive methods use it without a null check, so the factory must return a complete set
    // of parts.
    std::shared_ptr<Workers> m_workers;
    DatabaseConfiguration* m_configurationPointer;
    // Held by value, which is why its header is included above. As the last member it is destroyed
    // first, while m_workers still holds the parts.
    ArchiveScheduler m_archiveScheduler;
};
} // namespace NmDatabase
