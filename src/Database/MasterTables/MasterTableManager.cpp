#include "Database/MasterTables/MasterTableManager.h"

#include "Database/MasterTables/MasterTable.h"
#include "Database/MasterTables/TableRegistry.h"
#include "Database/MasterTables/TableSplitStrategy.h"
#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/ArchiveTables/TableHelper.h"
#include "Database/Banks/BankManager.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventQueue.h"
#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/OfflineConfigurationHelper.h"
#include "Database/Tables/TableFactory.h"
#include "Database/Tables/TableManager.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <limits>
#include <utility>
#include <vector>

namespace NmDatabase
{
using NmTimeStamp::CmTimeStamp;

MasterTableFactory::MasterTableFactory(ImEventSink& eventQueue, TableHelper* tableHelper,
                                       TableDatabaseWrapper* tableDatabase, TableCreateDelete* tableCreator,
                                       std::shared_ptr<TableReservations> reservations,
                                       std::shared_ptr<ImTableManager> tableManager,
                                       std::shared_ptr<ITableSplitCoordinator> splitCoordinator)
    : m_eventQueue(eventQueue)
    , m_tableHelper(tableHelper)
    , m_tableDatabase(tableDatabase)
    , m_tableCreator(tableCreator)
    , m_reservations(std::move(reservations))
    , m_tableManager(std::move(tableManager))
    , m_splitCoordinator(std::move(splitCoordinator))
{
}

std::shared_ptr<IMasterTable> MasterTableFactory::CreateMasterTable(const std::string& name)
{
    // One strategy per master table, so that the coordinator can hold back concurrent splits.
    return std::make_shared<MasterTable>(name, &m_eventQueue, m_tableHelper, m_tableDatabase, m_tableCreator,
                                         m_reservations, m_tableManager, m_splitCoordinator->CreateStrategy());
}

MasterTableManager::MasterTableManager(TableDatabaseWrapper* tableDatabase,
                                       NmInternal::CmSimpleOfflineConfigurationHelper* offline, ImEventSink& eventQueue,
                                       std::shared_ptr<TableReservations> reservations, const stop_t& stop,
                                       std::shared_ptr<CmBankManager> bankManager,
                                       std::shared_ptr<CmTableFactory> tableFactory,
                                       DatabaseConfiguration& configuration)
    : m_eventQueue(eventQueue)
    , m_stop(stop)
    , m_tableManager(std::make_shared<CmTableManager>())
    , m_bankManager(std::move(bankManager))
    , m_tableDatabase(tableDatabase)
    , m_offline(offline)
    , m_reservations(std::move(reservations))
    , m_tableFactory(std::move(tableFactory))
    , m_configuration(configuration)
{
    m_tableCreator = std::make_shared<TableCreateDelete>(m_tableDatabase, m_tableManager, m_reservations, m_bankManager,
                                                         m_tableFactory);
    m_tableHelper = std::make_shared<TableHelper>(m_tableManager, m_reservations);
    m_splitCoordinator = CreateTableSplitCoordinator(m_configuration.m_tableSplitSettings);
    auto factory =
        std::make_shared<MasterTableFactory>(m_eventQueue, m_tableHelper.get(), m_tableDatabase, m_tableCreator.get(),
                                             m_reservations, m_tableManager, m_splitCoordinator);
    m_registry = std::make_shared<TableRegistry>(m_tableManager, std::move(factory));
}

MasterTableManager::~MasterTableManager()
{
    // The master tables go before the objects they point to.
    m_registry.reset();
    m_splitCoordinator.reset();
    m_tableHelper.reset();
    m_tableCreator.reset();
}

CmTimeStamp MasterTableManager::GetEarliestArchiveTimeInBank(uint64_t bank, const CmTimeStamp& defaultTime)
{
    constexpr CmTimeStamp None = CmTimeStamp::FromTicks(std::numeric_limits<uint64_t>::max());
    CmTimeStamp best = None;
    for (const auto& [name, master] : m_registry->Snapshot())
    {
        const CmTimeStamp earliest = master->GetEarliestArchiveTimeInBank(bank);
        if (earliest < best)
            best = earliest;
    }
    return best == None ? defaultTime : best;
}

void MasterTableManager::SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const CmTimeStamp& timeLimit,
                                              infos_t& selected, CmArchiveFilter* filter)
{
    selected.clear();
    TableArchives::bank_tables_t merged;
    for (const auto& [name, master] : m_registry->Snapshot())
        master->SelectArchivesOfBank(bank, sizeLimit, timeLimit, merged, filter);
    TableArchives::SelectArchivesToRemove(merged, sizeLimit, timeLimit, selected, filter);
}

