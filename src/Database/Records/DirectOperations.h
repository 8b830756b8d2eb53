#pragma once

#include "Database/Core/Chunk.h"
#include "Database/Records/AddBankParameters.h"
#include "Database/Records/BankStatus.h"
#include "Database/Records/ConfigurationInput.h"
#include "Database/Records/IDatabaseFacade.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Core/Sticker.h"
#include "Database/Core/ITableReadCursor.h"
#include "Database/Core/ITableWriteCursor.h"
#include "Database/Tasks/BackgroundProgress.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
using client_time_slices_t = IDatabaseAPI::time_slices_t;
using client_table_names_t = std::vector<NmCommon::cistring_t>;
using client_texts_t = std::list<std::string>;
using client_chunk_ptr_t = std::unique_ptr<CmChunk>;
using client_table_stickers_t = std::vector<IDatabaseAPI::table_stickers_t>;
} // namespace NmDatabase

// The operations on tables, cursors, dumps, stickers and banks, each as (result, name,
// parameters, arguments), in slot order. The handler interface, the server client and every
// transport are written from this one list, so their slots cannot drift apart.
//
// Table handles and cursor handles are the server client's; a dump is named by its table and the
// 64-bit identifier the open returned.
#define QM_DIRECT_TABLE_OPERATIONS(X)                                                                                  \
    X(bool, TableHasData, (const std::string& tableName), (tableName))                                                 \
    X(client_table_names_t, ListTableNames, (const NmFile::CmDirectory& bank, bool includeArchives),                   \
      (bank, includeArchives))                                                                                         \
    /* Create modes: 0 open, 1 create or open, 2 create only. */                                                       \
    X(int32_t, OpenTable,                                                                                              \
      (uint32_t createMode, const std::string& tableName, const NmFile::CmDirectory& bank,                             \
       const std::string& description, const std::string& group, uint32_t columnMask, const std::string& deviceType),  \
      (createMode, tableName, bank, description, group, columnMask, deviceType))                                       \
    X(void, CloseTable, (int32_t tableHandle), (tableHandle))                                                          \
    X(bool, DeleteTable, (const std::string& tableName, uint16_t option), (tableName, option))                         \
    X(void, MoveTableToOtherBank,                                                                                      \
      (const std::string& tableName, const NmFile::CmDirectory& destinationBank, const std::string& password,          \
       const std::string& encryptionAlgorithm, uint16_t value, bool sign),                                             \
      (tableName, destinationBank, password, encryptionAlgorithm, value, sign))                                        \
    X(void, MoveAllTablesToOtherBank,                                                                                  \
      (const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank),                             \
      (sourceBank, destinationBank))                                                                                   \
    X(void, EncryptTable,                                                                                              \
      (const std::string& tableName, const std::string& password, const std::string& encryptionAlgorithm,              \
       uint32_t value),                                                                                                \
      (tableName, password, encryptionAlgorithm, value))                                                               \
    X(void, SignTable, (const std::string& tableName, bool sign), (tableName, sign))                                   \
    X(void, MakeTableArchiveOfOtherTable, (const std::string& tableName, const std::string& otherTableName),           \
      (tableName, otherTableName))                                                                                     \
    X(std::string, CreateLocalArchiveOfTable, (const std::string& tableName), (tableName))                             \
    X(client_texts_t, ListColumnNames, (int32_t tableHandle), (tableHandle))                                           \
    /* One text: the description. */                                                                                   \
    X(client_texts_t, GetDescriptionOfTable, (int32_t tableHandle), (tableHandle))                                     \
    X(void, GetDiskUsageOfTable, (const std::string& tableName, std::vector<SmTableDiskUsage>& usage),                 \
      (tableName, usage))                                                                                              \
    X(std::string, GetArchiveSourceOfTable, (int32_t tableHandle), (tableHandle))                                      \
    X(void, GetConfigurationOfTable, (const std::string& tableName, SmTableBankCacheInformation& configuration),       \
      (tableName, configuration))                                                                                      \
    X(std::string, GetMetaDataOfTable, (int32_t tableHandle, const std::string& key), (tableHandle, key))              \
    X(void, SetMetaDataOfTable, (int32_t tableHandle, const std::string& key, const std::string& value),               \
      (tableHandle, key, value))                                                                                       \
    X(void, GetDataFilesOfTable,                                                                                       \
      (int32_t tableHandle, std::list<NmFile::CmFile> & files, const NmTimeStamp::CmTimeSlice& slice),                 \
      (tableHandle, files, slice))                                                                                     \
    X(void, ClearBufferOfTable, (int32_t tableHandle, bool keepRecent), (tableHandle, keepRecent))                     \
    X(void, BeginBufferingRecordsOfTable, (int32_t tableHandle), (tableHandle))                                        \
    X(void, CommitRecordsOfTable, (int32_t tableHandle, const NmTimeStamp::CmTimeStamp& until), (tableHandle, until))  \
    X(void, BreakSequenceOfTable, (int32_t tableHandle, const NmTimeStamp::CmTimeStamp& time), (tableHandle, time))    \
    X(void, GetTimeRangesOfColumn,                                                                                     \
      (int32_t tableHandle, const NmCommon::cistring_t& columnName, bool fromTables, client_time_slices_t& ranges,     \
       bool& found),                                                                                                   \
      (tableHandle, columnName, fromTables, ranges, found))                                                            \
    X(void, GetTimeRangesOfColumnInTimeRange,                                                                          \
      (int32_t tableHandle, const NmCommon::cistring_t& columnName, bool fromTables, NmTimeStamp::CmTimeSlice range,   \
       client_time_slices_t& ranges, bool& found),                                                                     \
      (tableHandle, columnName, fromTables, range, ranges, found))                                                     \
    X(void, GetTimeRangesOfColumnExt,                                                                                  \
      (int32_t tableHandle, const NmCommon::cistring_t& columnName, client_time_slices_t& ranges,                      \
       client_time_slices_t& companions, bool& found),                                                                 \
      (tableHandle, columnName, ranges, companions, found))                                                            \
    X(int32_t, GetTypeOfColumn, (int32_t tableHandle, const NmCommon::cistring_t& columnName),                         \
      (tableHandle, columnName))                                                                                       \
    X(bool, TableExists, (const std::string& tableName, bool includeArchives), (tableName, includeArchives))

