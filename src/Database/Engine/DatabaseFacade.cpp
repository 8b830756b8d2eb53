/*
 * Forwards database operations to one CmDatabase object that the constructor builds. Calls that
 * name a table by string go to that object, while calls that receive a table object go either to
 * it or straight to the table, so a change in table behaviour may concern both paths. Opening a
 * read cursor first checks for a pending repair, and adding a bank first settles its alternate id.
 * Nothing here takes a lock or catches an exception, so thread safety rests on the objects below
 * and their errors reach the caller unchanged.
 */
#include "Database/Engine/DatabaseFacade.h"

#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Engine/Database.h"
#include "Database/Records/AddBankParameters.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Records/TableBankCacheInformation.h"

#include "Primitives/Common/Location.h"
#include "Primitives/GUID/GUID.h"

#include <regex>
#include <utility>

namespace NmDatabase
{
// The configuration is moved into the database object and must not be read here afterwards.
// make_shared either yields a finished object or throws, which is why the methods below use
// m_database without a null test. The last argument fixes CmDatabase::MakeWorkers as the source of
// the database's workers.
DatabaseFacade::DatabaseFacade(DatabaseConfiguration configuration, ImEventSink& eventSink,
                               ImArchiveScheduleMonitor& scheduleNotifier, ImArchiveTaskManager& archiveTaskManager,
                               SmRepairInfo& repairInfo, const stop_t& stopQuery)
    : m_database(std::make_shared<CmDatabase>(std::move(configuration), eventSink, scheduleNotifier, archiveTaskManager,
                                              repairInfo, stopQuery,
                                              CmDatabase::workers_factory_t(&CmDatabase::MakeWorkers)))
{
}

DatabaseFacade::~DatabaseFacade() = default;

// Only registers a factory; no database is built until the maker calls it. It therefore has to run
// before a facade is requested through CmDatabaseFacadeMaker.
void DatabaseFacade::InstallMaker()
{
    // The lambda captures nothing, so it stays valid however long the maker keeps it; everything
    // it needs arrives as arguments on the call.
    CmDatabaseFacadeMaker::Inject(
        [](DatabaseConfiguration configuration, ImEventSink& eventSink, ImArchiveScheduleMonitor& scheduleNotifier,
           ImArchiveTaskManager& archiveTaskManager, SmRepairInfo& repairInfo, const stop_t& stopQuery)
        {
            // The conversion is written out so that the lambda returns a pointer to the interface;
            // otherwise its deduced return type would be a pointer to DatabaseFacade.
            return std::unique_ptr<IDatabaseFacade>(std::make_unique<DatabaseFacade>(
                std::move(configuration), eventSink, scheduleNotifier, archiveTaskManager, repairInfo, stopQuery));
        });
}

// Changes the parameters in place, so the caller must pass an object it may modify; AddBank passes
// a copy for this reason. On a refused id the object is left as it was.
void DatabaseFacade::EnsureValidAlternateId(SmAddBankParameters& bank)
{
    if (bank.m_alternateId.empty())
    {
        // The generated text is accepted without going through the pattern below, so a change to
        // the pattern does not affect generated ids.
        bank.m_alternateId = NmGUID::CmGUID::NewGuidString();
        return;
    }
    // Compiled once, on the first call with a non-empty id, and shared by later calls.
    // Initialisation of a local static is thread-safe, and matching only reads the object.
    static const std::regex valid("[-0-9a-zA-Z]+", std::regex::ECMAScript);
    // regex_match requires the whole text to fit, where regex_search would be satisfied by a valid
    // part. So "north-2" passes, while "north 2" and "a/b" throw although they contain valid
    // letters.
    if (!std::regex_match(bank.m_alternateId, valid))
        throw NmError::CmError(QM_LOCATION, "Invalid alternate id '" + bank.m_alternateId + "'.");
}

void DatabaseFacade::RaiseEvent(table_t& table, uint32_t eventId, uint32_t severity, const std::string& text)
{
    m_database->Public_RaiseEvent(table, eventId, severity, text);
}

// Description and group are both plain strings, so swapping them would still compile; the order
// has to stay the same through every layer.
DatabaseFacade::table_ptr_t DatabaseFacade::CreateTable(const std::string& tableName, const NmFile::CmDirectory& bank,
                                                        const std::string& description, const std::string& group,
                                                        uint32_t columnMask, const std::string& deviceType)
{
    return m_database->Public_CreateTable(tableName, bank, description, group, columnMask, deviceType);
}

// Takes the same arguments as CreateTable and differs only in the database method it calls, so
// what makes the creation exclusive is decided there.
DatabaseFacade::table_ptr_t DatabaseFacade::CreateTableExclusively(const std::string& tableName,
                                                                   const NmFile::CmDirectory& bank,
                                                                   const std::string& description,
                                                                   const std::string& group, uint32_t columnMask,
                                                                   const std::string& deviceType)
{
    return m_database->Public_CreateTableExclusively(tableName, bank, description, group, columnMask, deviceType);
}

DatabaseFacade::table_ptr_t DatabaseFacade::OpenTable(const std::string& tableName)
{
    return m_database->Public_OpenTable(tableName);
}

DatabaseFacade::write_cursor_t DatabaseFacade::OpenTableWriteCursor(table_t& table)
{
    return m_database->Public_OpenTableWriteCursor(table);
}

// The result of the repair check is not used, so throwing is the only way it can prevent the
// cursor from being opened. It must stay ahead of the open, or a cursor would already exist when
// the check fails.
DatabaseFacade::read_cursor_ptr_t DatabaseFacade::OpenTableReadCursor(table_t& table)
{
    // Records a repair is still to bring back would read as missing.
    m_database->CheckNoRepairIsPending();
    // An empty cursor asks the table to make one.
    return table.OpenTableReadCursor(read_cursor_ptr_t());
}

// The returned number is not remembered here. The caller has to keep it and pass it, together with
// the table name, to the chunk calls and to CloseTableDumpReader.
uint64_t DatabaseFacade::OpenTableDumpReader(const std::string& tableName)
{
    return m_database->Public_OpenTableDumpReader(tableName);
}

void DatabaseFacade::CloseTable(const table_ptr_t& table)
{
    m_database->Public_CloseTable(table);
}

void DatabaseFacade::CheckBanks()
{
    m_database->Public_CheckBanks();
}

// Closing goes through the database although OpenTableReadCursor opens on the table itself, so a
// change to a cursor's lifetime has to consider both routes.
void DatabaseFacade::CloseTableReadCursor(table_t& table, read_cursor_ptr_t cursor)
{
    m_database->Public_CloseTableReadCursor(table, cursor);
}

void DatabaseFacade::CloseTableWriteCursor(table_t& table, write_cursor_t cursor, bool registerArchives)
{
    m_database->Public_CloseTableWriteCursor(table, cursor, registerArchives);
}

void DatabaseFacade::CloseTableDumpReader(const std::string& tableName, uint64_t dumpId)
{
    m_database->Public_CloseTableDumpReader(tableName, dumpId);
}

void DatabaseFacade::DropTableDumpWriter(const std::string& tableName, uint64_t dumpId)
{
    m_database->Public_DropTableDumpWriter(tableName, dumpId);
}

// The sourceName is handed on even when discard is true; how the two combine is decided by the
// database object.
void DatabaseFacade::CloseTableDumpWriter(const std::string& tableName, uint64_t dumpId, bool discard,
                                          const std::string& sourceName)
{
    m_database->Public_CloseTableDumpWriter(tableName, dumpId, discard, sourceName);
}

uint64_t DatabaseFacade::GetNumberOfChunksInTableDump(const std::string& tableName, uint64_t dumpId)
{
    return m_database->Public_GetNumberOfChunksInTableDump(tableName, dumpId);
}

// The chunk is the caller's object, passed by reference for the database to work on; the facade
// neither clears it beforehand nor looks at it when the result is false.
bool DatabaseFacade::GetNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk)
{
    return m_database->Public_GetNextChunkOfTableDump(tableName, dumpId, chunk);
}