void MasterTableManager::GetArchivesOfBankOlderThan(uint64_t bank, infos_t& archives,
                                                    const NmTimeStamp::CmTimeSpan& age)
{
    for (const auto& [name, master] : m_registry->Snapshot())
        master->GetArchivesOfBankOlderThan(bank, archives, age);
}

bool MasterTableManager::LiveTableExists(const std::string& name)
{
    return m_tableManager->IsTableOpen(NmCommon::cistring_t(name), false);
}

void MasterTableManager::Clear()
{
    m_registry->Clear();
}

void MasterTableManager::CloseTable(const table_t& table)
{
    m_tableHelper->CloseTable(table);
}

bool MasterTableManager::TableExists(const std::string& name, bool includeArchives)
{
    return m_tableHelper->TableExists(name, includeArchives);
}

void MasterTableManager::AddTables(tables_t& tables)
{
    std::vector<table_t> registered;
    while (!tables.empty())
    {
        auto first = tables.begin();
        const std::string name = first->first.str();
        const table_t table = std::move(first->second);
        tables.erase(first);
        table_t result;
        m_registry->RegisterTable(result, name, table);
        registered.push_back(std::move(result));
    }
    // Only once every table has its master table, so that an archive's configuration finds its
    // live table's.
    for (const table_t& table : registered)
        m_registry->GetOwnerOfTable(*table)->ApplyPostponedConfiguration(*m_offline, *table);
}

bool MasterTableManager::IsStickersInitialized()
{
    return m_registry->IsStickersInitialized();
}

void MasterTableManager::CheckStickersInitialized()
{
    if (!m_registry->IsStickersInitialized())
        throw CmDatabaseError(QM_LOCATION, "Stickers has not been initialized", 0);
}

bool MasterTableManager::Public_DeleteTable(const std::string& name, uint16_t flags)
{
    CheckStickersInitialized();
    // Through the opened table, so that an archive's name leads to its live table's master.
    const TableRegistry::master_t owner = m_registry->GetOwnerOfTableName(name);
    const bool result = owner->Public_DeleteTable(name, flags, m_stop);
    if (owner->IsEmpty())
        m_registry->Remove(owner->GetName());
    return result;
}

bool MasterTableManager::DeleteArchiveTable(const std::string& name, const std::string& archive)
{
    return m_registry->FindExistingLiveTable(name)->DeleteArchiveTable(name, archive);
}

bool MasterTableManager::IsTableOpen(const std::string& name, bool includeArchives)
{
    return m_tableManager->IsTableOpen(NmCommon::cistring_t(name), includeArchives);
}

void MasterTableManager::ListTablesOfBank(table_list_t& tables, const NmFile::CmDirectory& bank, bool includeArchives)
{
    tables = m_tableManager->GetTablesInDirectory(bank.GetPath(), includeArchives);
}

void MasterTableManager::Public_OpenTable(table_t& table, const std::string& name)
{
    m_tableHelper->OpenTable(table, name);
}

void MasterTableManager::ApplyTableConfiguration(const std::string& name,
                                                 const SmTableConfigurationChange& configuration)
{
    m_registry->FindOrCreate(name)->ApplyTableConfiguration(*m_offline, configuration);
}

void MasterTableManager::Public_GetConfigurationOfTable(SmTableBankSettings& configuration, const std::string& name)
{
    m_registry->FindExistingLiveTable(name)->Public_GetConfigurationOfTable(configuration);
}

void MasterTableManager::Public_SetMetaDataOfTable(NmInterface::ImTable& table, const std::string& key,
                                                   const std::string& value)
{
    m_registry->FindExistingLiveTable(table.GetName())->SetMetaData(table, key, value);
}

