#include "Database/MasterTables/MasterTable.h"

#include "Database/Tasks/TableReservations.h"
#include "Database/MasterTables/ArchiveFilters.h"
#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/Banks/StorageBank.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventSink.h"
#include "Database/Core/ITableManager.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Primitives/Common/Location.h"

#include <memory>

namespace NmDatabase
{
namespace
{
constexpr ITableDatabase::RecoveryAction Nothing = 0;
constexpr ITableDatabase::RecoveryAction Discard = 1;
constexpr ITableDatabase::RecoveryAction SourceChanging = 6;
} // namespace

MasterTable::delete_list_t MasterTable::CollectTablesToDelete(const table_t& table, uint16_t flags)
{
    delete_list_t entries;
    const bool ignoreLocks = (flags & DeleteIgnoringLocks) != 0;
    if (!table->IsLiveTable())
    {
        if ((flags & DeleteTableItself) != 0 && (ignoreLocks || !table->GetStickerFlag()))
            entries.push_back({table->GetName(), table->GetArchiveSource()});
        return entries;
    }
    CmCanDeleteArchiveFilter canDelete;
    CmArchiveFilter* filter = ignoreLocks ? nullptr : &canDelete;
    const auto append = [&](bool inBank)
    {
        TableArchives::archive_sources_t archives;
        m_archives.GetArchivesOfTableInBank(archives, table, inBank, filter);
        for (auto& [name, archiveSource] : archives)
            entries.push_back({std::move(name), std::move(archiveSource)});
    };
    if ((flags & DeleteArchivesInOtherBanks) != 0)
        append(false);
    if ((flags & DeleteArchivesInSameBank) != 0)
        append(true);
    if ((flags & DeleteTableItself) != 0)
    {
        const size_t archives = m_archives.GetNumberOfArchives();
        if (archives != 0 && archives != entries.size())
            throw CmDatabaseError(__FILE__, __LINE__, "The Delete operation would orphan the live table " + m_name);
        entries.push_back({table->GetName(), std::string()});
    }
    return entries;
}

bool MasterTable::Public_DeleteTable(const std::string& name, uint16_t flags, const stop_t& stop)
{
    delete_list_t entries;
    {
        const CmTableWrapperSharedPtr table = m_tableManager->OpenTableWrapper(name);
        entries = CollectTablesToDelete(table.Get(), flags);
    }
    for (const SmDeleteEntry& entry : entries)
    {
        if (stop())
            return false;
        TableReservationsScope scope(*m_reservations);
        scope.AddTable(entry.m_name, true);
        if (!entry.m_archiveSource.empty())
            m_archives.RemoveArchive(entry.m_archiveSource, entry.m_name, true);
        m_tableCreator->DeleteReservedTable(entry.m_name);
    }
    return true;
}

bool MasterTable::DeleteArchiveTable(const std::string& archiveSource, const std::string& name)
{
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(name, true);
    if (m_tableManager->FindExistingTable(name)->GetStickerFlag())
        return false;
    m_archives.RemoveArchive(archiveSource, name, true);
    m_tableCreator->DeleteReservedTable(name);
    return true;
}

void MasterTable::ReassignArchive(NmInterface::ImTable& table, const std::string& targetName)
{
    m_tableDatabase->UpdateTableDatabaseState(table, SourceChanging);
    table.SetArchiveSource(targetName);
    m_tableDatabase->UpdateTableDatabase(table, Nothing);
}

void MasterTable::Public_MakeTableArchiveOfOtherTable(IMasterTable& target, const std::string& name,
                                                      const std::string& targetName)
{
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(name, true);
    TableArchives::names_t archiveNames;
    m_archives.GetArchiveNames(archiveNames);
    CmTableWrapperSharedPtr live = m_tableManager->OpenTableWrapper(name);
    live->ThrowIfNotActive();
    for (const std::string& archiveName : archiveNames)
    {
        scope.AddTable(archiveName, true);
        const CmTableWrapperSharedPtr archive = m_tableManager->OpenTableWrapper(archiveName);
        archive->ThrowIfNotActive();
        ReassignArchive(*archive.Get(), targetName);
        m_archives.RemoveArchive(name, archiveName, true);
        target.AddArchive(targetName, archive.Get());
    }
    if (live->IsEmptyOfRecords(true))
    {
        m_eventSink->LogWarning("MakeTableArchiveOfOtherTable: Deleting table '" + name + "' because it is empty.");
        live = CmTableWrapperSharedPtr();
        m_tableCreator->DeleteReservedTable(name);
        return;
    }
    live->RefreshColumnCacheInformation();
    ReassignArchive(*live.Get(), targetName);
    target.AddArchive(targetName, live.Get());
}

IMasterTable::dump_handle_t MasterTable::OpenTableDumpWriter()
{
    const table_t table = m_tableManager->FindExistingTable(m_name);
    table->ThrowIfNotActive();
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(m_name, true);
    m_tableDatabase->UpdateTableDatabaseState(*table, Discard);
    const dump_handle_t writer = table->OpenDumpWriter();
    scope.Dismiss();
    return writer;
}

void MasterTable::FinishDumpWriter(const std::string& name, dump_handle_t writer, bool discard)
{
    CheckReserved(*m_reservations, name);
    const table_t table = m_tableManager->FindTable(name);
    if (table == nullptr || !table->IsActive())
        return;
    if (!discard)
    {
        table->CloseDumpWriter(writer, true);
        return;
    }
    try
    {
        m_tableCreator->DeleteReservedTable(name);
    }
    catch (const NmError::CmError&)
    {
    }
}

void MasterTable::RemoveReservedTable(const std::string& name, dump_handle_t writer)
{
    TableReservationsScope scope(*m_reservations, name, false);
    FinishDumpWriter(name, writer, true);
}

void MasterTable::CloseTableDumpWriter(const std::string& name, dump_handle_t writer, bool discard,
                                       const std::string& targetName, IMasterTable& target)
{
    TableReservationsScope scope(*m_reservations, name, false);
    try
    {
        FinishDumpWriter(name, writer, discard);
    }
    catch (const NmError::CmError&)
    {
        scope.Dismiss();
        throw;
    }
    if (discard)
        return;
    // A failure here leaves the row at discard for the next load; the caller must learn that the
    // dump did not land, after the scope has given the name back.
    bool empty = false;
    {
        const CmTableWrapperSharedPtr table = m_tableManager->OpenTableWrapper(name);
        table->ThrowIfNotActive();
        table->SetArchiveSource(targetName);
        // The reloaded table knows only what the dumped configuration says; its time range comes
        // from its columns' files, and without it a table full of records looks empty and would
        // be deleted with them.
        SmRepairInfo repairInfo;
        table->RebuildCacheInformation(repairInfo);
        empty = table->IsEmpty();
        if (!empty)
        {
            target.AddArchiveTable(table.Get());
            m_tableDatabase->UpdateTableDatabase(*table.Get(), Nothing);
        }
    }
    if (empty)
        m_tableCreator->DeleteReservedTable(name);
}

void MasterTable::Public_MoveTableToOtherBank(ImOfflineConfigurationHelper& store, const std::string& name,
                                              const NmFile::CmDirectory& destinationDirectory,
                                              ImStorageBank& destinationBank, const SmMoveSettings& settings,
                                              bool ignoreMissing)
{
    try
    {
        MoveTableToOtherBank(store, name, destinationDirectory, destinationBank, settings, ignoreMissing);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION,
                           "Error moving table '" + name + "' to bank '" + destinationDirectory.GetPath() + "'!", 19,
                           error);
    }
}

