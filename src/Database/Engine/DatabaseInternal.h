#pragma once

#include "Database/Tasks/BackgroundWork.h"
#include "Database/BankLoader/IBankLoader.h"
#include "Database/Records/BankStatus.h"
#include "Database/Core/ITable.h"
#include "Database/Core/ITableWriteCursor.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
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

// The database engine's own operations, as the facade calls them. Arguments and results are
// those of the facade's operations of the same role; each failure is the engine's error.
//
// The operations keep their order: the facade is built against it.
class IDatabaseInternalAPI
{
public:
    using table_t = NmInterface::ImTable;
    using table_ptr_t = std::shared_ptr<NmInterface::ImTable>;
    using write_cursor_t = ImTableWriteCursor*;
    using read_cursor_ptr_t = std::shared_ptr<ImServerTableReadCursor>;
    using time_slices_t = std::vector<NmTimeStamp::CmTimeSlice>;
    using table_stickers_t = std::pair<std::string, std::vector<SmSticker>>;

    virtual void Public_RaiseEvent(table_t& table, uint32_t eventId, uint32_t severity, const std::string& text) = 0;
    virtual table_ptr_t Public_CreateTable(const std::string& tableName, const NmFile::CmDirectory& bank,
                                           const std::string& description, const std::string& group,
                                           uint32_t columnMask, const std::string& deviceType) = 0;
    virtual table_ptr_t Public_CreateTableExclusively(const std::string& tableName, const NmFile::CmDirectory& bank,
                                                      const std::string& description, const std::string& group,
                                                      uint32_t columnMask, const std::string& deviceType) = 0;
    virtual table_ptr_t Public_OpenTable(const std::string& tableName) = 0;
    virtual write_cursor_t Public_OpenTableWriteCursor(table_t& table) = 0;
    virtual uint64_t Public_OpenTableDumpReader(const std::string& tableName) = 0;
    virtual void Public_CloseTable(const table_ptr_t& table) = 0;
    // Takes the banks that went away out of service; a check already running elsewhere makes
    // this one return at once.
    virtual void Public_CheckBanks() = 0;
    virtual void Public_CloseTableReadCursor(table_t& table, read_cursor_ptr_t cursor) = 0;
    virtual void Public_CloseTableWriteCursor(table_t& table, write_cursor_t cursor, bool registerArchives) = 0;
    virtual void Public_CloseTableDumpReader(const std::string& tableName, uint64_t dumpId) = 0;
    virtual void Public_DropTableDumpWriter(const std::string& tableName, uint64_t dumpId) = 0;
    virtual void Public_CloseTableDumpWriter(const std::string& tableName, uint64_t dumpId, bool discard,
                                             const std::string& sourceName) = 0;
    virtual uint64_t Public_GetNumberOfChunksInTableDump(const std::string& tableName, uint64_t dumpId) = 0;
    virtual bool Public_GetNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk) = 0;
    virtual void Public_PutNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk) = 0;
    virtual std::vector<std::string> Public_ListBanks() = 0;
    virtual bool Public_HasTables(const std::string& bankDirectory) = 0;
    virtual bool Public_BankHasData(const std::string& bankId) = 0;
    // An unavailable bank comes back as the loader reported it, with nothing else done.
    virtual SmAddBankResult Public_AddBank(const SmAddBankParameters& bank) = 0;
    virtual void Public_RemoveBank(const std::string& bankId, bool removeContents) = 0;
    virtual uint8_t Public_VerifyDirectoryAsBank(const std::string& path, bool tryCreate) = 0;
    virtual bool Public_VerifyDirectoryAsNewBank(const std::string& path) = 0;
    virtual bool Public_VerifyDirectoryExistence(const std::string& path) = 0;
    virtual void Public_SetMasterPasswordOfBank(const std::string& bankId, std::string password) = 0;
    virtual bool Public_TriggerArchivingOfBank(const std::string& bankPath) = 0;
    virtual std::string Public_GetBankConfiguration(const std::string& bankId) = 0;
    virtual void Public_MakeDirectory(const std::string& path) = 0;
    virtual std::vector<std::string> Public_ListDirectories(const std::string& path) = 0;
    virtual std::vector<SmBankStatus> Public_ListBankStatus() = 0;
    virtual std::vector<SmFilesystemDiskUsage> Public_ListFilesystemDiskUsage() = 0;
    virtual SmBankDiskUsage Public_GetBankDiskUsage(const std::string& bankId) = 0;
    virtual std::list<SmArchiveProgressInfo> Public_GetArchiveProgressInfo() = 0;
    virtual SmRepairProgress Public_GetRepairInfo() = 0;
    virtual void Public_ApplyCertificate(const std::string& certificateXml) = 0;
    virtual void Public_ApplyBankDescription(const std::string& bankId, const std::string& description) = 0;
    virtual void Public_ApplyTableConfiguration(const SmTableConfiguration& configuration) = 0;
    virtual void Public_ApplyStorageConfiguration(const std::vector<SmStorageConfiguration>& configurations) = 0;
    virtual bool Public_TableHasData(const std::string& tableName) = 0;
    virtual std::vector<NmCommon::cistring_t> Public_ListTableNames(const NmFile::CmDirectory& bank,
                                                                    bool includeArchives) = 0;
    virtual bool Public_DeleteTable(const std::string& tableName, uint16_t option) = 0;
    virtual void Public_MoveTableToOtherBank(const std::string& tableName, const NmFile::CmDirectory& destinationBank,
                                             const std::string& password, uint32_t encryptionAlgorithm, uint16_t value,
                                             bool sign) = 0;
    virtual std::string Public_EncryptTable(const std::string& tableName, std::string password,
                                            uint32_t encryptionAlgorithm, uint32_t value) = 0;
    virtual void Public_SignTable(const std::string& tableName, bool sign) = 0;
    virtual void Public_MoveAllTablesToOtherBank(const NmFile::CmDirectory& sourceBank,
                                                 const NmFile::CmDirectory& targetBank) = 0;
    virtual std::string Public_MakeTableArchiveOfOtherTable(const std::string& archiveTableName,
                                                            const std::string& otherTableName) = 0;
    virtual std::string Public_CreateLocalArchiveOfTable(const std::string& tableName) = 0;
    virtual uint64_t Public_OpenTableDumpWriter(const std::string& tableName) = 0;
    virtual std::vector<SmTableDiskUsage> Public_GetDiskUsageOfTable(const std::string& tableName) = 0;
    virtual void Public_GetDataFilesOfTable(table_t& table, std::list<NmFile::CmFile>& files,
                                            const NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual read_cursor_ptr_t Public_OpenArchiveReadCursor(table_t& table) = 0;
    virtual void Public_SetStickers(const std::vector<table_stickers_t>& stickers) = 0;
    virtual void Public_CreateSticker(const std::string& tableName, const SmSticker& sticker) = 0;
    virtual void Public_UpdateSticker(const std::string& tableName, const SmSticker& sticker) = 0;
    virtual void Public_DeleteSticker(const std::string& tableName, const std::string& stickerId) = 0;
    virtual uint64_t Public_GetStickerSize(const std::string& tableName, const std::string& stickerId) = 0;
    virtual bool Public_TableExists(const std::string& tableName, bool includeArchives) = 0;
    virtual void Public_AddRecords(table_t& table, write_cursor_t cursor, const std::vector<SmRecordToAdd>& records,
                                   const std::vector<NmCommon::cistring_t>& columnIds) = 0;
    virtual bool Public_IsBankMasterPasswordValid(const std::string& bankPath, const std::string& password) = 0;
    virtual void Public_SetMetaDataOfTable(table_t& table, const std::string& key, const std::string& value) = 0;
    virtual SmTableBankCacheInformation Public_GetConfigurationOfTable(const std::string& tableName) = 0;
    virtual NmTimeStamp::CmTimeStamp Public_GetEarliestMediaTime(const std::string& tableName) = 0;
    virtual void Public_ClearBufferOfTable(table_t& table, bool keepRecent) = 0;
    virtual void Public_CommitRecordsOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& until) = 0;
    virtual void Public_BreakSequenceOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void Public_GetTimeRangesOfColumn(table_t& table, const NmCommon::cistring_t& columnName, bool fromTables,
                                              time_slices_t& ranges, bool& found) = 0;
    virtual void Public_GetTimeRangesOfColumnInTimeRange(table_t& table, const NmCommon::cistring_t& columnName,
                                                         bool fromTables, const NmTimeStamp::CmTimeSlice& range,
                                                         time_slices_t& ranges, bool& found) = 0;
    virtual void Public_GetTimeRangesOfColumnExt(table_t& table, const NmCommon::cistring_t& columnName,
                                                 time_slices_t& outerRanges, time_slices_t& innerRanges,
                                                 bool& found) = 0;
    // Every bank the bank manager reports unavailable is taken out of service.
    virtual void Public_HandleUnavailableBanks() = 0;
    virtual ~IDatabaseInternalAPI() = default;
};

// The engine with the faces the server's background threads drive it through.
class IDatabaseInternal : public IDatabaseInternalAPI,
                          public IPeriodicWork,
                          public IRecordFlushing,
                          public IRepairExecution,
                          public IArchivingScheduling,
                          public IArchivingDeletion,
                          public IArchivingExecution
{
};
} // namespace NmDatabase