bool MasterTableManager::Public_TableHasData(const std::string& name, bool banksUnavailable)
{
    try
    {
        if (m_registry->FindExistingLiveTable(name)->HasData())
            return true;
        if (banksUnavailable)
            throw CmTableError(QM_LOCATION, "Can't determine if table has data when banks are unavailable", 23);
        return false;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error determining whether table '" + name + "' has any data!", error);
    }
}

void MasterTableManager::Public_GetDiskUsageOfTable(bank_sizes_t& banks, const std::string& name)
{
    banks = m_registry->FindExistingLiveTable(name)->GetDiskUsage();
}

int32_t MasterTableManager::ArchiveTable(ImArchiveProgressCallback& progress, const archive_task_t& task)
{
    TableRegistry::master_t owner;
    try
    {
        owner = m_registry->FindExistingLiveTable(task.m_baseName);
    }
    catch (const NmError::CmError&)
    {
        // The live table went while the task waited: nothing is left to archive for.
        return ArchiveExecution::LiveTableMissing;
    }
    return owner->ArchiveTable(progress, task);
}

void MasterTableManager::Public_CreateTable(table_t& table, const std::string& name, const NmFile::CmDirectory& bank,
                                            const std::string& description, const std::string& group,
                                            uint32_t columnMask, const std::string& deviceType)
{
    m_registry->FindOrCreate(name)->Public_CreateOrOpenTable(table, name, bank, description, group, columnMask,
                                                             deviceType, *m_offline);
}

void MasterTableManager::Public_CreateTableExclusively(table_t& table, const std::string& name,
                                                       const NmFile::CmDirectory& bank, const std::string& description,
                                                       const std::string& group, uint32_t columnMask,
                                                       const std::string& deviceType)
{
    m_registry->FindOrCreate(name)->Public_CreateTableExclusively(table, name, bank, description, group, columnMask,
                                                                  deviceType, *m_offline);
}

bool MasterTableManager::Public_HasTables(const NmFile::CmDirectory& bank)
{
    return m_tableManager->IsDirectoryInUse(bank.GetPath());
}

std::list<std::string> MasterTableManager::Public_ListTableNames(const NmFile::CmDirectory& bank, bool includeArchives)
{
    return m_tableManager->GetTableNames(bank.GetPath(), includeArchives);
}

void MasterTableManager::Public_GetDataFilesOfTable(NmInterface::ImTable& table, const NmTimeStamp::CmTimeSlice& slice,
                                                    std::list<NmFile::CmFile>& files)
{
    m_registry->GetOwnerOfTable(table)->GetDataFiles(table, slice, files);
}

void MasterTableManager::Public_AddRecords(NmInterface::ImTable& table, write_cursor_t cursor, const records_t& records,
                                           const column_ids_t& columnIds)
{
    m_registry->GetOwnerOfTable(table)->AddRecords(table, cursor, records, columnIds,
                                                   m_configuration.m_tableSplitSettings);
}

void MasterTableManager::CheckLiveTables(const NmTimeStamp::CmTimeSpan& limit)
{
    for (const auto& [name, master] : m_registry->Snapshot())
        master->CheckLiveTable(limit);
}

void MasterTableManager::FlushWriteCursors(uint64_t milliseconds)
{
    for (const std::shared_ptr<NmInterface::ImTable>& table : m_tableManager->GetTablesInDirectory(std::string(), true))
    {
        try
        {
            table->FlushWriteCursorIfDue(milliseconds);
        }
        catch (const NmError::CmError& error)
        {
            m_eventQueue.LogError("Flushing the records of table '" + table->GetName() +
                                  "' failed: " + error.GetDescription());
        }
    }
}

MasterTableManager::write_cursor_t MasterTableManager::Public_OpenTableWriteCursor(NmInterface::ImTable& table)
{
    return m_registry->GetOwnerOfTable(table)->Public_OpenTableWriteCursor(table);
}

void MasterTableManager::Public_SignTable(const std::string& name, bool enable)
{
    m_registry->FindExistingLiveTable(name)->Public_SignTable(name, enable);
}

void MasterTableManager::Public_OpenCursor(std::shared_ptr<ImServerTableReadCursor>& cursor,
                                           NmInterface::ImTable& table)
{
    m_registry->GetOwnerOfTable(table)->OpenReadCursor(cursor, &m_configuration.m_certificate, table);
}