void DatabaseFacade::PutNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk)
{
    m_database->Public_PutNextChunkOfTableDump(tableName, dumpId, chunk);
}

std::vector<std::string> DatabaseFacade::ListBanks()
{
    return m_database->Public_ListBanks();
}

bool DatabaseFacade::HasTables(const std::string& bankDirectory)
{
    return m_database->Public_HasTables(bankDirectory);
}

bool DatabaseFacade::BankHasData(const std::string& bankId)
{
    return m_database->Public_BankHasData(bankId);
}

void DatabaseFacade::AddBank(const SmAddBankParameters& bank)
{
    // The parameter is const, so the id is settled in a copy. The caller's object keeps its empty
    // id and does not learn the generated one, and adding the same object twice would generate two
    // different ids.
    SmAddBankParameters copy = bank;
    EnsureValidAlternateId(copy);
    // Reached only with a non-empty alternate id, because a malformed one has thrown by now and
    // left the database untouched.
    m_database->Public_AddBank(copy);
}

void DatabaseFacade::RemoveBank(const std::string& bankId, bool removeContents)
{
    m_database->Public_RemoveBank(bankId, removeContents);
}

uint8_t DatabaseFacade::VerifyDirectoryAsBank(const std::string& path, bool tryCreate)
{
    return m_database->Public_VerifyDirectoryAsBank(path, tryCreate);
}

