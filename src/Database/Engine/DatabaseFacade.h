/*
 * Declares the concrete IDatabaseFacade through which the rest of the program reaches a
 * CmDatabase. InstallMaker registers it with a maker, which then hands it out as an interface
 * pointer, so callers need not know this class. Tables are opened or created first, and the
 * resulting object or its name is passed to later calls; cursors and dump numbers are likewise
 * handed out by an open call and given back to a matching close call. The facade keeps no list of
 * what is open, so pairing those calls is up to the caller.
 */
#pragma once

#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/IDatabaseFacade.h"

#include <functional>
#include <memory>

namespace NmDatabase
{
// Declarations are enough here because these types appear only as references or behind a
// shared_ptr. Includers are thus spared the database's own headers, which the implementation file
// includes.
class CmDatabase;
class ImArchiveScheduleMonitor;
class ImArchiveTaskManager;
class ImEventSink;
struct SmRepairInfo;

// The database the server builds when it starts and holds until it has stopped its threads. It
// builds the database object and hands it every operation, with three additions: an added bank's
// alternate id is checked and completed, the operations the server addresses to a table object go
// straight to that table, and the table-record fields are read from the table's cache record. It
// holds no state besides the database object, so any number of threads may call it at once.
class DatabaseFacade : public IDatabaseFacade
{
public:
    using stop_t = std::function<bool()>;

    // The references are the server's and outlive the facade. Errors building the database
    // object pass to the caller.
    DatabaseFacade(DatabaseConfiguration configuration, ImEventSink& eventSink,
                   ImArchiveScheduleMonitor& scheduleNotifier, ImArchiveTaskManager& archiveTaskManager,
                   SmRepairInfo& repairInfo, const stop_t& stopQuery);
    // A copy would share the same CmDatabase through the shared_ptr, giving two facades over one
    // database. Deleting the copy operations also means no move is generated, so the object stays
    // where it was built.
    DatabaseFacade(const DatabaseFacade&) = delete;
    DatabaseFacade& operator=(const DatabaseFacade&) = delete;
    // The facade is owned through a pointer to IDatabaseFacade, so destruction has to be virtual
    // to release m_database.
    ~DatabaseFacade() override;

    // Lets the server's start build this facade.
    static void InstallMaker();

    // An empty alternate id becomes a new GUID text; any other must be one or more ASCII letters,
    // digits and '-', else NmError::CmError "Invalid alternate id '<id>'.". The id names the
    // bank's folders and files, so nothing else may pass.
    static void EnsureValidAlternateId(SmAddBankParameters& bank);