bool MasterTableManager::Public_CloseTableReadCursor(NmInterface::ImTable& table,
                                                     const std::shared_ptr<ImServerTableReadCursor>& cursor)
{
    return m_registry->GetOwnerOfTable(table)->CloseTableReadCursor(table, cursor);
}

void MasterTableManager::Public_CloseTableWriteCursor(NmInterface::ImTable& table, write_cursor_t cursor,
                                                      bool registerArchives)
{
    m_registry->GetOwnerOfTable(table)->CloseTableWriteCursor(table, cursor, registerArchives);
}

CmTimeStamp MasterTableManager::Public_GetEarliestMediaTime(const std::string& name, const CmTimeStamp& defaultTime)
{
    return m_registry->FindExistingLiveTable(name)->Public_GetEarliestMediaTime(defaultTime);
}

void MasterTableManager::Public_MakeTableArchiveOfOtherTable(const std::string& name, const std::string& otherName)
{
    try
    {
        const TableRegistry::master_t owner = m_registry->FindExistingLiveTable(name);
        const TableRegistry::master_t other = m_registry->FindExistingLiveTable(otherName);
        owner->Public_MakeTableArchiveOfOtherTable(*other, name, otherName);
        m_registry->Remove(name);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error making table '" + name + "' an archive of '" + otherName, 31, error);
    }
}

bool MasterTableManager::BankHasData(uint64_t bank)
{
    for (const auto& [name, master] : m_registry->Snapshot())
        if (master->HasDataInBank(bank))
            return true;
    return false;
}

uint64_t MasterTableManager::GetLockedSizeInBank(uint64_t bank)
{
    uint64_t size = 0;
    for (const auto& [name, master] : m_registry->Snapshot())
        size += master->GetLockedSizeInBank(bank);
    return size;
}

MasterTableManager::dump_handle_t MasterTableManager::Public_OpenTableDumpReader(const std::string& name)
{
    TableReservationsScope scope(*m_reservations, name);
    return m_tableManager->FindExistingTable(NmCommon::cistring_t(name))->OpenDumpReader();
}

MasterTableManager::dump_handle_t MasterTableManager::Public_OpenTableDumpWriter(const std::string& name)
{
    return m_registry->FindExistingLiveTable(name)->OpenTableDumpWriter();
}

void MasterTableManager::Public_CloseTableDumpReader(const std::string& name, dump_handle_t reader)
{
    TableReservationsScope scope(*m_reservations, name);
    if (const table_t table = m_tableManager->FindTable(NmCommon::cistring_t(name)))
        table->CloseDumpReader(reader);
}

void MasterTableManager::Public_RemoveReservedTable(const std::string& name, dump_handle_t writer)
{
    m_registry->FindExistingLiveTable(name)->RemoveReservedTable(name, writer);
    m_registry->Remove(name);
}

void MasterTableManager::Public_CloseTableDumpWriter(const std::string& name, dump_handle_t writer, bool discard,
                                                     const std::string& sourceName)
{
    const TableRegistry::master_t owner = m_registry->FindExistingLiveTable(name);
    const TableRegistry::master_t source = m_registry->FindExistingLiveTable(sourceName);
    owner->CloseTableDumpWriter(name, writer, discard, sourceName, *source);
    m_registry->Remove(name);
}

uint64_t MasterTableManager::Public_GetNumberOfChunksInTableDump(const std::string& name, dump_handle_t handle)
{
    return m_tableManager->FindExistingTable(NmCommon::cistring_t(name))->GetNumberOfChunks(handle);
}

bool MasterTableManager::Public_GetNextChunkOfTableDump(const std::string& name, dump_handle_t handle, CmChunk& chunk)
{
    return m_tableManager->FindExistingTable(NmCommon::cistring_t(name))->GetNextChunk(handle, chunk);
}

void MasterTableManager::Public_PutNextChunkOfTableDump(const std::string& name, dump_handle_t handle, CmChunk& chunk)
{
    m_tableManager->FindExistingTable(NmCommon::cistring_t(name))->PutNextChunk(handle, chunk);
}

void MasterTableManager::Public_ClearBufferOfTable(NmInterface::ImTable& table, bool keepRecent)
{
    m_registry->GetOwnerOfTable(table)->ClearBuffer(table, keepRecent);
}

