#pragma once

#include "Database/Tasks/TaskQueueInterfaces.h"
#include "Database/ArchiveTables/DatabaseArchives.h"
#include "Database/BankLoader/MasterTableRegistration.h"
#include "Database/Core/PendingDelete.h"
#include "Database/Core/Sticker.h"
#include "Database/Core/ITable.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
class CmChunk;
class ImArchiveProgressCallback;
class ImServerTableReadCursor;
struct SmRepairInfo;
struct SmTableBankSettings;
struct SmTableConfigurationChange;

// The database's one entry point for named tables: the database object forwards every table
// request here, the archiver plans over all archives through the first face, bank loading hands
// over the tables of each loaded bank, and postponed folder deletions are kept through the
// second. Any thread may call; requests on one name run one after the other through the
// reservations. Banks are named by the identity the storage bank gives its tables.
class IMasterTableManager : public ImDatabaseArchives, public IPendingDelete, public ImMasterTableRegistration
{
public:
    using tables_t = ImMasterTableRegistration::tables_t;
    using table_t = std::shared_ptr<NmInterface::ImTable>;
    using table_list_t = std::list<table_t>;
    using slices_t = std::vector<NmTimeStamp::CmTimeSlice>;
    using bank_sizes_t = std::map<NmCommon::cistring_t, std::pair<uint64_t, uint64_t>>;
    using dump_handle_t = NmInterface::ImTable::dump_handle_t;
    using write_cursor_t = NmInterface::ImTable::write_cursor_handle_t;
    using records_t = std::vector<SmRecordToAdd>;
    using column_ids_t = std::vector<NmCommon::cistring_t>;
    using archive_task_t = IArchiveTaskQueue::ArchiveTaskData;
    // The stickers of each table, by table name.
    using table_stickers_t = std::vector<std::pair<std::string, std::vector<SmSticker>>>;

    virtual ~IMasterTableManager() = default;