bool DatabaseFacade::VerifyDirectoryAsNewBank(const std::string& path)
{
    return m_database->Public_VerifyDirectoryAsNewBank(path);
}

bool DatabaseFacade::VerifyDirectoryExistence(const std::string& path)
{
    return m_database->Public_VerifyDirectoryExistence(path);
}

void DatabaseFacade::SetMasterPasswordOfBank(const std::string& bankId, std::string password)
{
    m_database->Public_SetMasterPasswordOfBank(bankId, password);
}

bool DatabaseFacade::TriggerArchivingOfBank(const std::string& bankPath)
{
    return m_database->Public_TriggerArchivingOfBank(bankPath);
}

void DatabaseFacade::MakeDirectory(const std::string& path)
{
    m_database->Public_MakeDirectory(path);
}

std::vector<std::string> DatabaseFacade::ListDirectories(const std::string& path)
{
    return m_database->Public_ListDirectories(path);
}

std::vector<SmBankStatus> DatabaseFacade::ListBankStatus()
{
    return m_database->Public_ListBankStatus();
}

std::vector<SmFilesystemDiskUsage> DatabaseFacade::ListFilesystemDiskUsage()
{
    return m_database->Public_ListFilesystemDiskUsage();
}

SmBankDiskUsage DatabaseFacade::GetDiskUsageOfBank(const std::string& bankId)
{
    return m_database->Public_GetBankDiskUsage(bankId);
}

std::list<SmArchiveProgressInfo> DatabaseFacade::GetArchiveProgressInfo()
{
    return m_database->Public_GetArchiveProgressInfo();
}

SmRepairProgress DatabaseFacade::GetRepairInfo()
{
    return m_database->Public_GetRepairInfo();
}

// The certificate may be replaced while other threads create, sign and write tables, as the
// certificate test does. The facade adds no ordering between those calls, so the database object
// has to provide it.
void DatabaseFacade::ApplyCertificate(const std::string& certificateXml)
{
    m_database->Public_ApplyCertificate(certificateXml);
}

void DatabaseFacade::ApplyBankDescription(const std::string& bankId, const std::string& description)
{
    m_database->Public_ApplyBankDescription(bankId, description);
}