// Access modes: 2 read, 3 read with the archives, 4 write through the master table, 5 the
// table's own write cursor. Write-cursor column ids are the server client's own numbers.
#define QM_DIRECT_CURSOR_OPERATIONS(X)                                                                                 \
    X(int32_t, OpenCursor, (uint32_t accessMode, int32_t tableHandle), (accessMode, tableHandle))                      \
    X(void, CloseCursor, (int32_t cursorHandle), (cursorHandle))                                                       \
    X(NmTimeStamp::CmTimeStamp, GetCurrentTimeStampOfTableReadCursor, (int32_t cursorHandle), (cursorHandle))          \
    X(int32_t, GetColumnIdOfTableReadCursor, (int32_t cursorHandle, const NmCommon::cistring_t& columnName),           \
      (cursorHandle, columnName))                                                                                      \
    X(int32_t, GetColumnTypeByIdOfTableReadCursor, (int32_t cursorHandle, uint32_t columnId),                          \
      (cursorHandle, columnId))                                                                                        \
    X(client_texts_t, GetColumnNamesByTypeOfTheTableReadCursor, (int32_t cursorHandle, uint32_t columnType),           \
      (cursorHandle, columnType))                                                                                      \
    X(int32_t, GetColumnIdOfTableWriteCursor, (int32_t cursorHandle, const NmCommon::cistring_t& columnName),          \
      (cursorHandle, columnName))                                                                                      \
    X(bool, MoveFirst, (int32_t cursorHandle, uint32_t columnId), (cursorHandle, columnId))                            \
    X(bool, MoveLast, (int32_t cursorHandle, uint32_t columnId), (cursorHandle, columnId))                             \
    X(bool, MovePrevious, (int32_t cursorHandle, uint32_t columnId), (cursorHandle, columnId))                         \
    X(bool, MoveNext, (int32_t cursorHandle, uint32_t columnId), (cursorHandle, columnId))                             \
    X(bool, MoveTo, (int32_t cursorHandle, uint32_t columnId, NmTimeStamp::CmTimeStamp time, uint32_t seekMode),       \
      (cursorHandle, columnId, time, seekMode))                                                                        \
    X(void, GetTimeSliceOfCursor, (int32_t cursorHandle, uint32_t columnId, NmTimeStamp::CmTimeSlice & slice),         \
      (cursorHandle, columnId, slice))                                                                                 \
    X(uint64_t, GetNumberOfSubRecordsOfCursor, (int32_t cursorHandle, uint32_t columnId), (cursorHandle, columnId))    \
    X(void, GetRecords,                                                                                                \
      (int32_t cursorHandle, const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& records),           \
      (cursorHandle, columnIds, records))                                                                              \
    X(void, AddRecords,                                                                                                \
      (int32_t cursorHandle, const std::vector<SmRecordToAdd>& records, const std::vector<uint32_t>& columnIds),       \
      (cursorHandle, records, columnIds))

