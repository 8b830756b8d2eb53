/*
 * Carries out the table requests of the database, from creating, opening and dumping tables to
 * deleting them, measuring them and applying configurations and certificates. Where the manager
 * answers through an out parameter, the value is usually collected in a local and returned. Errors
 * take one of three ways: most pass through untouched, a failed dump writer has the banks checked
 * and the same error thrown on, and deletion, configuration and certificate errors are wrapped in
 * a CmDatabaseError that carries the cause. Reading the earliest media time first goes through
 * checks shared by helpers here.
 */
#include "Database/Engine/Database.h"

#include "Database/MasterTables/MasterTableManager.h"
#include "Database/Banks/StorageBank.h"
#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/Event.h"
#include "Database/Core/EventSink.h"
#include "Database/Records/ConfigurationChange.h"
#include "Database/Records/ConfigurationInput.h"
#include "Database/Records/DatabaseHelper.h"
#include "Database/Records/OfflineConfigurationHelper.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/CertificateXml.h"

#include "Primitives/Common/Location.h"

#include <atomic>
#include <map>
#include <utility>

// The table operations of the database: most pass straight to the master table manager; the
// ones here add the checks before reading, the events around failures and the configuration
// changes.
namespace NmDatabase
{
void CmDatabase::Public_RaiseEvent(table_t& table, uint32_t eventId, uint32_t severity, const std::string& text)
{
    // The table fills in its bank's path and names.
    m_eventSink.PostEvent(table.GenerateEvent(eventId, severity, text));
}

CmDatabase::table_ptr_t CmDatabase::Public_CreateTable(const std::string& tableName, const NmFile::CmDirectory& bank,
                                                       const std::string& description, const std::string& group,
                                                       uint32_t columnMask, const std::string& deviceType)
{
    // Starts empty and is filled by the manager; when that throws, the caller receives no table.
    table_ptr_t table;
    m_workers->m_masterTableManager->Public_CreateTable(table, tableName, bank, description, group, columnMask,
                                                        deviceType);
    return table;
}

// Takes the same arguments as Public_CreateTable and differs only in the manager's method, so the
// meaning of exclusive creation is settled there.
CmDatabase::table_ptr_t CmDatabase::Public_CreateTableExclusively(const std::string& tableName,
                                                                  const NmFile::CmDirectory& bank,
                                                                  const std::string& description,
                                                                  const std::string& group, uint32_t columnMask,
                                                                  const std::string& deviceType)
{
    table_ptr_t table;
    m_workers->m_masterTableManager->Public_CreateTableExclusively(table, tableName, bank, description, group,
                                                                   columnMask, deviceType);
    return table;
}

CmDatabase::table_ptr_t CmDatabase::Public_OpenTable(const std::string& tableName)
{
    table_ptr_t table;
    m_workers->m_masterTableManager->Public_OpenTable(table, tableName);
    return table;
}

// The number returned identifies the dump: the chunk and close requests take it as dumpId along
// with the table name.
uint64_t CmDatabase::Public_OpenTableDumpReader(const std::string& tableName)
{
    return m_workers->m_masterTableManager->Public_OpenTableDumpReader(tableName);
}

void CmDatabase::Public_CloseTable(const table_ptr_t& table)
{
    m_workers->m_masterTableManager->CloseTable(table);
}

void CmDatabase::Public_CloseTableReadCursor(table_t& table, read_cursor_ptr_t cursor)
{
    m_workers->m_masterTableManager->Public_CloseTableReadCursor(table, cursor);
}

void CmDatabase::Public_CloseTableDumpReader(const std::string& tableName, uint64_t dumpId)
{
    m_workers->m_masterTableManager->Public_CloseTableDumpReader(tableName, dumpId);
}

// Dropping goes to the manager's removal of a reserved table, a different path from closing the
// writer with its discard flag.
void CmDatabase::Public_DropTableDumpWriter(const std::string& tableName, uint64_t dumpId)
{
    m_workers->m_masterTableManager->Public_RemoveReservedTable(tableName, dumpId);
}

void CmDatabase::Public_CloseTableDumpWriter(const std::string& tableName, uint64_t dumpId, bool discard,
                                             const std::string& sourceName)
{
    m_workers->m_masterTableManager->Public_CloseTableDumpWriter(tableName, dumpId, discard, sourceName);
}

uint64_t CmDatabase::Public_GetNumberOfChunksInTableDump(const std::string& tableName, uint64_t dumpId)
{
    return m_workers->m_masterTableManager->Public_GetNumberOfChunksInTableDump(tableName, dumpId);
}

bool CmDatabase::Public_GetNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk)
{
    return m_workers->m_masterTableManager->Public_GetNextChunkOfTableDump(tableName, dumpId, chunk);
}

void CmDatabase::Public_PutNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk)
{
    m_workers->m_masterTableManager->Public_PutNextChunkOfTableDump(tableName, dumpId, chunk);
}