void DatabaseFacade::ApplyTableConfiguration(const SmTableConfiguration& configuration)
{
    m_database->Public_ApplyTableConfiguration(configuration);
}

void DatabaseFacade::ApplyStorageConfiguration(const std::vector<SmStorageConfiguration>& configurations)
{
    m_database->Public_ApplyStorageConfiguration(configurations);
}

std::string DatabaseFacade::GetBankConfiguration(const std::string& bankId)
{
    return m_database->Public_GetBankConfiguration(bankId);
}

bool DatabaseFacade::TableHasData(const std::string& tableName)
{
    return m_database->Public_TableHasData(tableName);
}

std::vector<NmCommon::cistring_t> DatabaseFacade::ListTableNames(const NmFile::CmDirectory& bank, bool includeArchives)
{
    return m_database->Public_ListTableNames(bank, includeArchives);
}

bool DatabaseFacade::DeleteTable(const std::string& tableName, uint16_t option)
{
    return m_database->Public_DeleteTable(tableName, option);
}

// The value is 16 bits wide here but 32 bits in EncryptTable, so a number meant for both calls has
// to stay at or below 65535.
void DatabaseFacade::MoveTableToOtherBank(const std::string& tableName, const NmFile::CmDirectory& destinationBank,
                                          const std::string& password, uint32_t encryptionAlgorithm, uint16_t value,
                                          bool sign)
{
    m_database->Public_MoveTableToOtherBank(tableName, destinationBank, password, encryptionAlgorithm, value, sign);
}

std::string DatabaseFacade::EncryptTable(const std::string& tableName, std::string password,
                                         uint32_t encryptionAlgorithm, uint32_t value)
{
    return m_database->Public_EncryptTable(tableName, password, encryptionAlgorithm, value);
}

void DatabaseFacade::SignTable(const std::string& tableName, bool sign)
{
    m_database->Public_SignTable(tableName, sign);
}

// Both banks have the same type, so the compiler cannot catch a swap; the source comes first and
// the target second, here and in the call below.
void DatabaseFacade::MoveAllTablesToOtherBank(const NmFile::CmDirectory& sourceBank,
                                              const NmFile::CmDirectory& targetBank)
{
    m_database->Public_MoveAllTablesToOtherBank(sourceBank, targetBank);
}

// The archive's name comes first and the table it is made from second. Both are strings, so
// reversing them compiles but exchanges the roles of the two tables.
std::string DatabaseFacade::MakeTableArchiveOfOtherTable(const std::string& archiveTableName,
                                                         const std::string& otherTableName)
{
    return m_database->Public_MakeTableArchiveOfOtherTable(archiveTableName, otherTableName);
}

std::string DatabaseFacade::CreateLocalArchiveOfTable(const std::string& tableName)
{
    return m_database->Public_CreateLocalArchiveOfTable(tableName);
}

uint64_t DatabaseFacade::OpenTableDumpWriter(const std::string& tableName)
{
    return m_database->Public_OpenTableDumpWriter(tableName);
}

std::vector<SmTableDiskUsage> DatabaseFacade::GetDiskUsageOfTable(const std::string& tableName)
{
    return m_database->Public_GetDiskUsageOfTable(tableName);
}

void DatabaseFacade::GetDataFilesOfTable(table_t& table, std::list<NmFile::CmFile>& files,
                                         const NmTimeStamp::CmTimeSlice& slice)
{
    m_database->Public_GetDataFilesOfTable(table, files, slice);
}

// Repeats the check made in OpenTableReadCursor, because archive reading takes its own path
// through the database and would otherwise open while a repair is pending.
DatabaseFacade::read_cursor_ptr_t DatabaseFacade::OpenArchiveReadCursor(table_t& table)
{
    m_database->CheckNoRepairIsPending();
    return m_database->Public_OpenArchiveReadCursor(table);
}

