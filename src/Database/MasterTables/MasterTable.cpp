#include "Database/MasterTables/MasterTable.h"

#include "Database/MasterTables/ArchiveTableReadCursor.h"
#include "Database/MasterTables/OpenTableCache.h"
#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/ArchiveTables/TableDurability.h"
#include "Database/ArchiveTables/TableHelper.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventSink.h"
#include "Database/Records/OfflineConfigurationHelper.h"
#include "Database/Records/TableBankSettings.h"
#include "Database/Core/ITableManager.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableReadCursor.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <stdexcept>
#include <utility>

namespace NmDatabase
{
namespace
{
constexpr uint32_t PostponedConfigurationEvent = 5073;
constexpr uint32_t PreBufferOnDisk = 1;
} // namespace

MasterTable::MasterTable(std::string name, ImEventSink* eventSink, TableHelper* tableHelper,
                         TableDatabaseWrapper* tableDatabase, ITableCreateDelete* tableCreator,
                         std::shared_ptr<ITableReservations> reservations, std::shared_ptr<ImTableManager> tableManager,
                         std::shared_ptr<ITableSplitStrategy> splitStrategy)
    : m_name(std::move(name))
    , m_eventSink(eventSink)
    , m_tableHelper(tableHelper)
    , m_tableDatabase(tableDatabase)
    , m_tableCreator(tableCreator)
    , m_reservations(std::move(reservations))
    , m_tableManager(std::move(tableManager))
    , m_splitStrategy(std::move(splitStrategy))
    , m_archives(*eventSink)
    , m_archiveExecution(m_tableManager, &m_archives, m_tableHelper, m_tableDatabase, m_tableCreator, m_reservations)
    , m_pendingCompletion(m_tableHelper, m_tableDatabase, m_tableCreator, &m_archives)
    , m_completionLink(m_pendingCompletion)
    , m_liveTableHandler(std::make_shared<LiveTableHandler>(m_name, m_eventSink, m_tableHelper, m_tableDatabase,
                                                            m_tableCreator, m_reservations, m_tableManager,
                                                            m_splitStrategy, &m_archives, &m_completionLink))
{
}

MasterTable::~MasterTable()
{
    m_archives.Clear();
}

void MasterTable::Public_GetConfigurationOfTable(SmTableBankSettings& configuration)
{
    try
    {
        TableReservationsScope scope(*m_reservations);
        scope.AddTable(m_name, true);
        const table_t table = m_tableManager->FindExistingTable(m_name);
        table->ThrowIfNotActive();
        configuration = table->GetConfiguration();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error getting configuration of table " + m_name, 24, error);
    }
}

bool MasterTable::IsEmpty()
{
    if (m_archives.HasArchivesOrStickers())
        return false;
    return !m_tableManager->IsTableRegistered(m_name);
}

void MasterTable::SetMetaData(NmInterface::ImTable& table, const std::string& key, const std::string& value)
{
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(table.GetName(), true);
    table.ThrowIfNotActive();
    if (table.SetMetaData(key, value))
    {
        table.WriteConfiguration();
        m_tableDatabase->UpdateTableDatabaseData(table);
    }
}

bool MasterTable::HasData()
{
    if (m_archives.HasArchives())
        return true;
    const CmTableWrapperSharedPtr live = m_tableManager->OpenTableWrapper(m_name);
    return live->HasBufferedRecords() || live->HasRecords();
}

bool MasterTable::HasDataInBank(uint64_t bank)
{
    if (m_archives.HasArchivesInBank(bank))
        return true;
    if (!m_tableManager->IsTableOpen(m_name, false))
        return false;
    const table_t live = m_tableManager->FindTable(m_name);
    return live != nullptr && GetBankIdentity(*live) == bank && !live->IsEmpty();
}

TableArchives::bank_sizes_t MasterTable::GetDiskUsage()
{
    const CmTableWrapperSharedPtr live = m_tableManager->OpenTableWrapper(m_name);
    // The register asks the live table under its own lock, while a read cursor holds the live
    // table's lock when it asks the register: take the live table's first, as the cursor does.
    NmThread::CmCriticalSectionScope lock(live->GetLock(), true);
    TableArchives::bank_sizes_t banks;
    m_archives.GetBankInfo(banks, live.Get());
    return banks;
}

void MasterTable::Public_CreateTableExclusively(table_t& table, const std::string& name,
                                                const NmFile::CmDirectory& bankDirectory,
                                                const std::string& description, const std::string& group,
                                                uint32_t columnMask, const std::string& deviceType,
                                                ImOfflineConfigurationHelper& store)
{
    TableReservationsScope scope(*m_reservations, name);
    CreateTableExclusively(table, store, scope, name, bankDirectory, description, group, 0, columnMask, deviceType);
}

void MasterTable::Public_CreateOrOpenTable(table_t& table, const std::string& name,
                                           const NmFile::CmDirectory& bankDirectory, const std::string& description,
                                           const std::string& group, uint32_t columnMask, const std::string& deviceType,
                                           ImOfflineConfigurationHelper& store)
{
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(name, true);
    CreateOrOpenTable(table, store, scope, name, bankDirectory, description, group, 0, columnMask, deviceType);
}

void MasterTable::CreateNewTable(table_t& table, const std::string& name, const NmFile::CmDirectory& bankDirectory,
                                 const std::string& description, const std::string& group, uint32_t columnMask,
                                 const std::string& deviceType)
{
    table_t created;
    m_tableCreator->CreateTableInBankNoRegister(created, name, bankDirectory, description, group, columnMask,
                                                deviceType);
    table = m_tableManager->AddTable(name, created);
}

void MasterTable::CheckTableBankMatches(NmInterface::ImTable& table, const std::string& name,
                                        const NmFile::CmDirectory& bankDirectory)
{
    const std::string bankName = table.GetParentDirectory();
    if (NmCommon::cistring_t(bankName) != NmCommon::cistring_t(bankDirectory.GetPath()))
        throw CmTableError(
            QM_LOCATION, "Cannot create table '" + name + "'. There is a table with the same name in bank " + bankName,
            3);
}

void MasterTable::CreateOrOpenTable(table_t& table, ImOfflineConfigurationHelper& store, TableReservationsScope& scope,
                                    const std::string& name, const NmFile::CmDirectory& bankDirectory,
                                    const std::string& description, const std::string& group,
                                    ITableDatabase::RecoveryAction recoveryState, uint32_t columnMask,
                                    const std::string& deviceType)
{
    scope.CheckContains(name);
    try
    {
        table_t found = m_tableManager->FindTable(name);
        const bool created = found == nullptr;
        if (created)
        {
            CreateNewTable(found, name, bankDirectory, description, group, columnMask, deviceType);
            found->Open();
        }
        else
        {
            CheckTableBankMatches(*found, name, bankDirectory);
            SmTableConfigurationChange texts;
            texts.m_tableName = name;
            texts.m_description = description;
            texts.m_thirdText = group;
            found->ApplyConfiguration(texts);
            found->Open();
            m_tableCreator->EnsureColumns(*found, columnMask);
        }
        const bool applied = ApplyPostponedOfflineConfiguration(store, *found, true);
        if (created)
        {
            // Opening wrote the columns' files: they are on disk before the row is recorded.
            SyncTableFolder(found->GetDirectoryObject());
            m_tableDatabase->UpdateTableDatabase(*found, recoveryState);
        }
        else if (applied)
            m_tableDatabase->UpdateTableDatabaseData(*found);
        table = std::move(found);
    }
    catch (const CmTableError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error creating table '" + name + "'!", 6, error);
    }
}

void MasterTable::CreateTableExclusively(table_t& table, ImOfflineConfigurationHelper& store,
                                         TableReservationsScope& scope, const std::string& name,
                                         const NmFile::CmDirectory& bankDirectory, const std::string& description,
                                         const std::string& group, ITableDatabase::RecoveryAction recoveryState,
                                         uint32_t columnMask, const std::string& deviceType)
{
    scope.CheckContains(name);
    try
    {
        if (m_tableManager->FindTable(name) != nullptr)
            throw CmTableError(QM_LOCATION, "Table '" + name + "' already exist!", 3);
        table_t created;
        CreateNewTable(created, name, bankDirectory, description, group, columnMask, deviceType);
        created->Open();
        ApplyPostponedOfflineConfiguration(store, *created, false);
        SyncTableFolder(created->GetDirectoryObject());
        m_tableDatabase->UpdateTableDatabase(*created, recoveryState);
        table = std::move(created);
    }
    catch (const CmTableError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error creating table '" + name + "' exclusively!", 6, error);
    }
}

bool MasterTable::ApplyConfigurationToTable(NmInterface::ImTable& table,
                                            const SmTableConfigurationChange& configuration)
{
    CheckReserved(*m_reservations, table.GetName());
    // Archives split off while the live table buffered on disk hold records only that buffer
    // knows of; they are completed before the buffer goes.
    if (configuration.m_preBufferMode.has_value() && table.GetPrebufferMode() == PreBufferOnDisk &&
        configuration.m_preBufferMode.value() != PreBufferOnDisk)
        m_pendingCompletion.CompleteAll(table.GetName(), false);
    return table.ApplyConfiguration(configuration);
}

bool MasterTable::ApplyPostponedOfflineConfiguration(ImOfflineConfigurationHelper& store, NmInterface::ImTable& table,
                                                     bool full)
{
    try
    {
        SmTableConfigurationChange configuration;
        configuration.m_tableName = table.GetName();
        if (!store.GetOfflineConfiguration(configuration.m_tableName, configuration))
            return false;
        if (full)
            table.CheckNotArchivingOrDumping();
        store.RemoveOfflineConfiguration(configuration.m_tableName);
        return full ? ApplyConfigurationToTable(table, configuration) : table.ApplyConfiguration(configuration);
    }
    catch (const NmError::CmError& error)
    {
        m_eventSink->PostEvent(SmEvent(PostponedConfigurationEvent, 1,
                                       "Error applying postponed offline configuration!\n" + error.GetDescription()));
        return false;
    }
}

void MasterTable::ApplyTableConfiguration(ImOfflineConfigurationHelper& store,
                                          const SmTableConfigurationChange& configuration)
{
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(m_name, true);
    const table_t live = m_tableManager->FindLiveTable(configuration.m_tableName);
    if (live == nullptr)
    {
        store.SetOfflineConfiguration(configuration.m_tableName, configuration);
        return;
    }
    store.RemoveOfflineConfiguration(configuration.m_tableName);
    live->CheckNotArchivingOrDumping();
    if (ApplyConfigurationToTable(*live, configuration))
        m_tableDatabase->UpdateTableDatabaseData(*live);
}

bool MasterTable::ApplyPostponedConfiguration(ImOfflineConfigurationHelper& store, NmInterface::ImTable& table)
{
    CheckReserved(*m_reservations, table.GetName());
    const bool applied = ApplyPostponedOfflineConfiguration(store, table, false);
    if (applied)
        m_tableDatabase->UpdateTableDatabaseData(table);
    return applied;
}

void MasterTable::Public_CreateLocalArchive(std::string& archiveName, const std::string& name)
{
    try
    {
        TableReservationsScope scope(*m_reservations);
        scope.AddTable(name, true);
        m_liveTableHandler->CreateLocalArchiveInternal(archiveName, name, true, true);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error creating local archive of table " + name, 18, error);
    }
}

void MasterTable::AddRecords(NmInterface::ImTable& liveTable, ILiveTableHandler::write_cursor_t cursor,
                             const ILiveTableHandler::records_t& records,
                             const ILiveTableHandler::column_ids_t& columnIds, const SmTableSplitSettings& settings)
{
    m_liveTableHandler->AddRecords(liveTable, cursor, records, columnIds, settings);
}

void MasterTable::CheckLiveTable(const NmTimeStamp::CmTimeSpan& limit)
{
    TableReservationsScope scope(*m_reservations);
    if (!scope.TryAddTable(m_name))
        return;
    try
    {
        m_liveTableHandler->CheckLiveTable(limit);
    }
    catch (const std::logic_error&)
    {
    }
}

void MasterTable::Public_EncryptTable(std::string& archiveName, const std::string& name,
                                      const SmEncryptionSettings& settings)
{
    try
    {
        TableReservationsScope scope(*m_reservations);
        scope.AddTable(name, true);
        m_liveTableHandler->EncryptTable(archiveName, name, settings);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error encrypting table '" + name + "'!", 20, error);
    }
}

void MasterTable::Public_SignTable(const std::string& name, bool enable)
{
    try
    {
        TableReservationsScope scope(*m_reservations);
        scope.AddTable(name, true);
        m_liveTableHandler->SignTable(name, enable);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error signing table '" + name + "'!", 21, error);
    }
}

ILiveTableHandler::write_cursor_t MasterTable::Public_OpenTableWriteCursor(NmInterface::ImTable& liveTable)
{
    const std::string name = liveTable.GetName();
    try
    {
        TableReservationsScope scope(*m_reservations);
        scope.AddTable(name, true);
        liveTable.ThrowIfNotActive();
        return m_liveTableHandler->OpenTableWriteCursor(liveTable);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error opening table write cursor on " + name, 26, error);
    }
}

void MasterTable::CloseTableWriteCursor(NmInterface::ImTable& liveTable, ILiveTableHandler::write_cursor_t cursor,
                                        bool registerArchives)
{
    m_liveTableHandler->CloseTableWriteCursor(liveTable, cursor, registerArchives);
}

void MasterTable::CheckStickerCoverage()
{
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(m_name, true);
    m_liveTableHandler->CheckStickerCoverage(m_name);
}

void MasterTable::SetStickers(const std::vector<SmSticker>& stickers)
{
    m_archives.SetStickers(stickers);
    CheckStickerCoverage();
}

void MasterTable::CreateSticker(const SmSticker& sticker)
{
    m_archives.CreateSticker(sticker);
    CheckStickerCoverage();
}

void MasterTable::UpdateSticker(const SmSticker& sticker)
{
    m_archives.UpdateSticker(sticker);
    CheckStickerCoverage();
}

void MasterTable::GetDataFiles(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeSlice& slice,
                               std::list<NmFile::CmFile>& files)
{
    liveTable.GetDataFiles(slice, files);
    TableArchives::names_t names;
    m_archives.GetArchiveNamesOverlapping(slice, names);
    for (const std::string& name : names)
    {
        table_t archive;
        m_tableHelper->OpenTable(archive, name);
        try
        {
            archive->GetDataFiles(slice, files);
        }
        catch (...)
        {
            m_tableHelper->CloseTable(archive);
            throw;
        }
        m_tableHelper->CloseTable(archive);
    }
}

void MasterTable::OpenReadCursor(std::shared_ptr<ImServerTableReadCursor>& cursor,
                                 const std::shared_ptr<Signatures::CmCertificate>* certificate,
                                 NmInterface::ImTable& liveTable)
{
    auto cache = std::make_shared<CmOpenTableCache>(this);
    auto liveCursor = std::dynamic_pointer_cast<CmTableReadCursor>(liveTable.CreateTableReadCursor());
    auto archiveCursor =
        std::make_shared<CmArchiveTableReadCursor>(certificate, this, std::move(cache), &liveTable, liveCursor);
    cursor = liveTable.OpenTableReadCursor(std::move(archiveCursor));
}

bool MasterTable::CloseTableReadCursor(NmInterface::ImTable& liveTable,
                                       const std::shared_ptr<ImServerTableReadCursor>& cursor)
{
    return liveTable.CloseTableReadCursor(cursor);
}

NmTimeStamp::CmTimeStamp MasterTable::Public_GetEarliestMediaTime(const NmTimeStamp::CmTimeStamp& defaultTime)
{
    try
    {
        const CmTableWrapperSharedPtr live = m_tableManager->OpenTableWrapper(m_name);
        const NmTimeStamp::CmTimeStamp liveTime = live->IsEmpty() ? defaultTime : live->GetBeginTime();
        return m_archives.GetEarliestArchiveTime(liveTime);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error getting earliest media time of table!", 35, error);
    }
}

void MasterTable::DeleteSticker(const std::string& id)
{
    m_archives.DeleteSticker(id);
}

uint64_t MasterTable::GetStickerSize(const std::string& id)
{
    return m_archives.GetStickerSize(id);
}

bool MasterTable::HasLockedArchiveInBank(uint64_t bank)
{
    return m_archives.HasLockedArchiveInBank(bank);
}

uint64_t MasterTable::GetLockedSizeInBank(uint64_t bank)
{
    return m_archives.GetLockedSizeInBank(bank);
}

void MasterTable::ClearBuffer(NmInterface::ImTable& liveTable, bool keepRecent)
{
    liveTable.Public_ClearBuffer(keepRecent);
    if (liveTable.GetPrebufferMode() == PreBufferOnDisk)
        m_pendingCompletion.CompleteAll(liveTable.GetName(), keepRecent);
}

void MasterTable::CommitRecords(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeStamp& time)
{
    liveTable.Public_CommitRecordsOfTable(time);
    m_pendingCompletion.CompleteIfLiveBufferOnDisk(liveTable, time);
}

void MasterTable::BreakSequence(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeStamp& time)
{
    liveTable.BreakSequence(time);
    m_pendingCompletion.CompleteIfLiveBufferOnDisk(liveTable, time);
}

void MasterTable::GetTimeRangesOfColumn(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column,
                                        bool fromTables, slices_t& ranges, bool& found)
{
    ranges.clear();
    found = false;
    if (!column.empty())
    {
        m_archives.GetTimeRangesOfColumn(column, ranges);
        liveTable.GetTimeRangeOfColumn(column, ranges, found);
        return;
    }
    m_archives.GetArchiveTimeSlices(fromTables, ranges);
    liveTable.GetTimeRange(fromTables, ranges, found);
}

void MasterTable::GetTimeRangesOfColumnInTimeRange(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column,
                                                   bool fromTables, const NmTimeStamp::CmTimeSlice& slice,
                                                   slices_t& ranges, bool& found)
{
    ranges.clear();
    found = false;
    if (!column.empty())
    {
        m_archives.GetTimeRangesOfColumnInTimeRange(column, slice, ranges);
        liveTable.GetTimeRangeOfColumnInTimeSlice(column, slice, ranges, found);
        return;
    }
    m_archives.GetArchiveTimeSlicesAround(slice, fromTables, ranges);
    liveTable.GetTimeRangeInTimeSlice(fromTables, slice, ranges, found);
}

void MasterTable::GetTimeRangesOfColumnExt(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column,
                                           slices_t& outer, slices_t& inner, bool& found)
{
    outer.clear();
    inner.clear();
    found = false;
    m_archives.GetTimeRangesOfColumnExt(column, outer, inner);
    liveTable.GetTimeRangesOfColumn(column, outer, inner, found);
}

NmTimeStamp::CmTimeStamp MasterTable::GetEarliestArchiveTimeInBank(uint64_t bank)
{
    return m_archives.GetEarliestArchiveTimeInBank(bank);
}

void MasterTable::SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const NmTimeStamp::CmTimeStamp& timeLimit,
                                       TableArchives::bank_tables_t& selected, CmArchiveFilter* filter)
{
    m_archives.SelectArchivesOfBank(bank, sizeLimit, timeLimit, selected, filter);
}