    // Methods taking a table_t& do not share ownership of the table, so the caller must hold its
    // table_ptr_t for as long as the call runs.
    void RaiseEvent(table_t& table, uint32_t eventId, uint32_t severity, const std::string& text) override;
    table_ptr_t CreateTable(const std::string& tableName, const NmFile::CmDirectory& bank,
                            const std::string& description, const std::string& group, uint32_t columnMask,
                            const std::string& deviceType) override;
    table_ptr_t CreateTableExclusively(const std::string& tableName, const NmFile::CmDirectory& bank,
                                       const std::string& description, const std::string& group, uint32_t columnMask,
                                       const std::string& deviceType) override;
    table_ptr_t OpenTable(const std::string& tableName) override;
    write_cursor_t OpenTableWriteCursor(table_t& table) override;
    // Fails while a repair is pending, as does OpenArchiveReadCursor; these are the two calls that
    // the facade itself guards this way.
    read_cursor_ptr_t OpenTableReadCursor(table_t& table) override;
    uint64_t OpenTableDumpReader(const std::string& tableName) override;
    // The pointer is taken as const, so the caller's copy is still set after closing and has to be
    // dropped by the caller.
    void CloseTable(const table_ptr_t& table) override;
    void CheckBanks() override;
    void CloseTableReadCursor(table_t& table, read_cursor_ptr_t cursor) override;
    void CloseTableWriteCursor(table_t& table, write_cursor_t cursor, bool registerArchives) override;
    void CloseTableDumpReader(const std::string& tableName, uint64_t dumpId) override;
    // Ends a dump writer by name and number alone, whereas CloseTableDumpWriter also takes a
    // discard flag and a source name.
    void DropTableDumpWriter(const std::string& tableName, uint64_t dumpId) override;
    void CloseTableDumpWriter(const std::string& tableName, uint64_t dumpId, bool discard,
                              const std::string& sourceName) override;
    uint64_t GetNumberOfChunksInTableDump(const std::string& tableName, uint64_t dumpId) override;
    bool GetNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk) override;
    void PutNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk) override;
    std::vector<std::string> ListBanks() override;
    bool HasTables(const std::string& bankDirectory) override;
    bool BankHasData(const std::string& bankId) override;
    // Throws NmError::CmError for a malformed alternate id before the database is asked to do
    // anything. The passed object is not changed, even when an id is generated.
    void AddBank(const SmAddBankParameters& bank) override;
    void RemoveBank(const std::string& bankId, bool removeContents) override;
    uint8_t VerifyDirectoryAsBank(const std::string& path, bool tryCreate) override;
    bool VerifyDirectoryAsNewBank(const std::string& path) override;
    bool VerifyDirectoryExistence(const std::string& path) override;
    void SetMasterPasswordOfBank(const std::string& bankId, std::string password) override;
    bool TriggerArchivingOfBank(const std::string& bankPath) override;
    void MakeDirectory(const std::string& path) override;
    std::vector<std::string> ListDirectories(const std::string& path) override;
    std::vector<SmBankStatus> ListBankStatus() override;
    std::vector<SmFilesystemDiskUsage> ListFilesystemDiskUsage() override;
    SmBankDiskUsage GetDiskUsageOfBank(const std::string& bankId) override;
    std::list<SmArchiveProgressInfo> GetArchiveProgressInfo() override;
    SmRepairProgress GetRepairInfo() override;
    void ApplyCertificate(const std::string& certificateXml) override;
    void ApplyBankDescription(const std::string& bankId, const std::string& description) override;
    void ApplyTableConfiguration(const SmTableConfiguration& configuration) override;
    void ApplyStorageConfiguration(const std::vector<SmStorageConfiguration>& configurations) override;
    std::string GetBankConfiguration(const std::string& bankId) override;
    bool TableHasData(const std::string& tableName) override;
    std::vector<NmCommon::cistring_t> ListTableNames(const NmFile::CmDirectory& bank, bool includeArchives) override;
    // This overload and the one taking a task must both be declared here, since declaring just one
    // would hide the other from calls made through this class.
    bool DeleteTable(const std::string& tableName, uint16_t option) override;
    void MoveTableToOtherBank(const std::string& tableName, const NmFile::CmDirectory& destinationBank,
                              const std::string& password, uint32_t encryptionAlgorithm, uint16_t value,
                              bool sign) override;
    std::string EncryptTable(const std::string& tableName, std::string password, uint32_t encryptionAlgorithm,
                             uint32_t value) override;
    void SignTable(const std::string& tableName, bool sign) override;
    void MoveAllTablesToOtherBank(const NmFile::CmDirectory& sourceBank,
                                  const NmFile::CmDirectory& targetBank) override;
    std::string MakeTableArchiveOfOtherTable(const std::string& archiveTableName,
                                             const std::string& otherTableName) override;
    std::string CreateLocalArchiveOfTable(const std::string& tableName) override;
    // Returns the number that PutNextChunkOfTableDump needs, followed by either
    // CloseTableDumpWriter or DropTableDumpWriter; the same table name goes with it each time.
    uint64_t OpenTableDumpWriter(const std::string& tableName) override;
    std::vector<SmTableDiskUsage> GetDiskUsageOfTable(const std::string& tableName) override;
    void GetDataFilesOfTable(table_t& table, std::list<NmFile::CmFile>& files,
                             const NmTimeStamp::CmTimeSlice& slice) override;
    read_cursor_ptr_t OpenArchiveReadCursor(table_t& table) override;
    void SetStickers(const std::vector<table_stickers_t>& stickers) override;
    void CreateSticker(const std::string& tableName, const SmSticker& sticker) override;
    void UpdateSticker(const std::string& tableName, const SmSticker& sticker) override;
    void DeleteSticker(const std::string& tableName, const std::string& stickerId) override;
    uint64_t GetStickerSize(const std::string& tableName, const std::string& stickerId) override;
    NmTimeStamp::CmTimeStamp GetEarliestMediaTime(const std::string& tableName) override;
    bool TableExists(const std::string& tableName, bool includeArchives) override;
    void AddRecords(table_t& table, write_cursor_t cursor, const std::vector<SmRecordToAdd>& records,
                    const std::vector<NmCommon::cistring_t>& columnIds) override;
    bool IsBankMasterPasswordValid(const std::string& bankPath, const std::string& password) override;
    // Looks the id up on the table for one particular write cursor, so the cursor has to be opened
    // first and the id belongs with that cursor.
    NmCommon::cistring_t GetColumnIdOfTableWriteCursor(table_t& table, write_cursor_t cursor,
                                                       const NmCommon::cistring_t& columnName) override;
    std::string GetNameOfTable(table_t& table) override;
    std::string GetDescriptionOfTable(table_t& table) override;
    // Unlike OpenTableWriteCursor, this goes straight to the table and opens without integrity.
    write_cursor_t OpenWriteCursorOfTable(table_t& table) override;
    uint32_t GetTypeOfColumn(table_t& table, const NmCommon::cistring_t& columnName) override;
    void SetMetaDataOfTable(table_t& table, const std::string& key, const std::string& value) override;
    // Gives an empty string for an unknown key. It reads the configuration record anew on each
    // call, so several keys are cheaper to read from one GetConfigurationOfTable result.
    std::string GetMetaDataOfTable(table_t& table, const std::string& key) override;
    std::string GetArchiveSourceOfTable(table_t& table) override;
    // Returned by value, so the caller holds a snapshot that does not follow later changes to the
    // table. The description, metadata and archive source getters are built on this call.
    SmTableBankCacheInformation GetConfigurationOfTable(const std::string& tableName) override;
    std::list<std::string> ListColumnNames(table_t& table) override;
    void BeginBufferingRecordsOfTable(table_t& table) override;
    void ClearBufferOfTable(table_t& table, bool keepRecent) override;
    void CommitRecordsOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& until) override;
    void BreakSequenceOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& time) override;
    // In the three time range calls the results come back through the reference parameters, and
    // found is separate from the ranges, so callers should test it instead of relying on what the
    // ranges held before.
    void GetTimeRangesOfColumn(table_t& table, const NmCommon::cistring_t& columnName, bool fromTables,
                               time_slices_t& ranges, bool& found) override;
    void GetTimeRangesOfColumnInTimeRange(table_t& table, const NmCommon::cistring_t& columnName, bool fromTables,
                                          const NmTimeStamp::CmTimeSlice& range, time_slices_t& ranges,
                                          bool& found) override;
    void GetTimeRangesOfColumnExt(table_t& table, const NmCommon::cistring_t& columnName, time_slices_t& outerRanges,
                                  time_slices_t& innerRanges, bool& found) override;

    // The remaining operations serve background work such as repair, archiving and queued
    // deletion. The facade starts no thread for them, so a call lasts as long as the database's
    // work does.
    bool DoPeriodicWork() override;
    void FlushRecords() override;
    void RepairBlocking() override;
    void CancelRepair() override;
    NmTimeStamp::CmTimeSpan RunScheduledArchiving() override;
    void DeleteTable(const IDeleteTaskQueue::SmDeleteTaskData& task) override;
    void ArchivingBegun(const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank) override;
    void ArchivingCompleted(const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank) override;
    void ArchiveTable(ImArchiveProgressCallback& progress, const IArchiveTaskQueue::ArchiveTaskData& task) override;

private:
    // Set once by the constructor and not reassigned afterwards, which is what lets several
    // threads read the pointer without a lock. A method that replaced it would break that.
    std::shared_ptr<CmDatabase> m_database;
};
} // namespace NmDatabase