void DatabaseFacade::SetStickers(const std::vector<table_stickers_t>& stickers)
{
    m_database->Public_SetStickers(stickers);
}

void DatabaseFacade::CreateSticker(const std::string& tableName, const SmSticker& sticker)
{
    m_database->Public_CreateSticker(tableName, sticker);
}

void DatabaseFacade::UpdateSticker(const std::string& tableName, const SmSticker& sticker)
{
    m_database->Public_UpdateSticker(tableName, sticker);
}

void DatabaseFacade::DeleteSticker(const std::string& tableName, const std::string& stickerId)
{
    m_database->Public_DeleteSticker(tableName, stickerId);
}

uint64_t DatabaseFacade::GetStickerSize(const std::string& tableName, const std::string& stickerId)
{
    return m_database->Public_GetStickerSize(tableName, stickerId);
}

NmTimeStamp::CmTimeStamp DatabaseFacade::GetEarliestMediaTime(const std::string& tableName)
{
    return m_database->Public_GetEarliestMediaTime(tableName);
}

bool DatabaseFacade::TableExists(const std::string& tableName, bool includeArchives)
{
    return m_database->Public_TableExists(tableName, includeArchives);
}

// The columnIds are ids, not names. Both have the type cistring_t, so passing names by mistake
// compiles; GetColumnIdOfTableWriteCursor turns a name into the id for a given cursor.
void DatabaseFacade::AddRecords(table_t& table, write_cursor_t cursor, const std::vector<SmRecordToAdd>& records,
                                const std::vector<NmCommon::cistring_t>& columnIds)
{
    m_database->Public_AddRecords(table, cursor, records, columnIds);
}

bool DatabaseFacade::IsBankMasterPasswordValid(const std::string& bankPath, const std::string& password)
{
    return m_database->Public_IsBankMasterPasswordValid(bankPath, password);
}

NmCommon::cistring_t DatabaseFacade::GetColumnIdOfTableWriteCursor(table_t& table, write_cursor_t cursor,
                                                                   const NmCommon::cistring_t& columnName)
{
    return table.GetColumnId(cursor, columnName);
}

std::string DatabaseFacade::GetNameOfTable(table_t& table)
{
    return table.GetName();
}

// The table object supplies only its name, and the description comes from the configuration record
// looked up under that name. The text is returned by value, which matters because the record is a
// temporary that is gone when the call ends.
std::string DatabaseFacade::GetDescriptionOfTable(table_t& table)
{
    return GetConfigurationOfTable(table.GetName()).m_info.m_description;
}

// Opens on the table directly, bypassing the database's Public_OpenTableWriteCursor, and uses the
// table's variant without integrity. It is not interchangeable with OpenTableWriteCursor despite
// the similar name.
DatabaseFacade::write_cursor_t DatabaseFacade::OpenWriteCursorOfTable(table_t& table)
{
    return table.OpenTableWriteCursorWithoutIntegrity();
}

uint32_t DatabaseFacade::GetTypeOfColumn(table_t& table, const NmCommon::cistring_t& columnName)
{
    return table.GetColumnType(columnName);
}

void DatabaseFacade::SetMetaDataOfTable(table_t& table, const std::string& key, const std::string& value)
{
    m_database->Public_SetMetaDataOfTable(table, key, value);
}

std::string DatabaseFacade::GetMetaDataOfTable(table_t& table, const std::string& key)
{
    // The record is kept in a local so that find and end below refer to the same map; calling
    // GetConfigurationOfTable for each would compare iterators of two separate copies.
    const SmTableBankCacheInformation record = GetConfigurationOfTable(table.GetName());
    const auto found = record.m_info.m_metaData.find(key);
    // An absent key gives an empty string instead of an error, so a caller cannot tell it from a
    // key stored with an empty value.
    return found == record.m_info.m_metaData.end() ? std::string() : found->second;
}

std::string DatabaseFacade::GetArchiveSourceOfTable(table_t& table)
{
    return GetConfigurationOfTable(table.GetName()).m_info.m_archiveSource;
}