void MasterTable::GetArchivesOfBankOlderThan(uint64_t bank, TableArchives::infos_t& archives,
                                             const NmTimeStamp::CmTimeSpan& age)
{
    m_archives.GetArchivesOfBankOlderThan(bank, archives, age);
}

int32_t MasterTable::ArchiveTable(ImArchiveProgressCallback& progress, const ArchiveExecution::task_t& task)
{
    return m_archiveExecution.Archive(progress, task);
}

void MasterTable::AddArchive(const std::string& archiveSource, const table_t& table)
{
    m_archives.AddArchive(archiveSource, SmArchiveTable(table), true);
}

void MasterTable::AddArchiveTable(const table_t& table)
{
    AddArchive(table->GetArchiveSource(), table);
}

void MasterTable::AddPendingArchive(const std::string& archiveSource, const table_t& table, bool)
{
    SmArchiveTable entry = SmArchiveTable::FromStoredInformation(table);
    entry.m_pending = false;
    m_archives.AddArchive(archiveSource, entry, true);
}

void MasterTable::RemoveTablesOfBank(uint64_t bank)
{
    m_archives.RemoveArchivesOfBank(bank);
}

void MasterTable::Clear()
{
    m_archives.Clear();
}

void MasterTable::OpenAndReserveTable(table_t& table, const std::string& name)
{
    m_tableHelper->OpenAndReserveTable(table, name);
}

void MasterTable::OpenReservedTable(table_t& table, const std::string& name)
{
    m_tableHelper->OpenReservedTable(table, name);
}

void MasterTable::CloseAndReleaseTable(const table_t& table)
{
    m_tableHelper->CloseAndReleaseTable(table);
}

void MasterTable::ReopenTable(table_t& table)
{
    m_tableHelper->ReopenTable(table);
}

bool MasterTable::TableExists(const std::string& name, bool alsoArchives)
{
    return m_tableHelper->TableExists(name, alsoArchives);
}

void MasterTable::OpenTable(std::shared_ptr<NmInterface::ImTable>& table, const std::string& name)
{
    m_tableHelper->OpenTable(table, name);
}

void MasterTable::CloseTable(const std::shared_ptr<NmInterface::ImTable>& table)
{
    m_tableHelper->CloseTable(table);
}
} // namespace NmDatabase