void MasterTableManager::Public_CommitRecordsOfTable(NmInterface::ImTable& table, const CmTimeStamp& time)
{
    m_registry->GetOwnerOfTable(table)->CommitRecords(table, time);
}

void MasterTableManager::Public_BreakSequenceOfTable(NmInterface::ImTable& table, const CmTimeStamp& time)
{
    m_registry->GetOwnerOfTable(table)->BreakSequence(table, time);
}

void MasterTableManager::Public_GetTimeRangesOfColumn(NmInterface::ImTable& table, const NmCommon::cistring_t& column,
                                                      bool fromTables, slices_t& ranges, bool& found)
{
    m_registry->GetOwnerOfTable(table)->GetTimeRangesOfColumn(table, column, fromTables, ranges, found);
}

void MasterTableManager::Public_GetTimeRangesOfColumnInTimeRange(NmInterface::ImTable& table,
                                                                 const NmCommon::cistring_t& column, bool fromTables,
                                                                 const NmTimeStamp::CmTimeSlice& slice,
                                                                 slices_t& ranges, bool& found)
{
    m_registry->GetOwnerOfTable(table)->GetTimeRangesOfColumnInTimeRange(table, column, fromTables, slice, ranges,
                                                                         found);
}

void MasterTableManager::Public_GetTimeRangesOfColumnExt(NmInterface::ImTable& table,
                                                         const NmCommon::cistring_t& column, slices_t& outer,
                                                         slices_t& inner, bool& found)
{
    m_registry->GetOwnerOfTable(table)->GetTimeRangesOfColumnExt(table, column, outer, inner, found);
}

void MasterTableManager::Public_SetStickers(const table_stickers_t& entries)
{
    // Process-wide, so that two managers never set stickers at once either.
    static NmThread::CmCriticalSection lock{"RuvevOv::MasterTableManager::SetStickers"};
    NmThread::CmCriticalSectionScope scope(lock, true);
    try
    {
        if (m_registry->IsStickersInitialized())
            throw CmDatabaseError(QM_LOCATION, "Stickers already initialized", 0);
        for (const auto& [name, stickers] : entries)
            m_registry->FindOrCreate(name)->SetStickers(stickers);
        m_registry->SetStickersInitialized();
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error setting stickers", 0, error);
    }
}

void MasterTableManager::Public_CreateSticker(const std::string& name, const SmSticker& sticker)
{
    try
    {
        CheckStickersInitialized();
        m_registry->FindOrCreate(name)->CreateSticker(sticker);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error creating sticker", 0, error);
    }
}

void MasterTableManager::Public_UpdateSticker(const std::string& name, const SmSticker& sticker)
{
    try
    {
        CheckStickersInitialized();
        m_registry->FindExistingLiveTable(name)->UpdateSticker(sticker);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error updating sticker", 0, error);
    }
}

void MasterTableManager::Public_DeleteSticker(const std::string& name, const std::string& id)
{
    try
    {
        CheckStickersInitialized();
        m_registry->FindExistingLiveTable(name)->DeleteSticker(id);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error deleting sticker", 0, error);
    }
}

uint64_t MasterTableManager::Public_GetStickerSize(const std::string& name, const std::string& id)
{
    try
    {
        CheckStickersInitialized();
        return m_registry->FindExistingLiveTable(name)->GetStickerSize(id);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error getting sticker size", 0, error);
    }
}

bool MasterTableManager::HasLockedArchiveInBank(uint64_t bank)
{
    for (const auto& [name, master] : m_registry->Snapshot())
        if (master->HasLockedArchiveInBank(bank))
            return true;
    return false;
}

void MasterTableManager::RegisterPendingDeletes(const NmCommon::cistring_t& bankName,
                                                const std::list<std::string>& tableDirectories)
{
    m_tableManager->RegisterPendingDeletes(bankName, tableDirectories);
}

IPendingDelete::by_directory_t MasterTableManager::GetPendingDeletesByDirectory()
{
    return m_tableManager->GetPendingDeletesByDirectory();
}

IPendingDelete::pending_map_t MasterTableManager::GetPendingDeletes()
{
    return m_tableManager->GetPendingDeletes();
}

void MasterTableManager::UnregisterPendingDelete(const NmCommon::cistring_t& name)
{
    m_tableManager->UnregisterPendingDelete(name);
}
} // namespace NmDatabase