uint64_t CmDatabase::Public_OpenTableDumpWriter(const std::string& tableName)
{
    try
    {
        return m_workers->m_masterTableManager->Public_OpenTableDumpWriter(tableName);
    }
    catch (const NmError::CmError&)
    {
        // The writer may have failed because its bank went away.
        Public_CheckBanks();
        // A bare throw keeps the original error and its type. Should the bank check itself throw,
        // that error would leave instead and this line would not be reached.
        throw;
    }
}

bool CmDatabase::Public_HasTables(const std::string& bankDirectory)
{
    return m_workers->m_masterTableManager->Public_HasTables(NmFile::CmDirectory(bankDirectory));
}

std::vector<NmCommon::cistring_t> CmDatabase::Public_ListTableNames(const NmFile::CmDirectory& bank,
                                                                    bool includeArchives)
{
    std::vector<NmCommon::cistring_t> names;
    // The manager lists plain strings, so each name is converted to the type promised to the
    // caller; the order stays as listed.
    for (const std::string& name : m_workers->m_masterTableManager->Public_ListTableNames(bank, includeArchives))
        names.emplace_back(name);
    return names;
}

bool CmDatabase::Public_TableExists(const std::string& tableName, bool includeArchives)
{
    return m_workers->m_masterTableManager->TableExists(tableName, includeArchives);
}

void CmDatabase::Public_GetDataFilesOfTable(table_t& table, std::list<NmFile::CmFile>& files,
                                            const NmTimeStamp::CmTimeSlice& slice)
{
    // The manager takes the slice before the files, the reverse of this method's own order.
    m_workers->m_masterTableManager->Public_GetDataFilesOfTable(table, slice, files);
}

CmDatabase::read_cursor_ptr_t CmDatabase::Public_OpenArchiveReadCursor(table_t& table)
{
    read_cursor_ptr_t cursor;
    // While repairs are queued the request is refused, but not by this method, which only passes
    // the table on.
    m_workers->m_masterTableManager->Public_OpenCursor(cursor, table);
    return cursor;
}

std::string CmDatabase::Public_MakeTableArchiveOfOtherTable(const std::string& archiveTableName,
                                                            const std::string& otherTableName)
{
    m_workers->m_masterTableManager->Public_MakeTableArchiveOfOtherTable(archiveTableName, otherTableName);
    return std::string();
}

void CmDatabase::Public_SetMetaDataOfTable(table_t& table, const std::string& key, const std::string& value)
{
    m_workers->m_masterTableManager->Public_SetMetaDataOfTable(table, key, value);
}

SmTableBankCacheInformation CmDatabase::Public_GetConfigurationOfTable(const std::string& tableName)
{
    SmTableBankCacheInformation information;
    // Only m_info is filled; the rest of the structure keeps its initial values.
    m_workers->m_masterTableManager->Public_GetConfigurationOfTable(information.m_info, tableName);
    return information;
}

void CmDatabase::Public_GetTimeRangesOfColumn(table_t& table, const NmCommon::cistring_t& columnName, bool fromTables,
                                              time_slices_t& ranges, bool& found)
{
    m_workers->m_masterTableManager->Public_GetTimeRangesOfColumn(table, columnName, fromTables, ranges, found);
}

void CmDatabase::Public_GetTimeRangesOfColumnInTimeRange(table_t& table, const NmCommon::cistring_t& columnName,
                                                         bool fromTables, const NmTimeStamp::CmTimeSlice& range,
                                                         time_slices_t& ranges, bool& found)
{
    m_workers->m_masterTableManager->Public_GetTimeRangesOfColumnInTimeRange(table, columnName, fromTables, range,
                                                                             ranges, found);
}

void CmDatabase::Public_GetTimeRangesOfColumnExt(table_t& table, const NmCommon::cistring_t& columnName,
                                                 time_slices_t& outerRanges, time_slices_t& innerRanges, bool& found)
{
    m_workers->m_masterTableManager->Public_GetTimeRangesOfColumnExt(table, columnName, outerRanges, innerRanges,
                                                                     found);
}

bool CmDatabase::Public_DeleteTable(const std::string& tableName, uint16_t option)
{
    try
    {
        // A result of false is no failure: it goes to the caller without an event or a bank check.
        return m_workers->m_masterTableManager->Public_DeleteTable(tableName, option);
    }
    catch (const NmError::CmError& error)
    {
        // Posted ahead of the bank check, so the cause is reported even if that check throws, and
        // before any event the check may post.
        m_eventSink.PostEvent(SmEvent(5011, EventSeverityError,
                                      "Deleting table '" + tableName + "' failed!\n\n" + error.GetDescription()));
        Public_CheckBanks();
        // The cause stays available as the inner error. Deleting 'cam' before the stickers are set
        // gives this message outside and "Stickers has not been initialized" inside.
        throw CmDatabaseError(__FILE__, __LINE__, "Error deleting table '" + tableName + "'!", error);
    }
}