    // Called when the database closes, after all banks were removed.
    virtual void Clear() = 0;
    virtual void CloseTable(const table_t& table) = 0;
    // TableExists: see ImMasterTableRegistration. The master tables forget their archives in
    // the bank; its open tables leave the table manager, detached from their storage, into
    // `tables`.
    virtual void RemoveTablesOfBank(table_list_t& tables, uint64_t bank) = 0;
    // AddTables: see ImMasterTableRegistration.
    // Nothing is deleted before the first Public_SetStickers.
    virtual bool IsStickersInitialized() = 0;
    // Fails with "Stickers has not been initialized" before the stickers are set. A master table
    // left empty is dropped.
    virtual bool Public_DeleteTable(const std::string& name, uint16_t flags) = 0;
    // False, leaving the archive, when a sticker locks it.
    virtual bool DeleteArchiveTable(const std::string& name, const std::string& archive) = 0;
    virtual bool IsTableOpen(const std::string& name, bool includeArchives) = 0;
    virtual void ListTablesOfBank(table_list_t& tables, const NmFile::CmDirectory& bank, bool includeArchives) = 0;
    virtual void Public_OpenTable(table_t& table, const std::string& name) = 0;
    virtual void ApplyTableConfiguration(const std::string& name, const SmTableConfigurationChange& configuration) = 0;
    virtual void Public_GetConfigurationOfTable(SmTableBankSettings& configuration, const std::string& name) = 0;
    virtual void Public_SetMetaDataOfTable(NmInterface::ImTable& table, const std::string& key,
                                           const std::string& value) = 0;
    // With banks unavailable, a table without data cannot be told from one whose data is there.
    virtual bool Public_TableHasData(const std::string& name, bool banksUnavailable) = 0;
    virtual void Public_GetDiskUsageOfTable(bank_sizes_t& banks, const std::string& name) = 0;
    // One of ArchiveExecution's statuses; 2 when the task's live table has no master table.
    virtual int32_t ArchiveTable(ImArchiveProgressCallback& progress, const archive_task_t& task) = 0;
    virtual void Public_CreateTable(table_t& table, const std::string& name, const NmFile::CmDirectory& bank,
                                    const std::string& description, const std::string& group, uint32_t columnMask,
                                    const std::string& deviceType) = 0;
    virtual void Public_CreateTableExclusively(table_t& table, const std::string& name, const NmFile::CmDirectory& bank,
                                               const std::string& description, const std::string& group,
                                               uint32_t columnMask, const std::string& deviceType) = 0;
    // CmTableError code 18 around what failed; `archiveName` stays empty when there was nothing.
    virtual void Public_CreateLocalArchiveOfTable(std::string& archiveName, const std::string& name) = 0;
    // A table lies in the bank.
    virtual bool Public_HasTables(const NmFile::CmDirectory& bank) = 0;
    virtual std::list<std::string> Public_ListTableNames(const NmFile::CmDirectory& bank, bool includeArchives) = 0;
    virtual void Public_GetDataFilesOfTable(NmInterface::ImTable& table, const NmTimeStamp::CmTimeSlice& slice,
                                            std::list<NmFile::CmFile>& files) = 0;
    // Splits the live table by the configured split settings when a split is due.
    virtual void Public_AddRecords(NmInterface::ImTable& table, write_cursor_t cursor, const records_t& records,
                                   const column_ids_t& columnIds) = 0;
    // A live table idle longer than `limit` becomes a local archive; a busy one waits for the
    // next check.
    virtual void CheckLiveTables(const NmTimeStamp::CmTimeSpan& limit) = 0;
    virtual write_cursor_t Public_OpenTableWriteCursor(NmInterface::ImTable& table) = 0;
    // The password is folded to the algorithm's key length first.
    virtual void Public_EncryptTable(std::string& archiveName, const std::string& name, const std::string& password,
                                     uint32_t algorithm, uint64_t sizeToEncrypt) = 0;
    virtual void Public_SignTable(const std::string& name, bool enable) = 0;
    // Reads the archives and the live table as one table.
    virtual void Public_OpenCursor(std::shared_ptr<ImServerTableReadCursor>& cursor, NmInterface::ImTable& table) = 0;
    virtual bool Public_CloseTableReadCursor(NmInterface::ImTable& table,
                                             const std::shared_ptr<ImServerTableReadCursor>& cursor) = 0;
    virtual void Public_CloseTableWriteCursor(NmInterface::ImTable& table, write_cursor_t cursor,
                                              bool registerArchives) = 0;
    virtual NmTimeStamp::CmTimeStamp Public_GetEarliestMediaTime(const std::string& name,
                                                                 const NmTimeStamp::CmTimeStamp& defaultTime) = 0;
    // The table of `name` with its archives joins the master table of `otherName`.
    virtual void Public_MakeTableArchiveOfOtherTable(const std::string& name, const std::string& otherName) = 0;
    virtual bool BankHasData(uint64_t bank) = 0;
    virtual uint64_t GetLockedSizeInBank(uint64_t bank) = 0;
    // Runs on the repair thread for a table folder that failed to load. Reports through events
    // only; never throws for a failed repair.
    virtual void RepairTable(const std::string& folder, SmRepairInfo& repairInfo) = 0;
    // Every live table of `bank` with its own encryption and signing; its archives go with it.
    // The first failure stops the moves.
    virtual void MoveAllTablesToOtherBank(const NmFile::CmDirectory& bank, const NmFile::CmDirectory& target) = 0;
    // Without a password the table is not encrypted, whatever the algorithm. CmTableError code
    // 19 around what failed.
    virtual void Public_MoveTableToOtherBank(const std::string& name, const NmFile::CmDirectory& target,
                                             const std::string& password, uint32_t algorithm, uint64_t sizeToEncrypt,
                                             bool sign) = 0;
    virtual dump_handle_t Public_OpenTableDumpReader(const std::string& name) = 0;
    virtual dump_handle_t Public_OpenTableDumpWriter(const std::string& name) = 0;
    virtual void Public_CloseTableDumpReader(const std::string& name, dump_handle_t reader) = 0;
    virtual void Public_RemoveReservedTable(const std::string& name, dump_handle_t writer) = 0;
    // Unless `discard`, the dumped table becomes an archive of `sourceName`.
    virtual void Public_CloseTableDumpWriter(const std::string& name, dump_handle_t writer, bool discard,
                                             const std::string& sourceName) = 0;
    virtual uint64_t Public_GetNumberOfChunksInTableDump(const std::string& name, dump_handle_t handle) = 0;
    // False at the end of the dump.
    virtual bool Public_GetNextChunkOfTableDump(const std::string& name, dump_handle_t handle, CmChunk& chunk) = 0;
    virtual void Public_PutNextChunkOfTableDump(const std::string& name, dump_handle_t handle, CmChunk& chunk) = 0;
    virtual void Public_ClearBufferOfTable(NmInterface::ImTable& table, bool keepRecent) = 0;
    virtual void Public_CommitRecordsOfTable(NmInterface::ImTable& table, const NmTimeStamp::CmTimeStamp& time) = 0;
    // Records from `time` on start a new sequence.
    virtual void Public_BreakSequenceOfTable(NmInterface::ImTable& table, const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void Public_GetTimeRangesOfColumn(NmInterface::ImTable& table, const NmCommon::cistring_t& column,
                                              bool fromTables, slices_t& ranges, bool& found) = 0;
    virtual void Public_GetTimeRangesOfColumnInTimeRange(NmInterface::ImTable& table,
                                                         const NmCommon::cistring_t& column, bool fromTables,
                                                         const NmTimeStamp::CmTimeSlice& slice, slices_t& ranges,
                                                         bool& found) = 0;
    virtual void Public_GetTimeRangesOfColumnExt(NmInterface::ImTable& table, const NmCommon::cistring_t& column,
                                                 slices_t& outer, slices_t& inner, bool& found) = 0;
    // Succeeds once in the manager's life, even with no entries, and opens deletion; entries
    // set before a failure keep their stickers. CmDatabaseError "Error setting stickers" around
    // what failed.
    virtual void Public_SetStickers(const table_stickers_t& entries) = 0;
    // The four single-sticker operations fail wrapped before Public_SetStickers.
    virtual void Public_CreateSticker(const std::string& name, const SmSticker& sticker) = 0;
    virtual void Public_UpdateSticker(const std::string& name, const SmSticker& sticker) = 0;
    virtual void Public_DeleteSticker(const std::string& name, const std::string& id) = 0;
    virtual uint64_t Public_GetStickerSize(const std::string& name, const std::string& id) = 0;
    virtual bool HasLockedArchiveInBank(uint64_t bank) = 0;
};
} // namespace NmDatabase