SmTableBankCacheInformation DatabaseFacade::GetConfigurationOfTable(const std::string& tableName)
{
    return m_database->Public_GetConfigurationOfTable(tableName);
}

std::list<std::string> DatabaseFacade::ListColumnNames(table_t& table)
{
    return table.GetColumnNames();
}

// Buffering starts on the table itself, whereas clearing, committing and breaking the sequence go
// through the database, so the buffer's handling is spread over both classes.
void DatabaseFacade::BeginBufferingRecordsOfTable(table_t& table)
{
    table.BeginBufferingRecords();
}

void DatabaseFacade::ClearBufferOfTable(table_t& table, bool keepRecent)
{
    m_database->Public_ClearBufferOfTable(table, keepRecent);
}

void DatabaseFacade::CommitRecordsOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& until)
{
    m_database->Public_CommitRecordsOfTable(table, until);
}

void DatabaseFacade::BreakSequenceOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& time)
{
    m_database->Public_BreakSequenceOfTable(table, time);
}

// Both ranges and found are outputs that the facade passes through without resetting them, so
// their content after the call is whatever the database leaves there.
void DatabaseFacade::GetTimeRangesOfColumn(table_t& table, const NmCommon::cistring_t& columnName, bool fromTables,
                                           time_slices_t& ranges, bool& found)
{
    m_database->Public_GetTimeRangesOfColumn(table, columnName, fromTables, ranges, found);
}

void DatabaseFacade::GetTimeRangesOfColumnInTimeRange(table_t& table, const NmCommon::cistring_t& columnName,
                                                      bool fromTables, const NmTimeStamp::CmTimeSlice& range,
                                                      time_slices_t& ranges, bool& found)
{
    m_database->Public_GetTimeRangesOfColumnInTimeRange(table, columnName, fromTables, range, ranges, found);
}

void DatabaseFacade::GetTimeRangesOfColumnExt(table_t& table, const NmCommon::cistring_t& columnName,
                                              time_slices_t& outerRanges, time_slices_t& innerRanges, bool& found)
{
    m_database->Public_GetTimeRangesOfColumnExt(table, columnName, outerRanges, innerRanges, found);
}

// From here on, the calls reach CmDatabase methods without the Public_ prefix, covering periodic,
// repair, archiving and queued work. They are forwarded as plainly as the others, and each runs on
// the calling thread.
bool DatabaseFacade::DoPeriodicWork()
{
    return m_database->DoPeriodicWork();
}

void DatabaseFacade::FlushRecords()
{
    m_database->FlushRecords();
}

void DatabaseFacade::RepairBlocking()
{
    m_database->RepairBlocking();
}

void DatabaseFacade::CancelRepair()
{
    m_database->CancelRepair();
}

NmTimeStamp::CmTimeSpan DatabaseFacade::RunScheduledArchiving()
{
    return m_database->RunScheduledArchiving();
}

// Handles a task from the delete queue. It is a separate overload from the DeleteTable that takes
// a name and an option, and it returns nothing, so only an exception can report a failure.
void DatabaseFacade::DeleteTable(const IDeleteTaskQueue::SmDeleteTaskData& task)
{
    m_database->DeleteTable(task);
}

void DatabaseFacade::ArchivingBegun(const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank)
{
    m_database->ArchivingBegun(sourceBank, destinationBank);
}

void DatabaseFacade::ArchivingCompleted(const NmFile::CmDirectory& sourceBank,
                                        const NmFile::CmDirectory& destinationBank)
{
    m_database->ArchivingCompleted(sourceBank, destinationBank);
}

void DatabaseFacade::ArchiveTable(ImArchiveProgressCallback& progress, const IArchiveTaskQueue::ArchiveTaskData& task)
{
    m_database->ArchiveTable(progress, task);
}
} // namespace NmDatabase