bool CmDatabase::Public_TableHasData(const std::string& tableName)
{
    // The manager cannot tell an empty table from one whose data lies on a lost bank, so it is
    // told about the banks. With one lost, a table with data still answers true, while an empty
    // one ends in an error.
    const bool banksUnavailable = m_workers->m_bankManager->HasUnavailableBanks();
    return m_workers->m_masterTableManager->Public_TableHasData(tableName, banksUnavailable);
}

// The queue is asked as a whole, so a repair waiting for one table also holds back requests for
// the others.
void CmDatabase::CheckNoRepairIsPending()
{
    if (m_workers->m_repairQueue->HasPendingRepairs())
        throw NmError::CmError(QM_LOCATION, "Some table is currently being repaired.");
}

// The order decides which cause the caller hears. With a repair queued and a bank lost, an unknown
// table is still reported as not existing, and a known one as waiting for the repair; the bank is
// named only when nothing else stands in the way.
void CmDatabase::CheckTableIsAvailableForReadingRecords(const std::string& tableName)
{
    // The true counts archives as well, so a table known only by its archives passes.
    if (!m_workers->m_masterTableManager->TableExists(tableName, true))
        throw NmError::CmError(QM_LOCATION, "Table '" + tableName + "' doesn't exist");
    CheckNoRepairIsPending();
    // A missing bank could hold older records, and the earliest time found without it would be too
    // late.
    if (m_workers->m_bankManager->HasUnavailableBanks())
        throw NmError::CmError(QM_LOCATION, "Error getting info of table, because a bank is unavailable!");
}

NmTimeStamp::CmTimeStamp CmDatabase::Public_GetEarliestMediaTime(const std::string& tableName)
{
    CheckTableIsAvailableForReadingRecords(tableName);
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    // Reached only when all three checks passed. A table with records beginning at 500 and 900
    // answers 500.
    return m_workers->m_masterTableManager->Public_GetEarliestMediaTime(tableName, now);
}

std::vector<SmTableDiskUsage> CmDatabase::Public_GetDiskUsageOfTable(const std::string& tableName)
{
    IMasterTableManager::bank_sizes_t banks;
    m_workers->m_masterTableManager->Public_GetDiskUsageOfTable(banks, tableName);
    std::vector<SmTableDiskUsage> usage;
    // The master table names each bank by its directory; a bank gone meanwhile has no space and
    // no path.
    for (const auto& [bankDirectory, sizes] : banks)
    {
        // The pointer may be null, which is why both uses below test it.
        ImStorageBank* bank = m_workers->m_bankManager->FindBank(NmFile::CmDirectory(bankDirectory.c_str()));
        // The fields are filled by position, so reordering SmTableDiskUsage would mix up the
        // figures without a compile error. For a bank that is gone the entry stays in the list
        // with both of its sizes, 0 as free space and an empty path.
        usage.push_back(SmTableDiskUsage{sizes.first, bank != nullptr ? bank->GetDiskAvailableSpace() : 0, sizes.second,
                                         bank != nullptr ? bank->GetPath() : std::string()});
    }
    return usage;
}

void CmDatabase::Public_ApplyTableConfiguration(const SmTableConfiguration& configuration)
{
    try
    {
        const SmTableConfigurationChange change =
            DatabaseHelper::ConvertTableConfiguration(configuration, *m_workers->m_offlineConfigurationHelper);
        // The table is looked up by the name in the converted change, not the one in the input.
        // Conversion and applying share the try block, so a failure of either is wrapped alike.
        m_workers->m_masterTableManager->ApplyTableConfiguration(change.m_tableName, change);
    }
    catch (const NmError::CmError& error)
    {
        // Unlike a failed deletion, this posts no event and checks no banks; the caller learns of
        // it from the error alone.
        throw CmDatabaseError(QM_LOCATION, "Error applying configuration of table", 13, error);
    }
}

void CmDatabase::Public_ApplyCertificate(const std::string& certificateXml)
{
    try
    {
        const auto fields = XML::XmlCertificateSerializer::XMLReadPrivateDatabaseCertificate(certificateXml);
        // Built completely in a local before it is published. If reading the XML or the strings
        // fails, the certificate in use stays: after a good one, "<certificate/>" is refused and
        // the good one remains.
        auto certificate = std::make_shared<Signatures::CmCertificate>();
        certificate->FromStrings(fields.algorithm, fields.identity, fields.private_key, fields.public_key,
                                 fields.signature);
        // Read cursors load the holder with std::atomic_load while this runs.
        std::atomic_store(&m_configuration.m_certificate, std::move(certificate));
    }
    catch (const NmError::CmError& error)
    {
        // Callers can read the 13 through GetErrorType. Errors not derived from CmError, such as a
        // failed allocation, pass by this handler unwrapped.
        throw CmDatabaseError(QM_LOCATION, "Error applying certificate to database!", 13, error);
    }
}
} // namespace NmDatabase