void MasterTable::MoveTableToOtherBank(ImOfflineConfigurationHelper& store, const std::string& name,
                                       const NmFile::CmDirectory& destinationDirectory, ImStorageBank& destinationBank,
                                       const SmMoveSettings& settings, bool ignoreMissing)
{
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(name, true);
    {
        const table_t table = m_tableManager->FindTable(name);
        if (table == nullptr)
        {
            if (ignoreMissing)
                return;
            throw CmDatabaseError(__FILE__, __LINE__, "MoveTableToOtherBank: " + name + " not found");
        }
        table->ThrowIfNotActive();
        if (!table->IsLiveTable())
            throw CmDatabaseError(__FILE__, __LINE__, "MoveTableToOtherBank: " + name + " is not a live table");
        if (static_cast<ImStorageBank*>(table->GetStorageBank().get()) == &destinationBank)
            return;
    }
    // What the table holds stays behind in its bank as a local archive.
    std::string archiveName;
    m_liveTableHandler->CreateLocalArchiveInternal(archiveName, name, true, false);

    SmTableBankCacheInformation cacheInformation;
    bool archivePruning = false;
    SmEncryptionSettings encryption{settings.m_encryptionAlgorithm, settings.m_sizeToEncrypt,
                                    settings.m_encryptedPassword};
    bool signing = settings.m_signed;
    {
        const table_t table = m_tableManager->FindTable(name);
        cacheInformation = table->GetCacheInformation();
        archivePruning = table->IsArchivePruningEnabled();
        if (settings.m_takeFromTable != 0)
        {
            encryption = table->GetEncryptionSettings();
            signing = table->IsSigningEnabled();
        }
    }
    const SmConvertedPasswords password = destinationBank.RegisterTablePassword(encryption.m_password);
    m_tableCreator->DeleteReservedTable(name);
    // The new table says discard until it has its settings.
    table_t created;
    CreateTableExclusively(created, store, scope, name, destinationDirectory, "", "", Discard, 0, "");
    created->ApplyBankConfiguration(cacheInformation, archivePruning, password.m_passwordSelection,
                                    password.m_encryptedPassword, signing, encryption);
    m_tableDatabase->UpdateTableDatabase(*created, Nothing);
}

void MasterTable::RepairAndAddTable(ImStorageBank& storageBank, const std::string& tableName, SmRepairInfo& repairInfo)
{
    try
    {
        table_t table;
        m_tableCreator->RestoreTableFromDirectory(table, storageBank, tableName);
        table->RebuildCacheInformation(repairInfo);
        m_tableManager->AddTable(tableName, table);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error adding directory of bank to database!", 4, error);
    }
}

bool MasterTable::RepairTable(ImStorageBank& storageBank, const std::string& masterName, const std::string& tableName,
                              SmRepairInfo& repairInfo)
{
    RepairAndAddTable(storageBank, tableName, repairInfo);
    bool empty = false;
    {
        const CmTableWrapperSharedPtr table = m_tableManager->OpenTableWrapper(tableName);
        empty = table->IsEmptyOfRecords(true);
        if (!empty)
        {
            table->SetArchiveSource(masterName);
            m_tableDatabase->UpdateTableDatabase(*table.Get(), Nothing);
            AddArchiveTable(table.Get());
            table->RemoveRepairMarker();
        }
    }
    if (empty)
        m_tableCreator->DeleteReservedTable(tableName);
    return empty;
}
} // namespace NmDatabase
