#pragma once

#include "Database/Tasks/BackgroundWork.h"
#include "Database/Records/BankStatus.h"
#include "Database/Core/ITable.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
class CmChunk;
class ImServerTableReadCursor;
class ImTableWriteCursor;
struct SmAddBankParameters;
struct SmArchiveProgressInfo;
struct SmRepairProgress;
struct SmSticker;
struct SmStorageConfiguration;
struct SmTableBankCacheInformation;
struct SmTableConfiguration;

// The media database as the server's request handlers use it. Table arguments are the table
// objects the server found for the request. Failures throw the database's or the table's errors
// unchanged. Any number of threads may call at once.
//
// The operations keep their order: the server is built against it.
class IDatabaseAPI
{
public:
    using table_t = NmInterface::ImTable;
    using table_ptr_t = std::shared_ptr<NmInterface::ImTable>;
    using write_cursor_t = ImTableWriteCursor*;
    using read_cursor_ptr_t = std::shared_ptr<ImServerTableReadCursor>;
    using time_slices_t = std::vector<NmTimeStamp::CmTimeSlice>;
    // The stickers of one table.
    using table_stickers_t = std::pair<std::string, std::vector<SmSticker>>;

    virtual void RaiseEvent(table_t& table, uint32_t eventId, uint32_t severity, const std::string& text) = 0;
    // Also opens a table that exists.
    virtual table_ptr_t CreateTable(const std::string& tableName, const NmFile::CmDirectory& bank,
                                    const std::string& description, const std::string& group, uint32_t columnMask,
                                    const std::string& deviceType) = 0;
    virtual table_ptr_t CreateTableExclusively(const std::string& tableName, const NmFile::CmDirectory& bank,
                                               const std::string& description, const std::string& group,
                                               uint32_t columnMask, const std::string& deviceType) = 0;
    virtual table_ptr_t OpenTable(const std::string& tableName) = 0;
    // The live write path, through the table's master table.
    virtual write_cursor_t OpenTableWriteCursor(table_t& table) = 0;
    virtual read_cursor_ptr_t OpenTableReadCursor(table_t& table) = 0;
    virtual uint64_t OpenTableDumpReader(const std::string& tableName) = 0;
    virtual void CloseTable(const table_ptr_t& table) = 0;
    virtual void CheckBanks() = 0;
    virtual void CloseTableReadCursor(table_t& table, read_cursor_ptr_t cursor) = 0;
    virtual void CloseTableWriteCursor(table_t& table, write_cursor_t cursor, bool registerArchives) = 0;
    virtual void CloseTableDumpReader(const std::string& tableName, uint64_t dumpId) = 0;
    // For dump writers still open when a client goes away.
    virtual void DropTableDumpWriter(const std::string& tableName, uint64_t dumpId) = 0;
    virtual void CloseTableDumpWriter(const std::string& tableName, uint64_t dumpId, bool discard,
                                      const std::string& sourceName) = 0;
    virtual uint64_t GetNumberOfChunksInTableDump(const std::string& tableName, uint64_t dumpId) = 0;
    // False at the end of the dump.
    virtual bool GetNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk) = 0;
    // The chunk stays the caller's.
    virtual void PutNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk) = 0;
    virtual std::vector<std::string> ListBanks() = 0;
    virtual bool HasTables(const std::string& bankDirectory) = 0;
    virtual bool BankHasData(const std::string& bankId) = 0;
    // An empty alternate id is given a new GUID text; one that is not made of ASCII letters,
    // digits and '-' is refused before the database is asked. The caller's descriptor is kept.
    virtual void AddBank(const SmAddBankParameters& bank) = 0;
    virtual void RemoveBank(const std::string& bankId, bool removeContents) = 0;
    virtual uint8_t VerifyDirectoryAsBank(const std::string& path, bool tryCreate) = 0;
    virtual bool VerifyDirectoryAsNewBank(const std::string& path) = 0;
    virtual bool VerifyDirectoryExistence(const std::string& path) = 0;
    virtual void SetMasterPasswordOfBank(const std::string& bankId, std::string password) = 0;
    virtual bool TriggerArchivingOfBank(const std::string& bankPath) = 0;
    virtual void MakeDirectory(const std::string& path) = 0;
    virtual std::vector<std::string> ListDirectories(const std::string& path) = 0;
    virtual std::vector<SmBankStatus> ListBankStatus() = 0;
    virtual std::vector<SmFilesystemDiskUsage> ListFilesystemDiskUsage() = 0;
    virtual SmBankDiskUsage GetDiskUsageOfBank(const std::string& bankId) = 0;
    virtual std::list<SmArchiveProgressInfo> GetArchiveProgressInfo() = 0;
    virtual SmRepairProgress GetRepairInfo() = 0;
    virtual void ApplyCertificate(const std::string& certificateXml) = 0;
    virtual void ApplyBankDescription(const std::string& bankId, const std::string& description) = 0;
    virtual void ApplyTableConfiguration(const SmTableConfiguration& configuration) = 0;
    virtual void ApplyStorageConfiguration(const std::vector<SmStorageConfiguration>& configurations) = 0;
    virtual std::string GetBankConfiguration(const std::string& bankId) = 0;
    virtual bool TableHasData(const std::string& tableName) = 0;
    virtual std::vector<NmCommon::cistring_t> ListTableNames(const NmFile::CmDirectory& bank, bool includeArchives) = 0;
    virtual bool DeleteTable(const std::string& tableName, uint16_t option) = 0;
    virtual void MoveTableToOtherBank(const std::string& tableName, const NmFile::CmDirectory& destinationBank,
                                      const std::string& password, uint32_t encryptionAlgorithm, uint16_t value,
                                      bool sign) = 0;
    virtual std::string EncryptTable(const std::string& tableName, std::string password, uint32_t encryptionAlgorithm,
                                     uint32_t value) = 0;
    virtual void SignTable(const std::string& tableName, bool sign) = 0;
    virtual void MoveAllTablesToOtherBank(const NmFile::CmDirectory& sourceBank,
                                          const NmFile::CmDirectory& targetBank) = 0;
    virtual std::string MakeTableArchiveOfOtherTable(const std::string& archiveTableName,
                                                     const std::string& otherTableName) = 0;
    virtual std::string CreateLocalArchiveOfTable(const std::string& tableName) = 0;
    virtual uint64_t OpenTableDumpWriter(const std::string& tableName) = 0;
    // One entry per bank on which the table has data.
    virtual std::vector<SmTableDiskUsage> GetDiskUsageOfTable(const std::string& tableName) = 0;
    virtual void GetDataFilesOfTable(table_t& table, std::list<NmFile::CmFile>& files,
                                     const NmTimeStamp::CmTimeSlice& slice) = 0;
    // Reads the table together with its archives.
    virtual read_cursor_ptr_t OpenArchiveReadCursor(table_t& table) = 0;
    virtual void SetStickers(const std::vector<table_stickers_t>& stickers) = 0;
    virtual void CreateSticker(const std::string& tableName, const SmSticker& sticker) = 0;
    virtual void UpdateSticker(const std::string& tableName, const SmSticker& sticker) = 0;
    virtual void DeleteSticker(const std::string& tableName, const std::string& stickerId) = 0;
    virtual uint64_t GetStickerSize(const std::string& tableName, const std::string& stickerId) = 0;
    virtual NmTimeStamp::CmTimeStamp GetEarliestMediaTime(const std::string& tableName) = 0;
    virtual bool TableExists(const std::string& tableName, bool includeArchives) = 0;
    // One record per column id; the record flags go to the columns' writers.
    virtual void AddRecords(table_t& table, write_cursor_t cursor, const std::vector<SmRecordToAdd>& records,
                            const std::vector<NmCommon::cistring_t>& columnIds) = 0;
    virtual bool IsBankMasterPasswordValid(const std::string& bankPath, const std::string& password) = 0;
    virtual NmCommon::cistring_t GetColumnIdOfTableWriteCursor(table_t& table, write_cursor_t cursor,
                                                               const NmCommon::cistring_t& columnName) = 0;
    virtual std::string GetNameOfTable(table_t& table) = 0;
    virtual std::string GetDescriptionOfTable(table_t& table) = 0;
    // The table object's own write cursor.
    virtual write_cursor_t OpenWriteCursorOfTable(table_t& table) = 0;
    virtual uint32_t GetTypeOfColumn(table_t& table, const NmCommon::cistring_t& columnName) = 0;
    virtual void SetMetaDataOfTable(table_t& table, const std::string& key, const std::string& value) = 0;
    // Keys compare with case; a missing key reads as the empty text.
    virtual std::string GetMetaDataOfTable(table_t& table, const std::string& key) = 0;
    virtual std::string GetArchiveSourceOfTable(table_t& table) = 0;
    virtual SmTableBankCacheInformation GetConfigurationOfTable(const std::string& tableName) = 0;
    virtual std::list<std::string> ListColumnNames(table_t& table) = 0;
    virtual void BeginBufferingRecordsOfTable(table_t& table) = 0;
    virtual void ClearBufferOfTable(table_t& table, bool keepRecent) = 0;
    virtual void CommitRecordsOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& until) = 0;
    virtual void BreakSequenceOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void GetTimeRangesOfColumn(table_t& table, const NmCommon::cistring_t& columnName, bool fromTables,
                                       time_slices_t& ranges, bool& found) = 0;
    virtual void GetTimeRangesOfColumnInTimeRange(table_t& table, const NmCommon::cistring_t& columnName,
                                                  bool fromTables, const NmTimeStamp::CmTimeSlice& range,
                                                  time_slices_t& ranges, bool& found) = 0;
    virtual void GetTimeRangesOfColumnExt(table_t& table, const NmCommon::cistring_t& columnName,
                                          time_slices_t& outerRanges, time_slices_t& innerRanges, bool& found) = 0;
    virtual ~IDatabaseAPI() = default;
};

// The database interface and the faces of it the server's background threads drive.
class IDatabaseFacade : public IDatabaseAPI,
                        public IPeriodicWork,
                        public IRecordFlushing,
                        public IRepairExecution,
                        public IArchivingScheduling,
                        public IArchivingDeletion,
                        public IArchivingExecution
{
public:
    using IArchivingDeletion::DeleteTable;
    using IDatabaseAPI::DeleteTable;
};
} // namespace NmDatabase