// A returned chunk is the caller's; null at the end of the dump. A chunk put stays the caller's.
#define QM_DIRECT_DUMP_OPERATIONS(X)                                                                                   \
    X(uint64_t, OpenTableDumpReader, (const std::string& tableName), (tableName))                                      \
    X(uint64_t, OpenTableDumpWriter, (const std::string& tableName), (tableName))                                      \
    X(void, CloseTableDumpReader, (const std::string& tableName, uint64_t dumpId), (tableName, dumpId))                \
    X(void, CloseTableDumpWriter,                                                                                      \
      (const std::string& tableName, uint64_t dumpId, const std::string& sourceName, bool discard),                    \
      (tableName, dumpId, sourceName, discard))                                                                        \
    X(uint64_t, GetNumberOfChunksInTableDump, (const std::string& tableName, uint64_t dumpId), (tableName, dumpId))    \
    X(client_chunk_ptr_t, GetNextChunkOfTableDump, (const std::string& tableName, uint64_t dumpId),                    \
      (tableName, dumpId))                                                                                             \
    X(void, PutNextChunkOfTableDump, (const std::string& tableName, uint64_t dumpId, CmChunk& chunk),                  \
      (tableName, dumpId, chunk))                                                                                      \
    X(void, UpdateSticker, (const std::string& tableName, const SmSticker& sticker), (tableName, sticker))             \
    X(void, CreateSticker, (const std::string& tableName, const SmSticker& sticker), (tableName, sticker))             \
    X(void, DeleteSticker, (const std::string& tableName, const std::string& stickerId), (tableName, stickerId))       \
    /* Grouped by table: a sticker does not name its table. */                                                         \
    X(void, SetStickers, (const client_table_stickers_t& stickers), (stickers))                                        \
    X(uint64_t, GetStickerSize, (const std::string& tableName, const std::string& stickerId), (tableName, stickerId))

#define QM_DIRECT_BANK_OPERATIONS(X)                                                                                   \
    X(std::vector<std::string>, ListBanks, (), ())                                                                     \
    X(bool, Client_HasTables, (const NmFile::CmDirectory& bank), (bank))                                               \
    X(bool, BankHasData, (const NmFile::CmDirectory& bank), (bank))                                                    \
    X(void, AddBank, (const SmAddBankParameters& parameters), (parameters))                                            \
    X(void, RemoveBank, (const std::string& bankDirectory, bool removeContents), (bankDirectory, removeContents))      \
    X(uint8_t, VerifyDirectoryAsBank, (const NmFile::CmDirectory& directory, bool tryCreate), (directory, tryCreate))  \
    X(uint8_t, VerifyDirectoryAsNewBank, (const NmFile::CmDirectory& directory), (directory))                          \
    X(uint8_t, VerifyDirectoryExistence, (const NmFile::CmDirectory& directory), (directory))                          \
    X(void, SetMasterPasswordOfBank, (const NmFile::CmDirectory& bank, std::string password), (bank, password))        \
    X(void, TriggerArchivingOfBank, (const std::string& bankDirectory), (bankDirectory))                               \
    X(std::string, GetBankConfiguration, (const std::string& bankDirectory), (bankDirectory))                          \
    X(void, MakeDirectory, (const NmFile::CmDirectory& directory), (directory))                                        \
    X(std::vector<std::string>, ListDirectories, (const NmFile::CmDirectory& directory), (directory))                  \
    X(std::vector<SmBankStatus>, ListBankStatus, (), ())                                                               \
    X(std::vector<SmFilesystemDiskUsage>, ListFilesystemDiskUsage, (), ())                                             \
    X(SmBankDiskUsage, GetDiskUsageOfBank, (const std::string& bankDirectory), (bankDirectory))                        \
    X(std::list<SmArchiveProgressInfo>, GetArchiveProgressInfo, (), ())                                                \
    X(SmRepairProgress, GetRepairInfo, (), ())                                                                         \
    X(void, ApplyCertificate, (const std::string& certificate), (certificate))                                         \
    X(void, ApplyBankDescription, (const std::string& bankId, const std::string& description), (bankId, description))  \
    X(void, ApplyTableConfiguration, (const SmTableConfiguration& configuration), (configuration))                     \
    X(void, ApplyStorageConfiguration, (const std::vector<SmStorageConfiguration>& configurations), (configurations))  \
    X(NmTimeStamp::CmTimeStamp, GetEarliestMediaTime, (const std::string& tableName), (tableName))                     \
    X(bool, IsBankMasterPasswordValid, (const std::string& password, const std::string& bankDirectory),                \
      (password, bankDirectory))

#define QM_DIRECT_OPERATIONS(X)                                                                                        \
    QM_DIRECT_TABLE_OPERATIONS(X)                                                                                      \
    QM_DIRECT_CURSOR_OPERATIONS(X)                                                                                     \
    QM_DIRECT_DUMP_OPERATIONS(X)                                                                                       \
    QM_DIRECT_BANK_OPERATIONS(X)
