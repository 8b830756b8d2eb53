#include "Database/ArchiveTables/TableCreateDelete.h"

#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/StandardColumns.h"
#include "Database/ArchiveTables/TableDurability.h"
#include "Database/ArchiveTables/TableNameRule.h"
#include "Database/Banks/BankManager.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITableFactory.h"
#include "Database/Core/ITableManager.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Primitives/File/PathText.h"

namespace NmDatabase
{
namespace
{
constexpr ITableDatabase::RecoveryAction NothingPending = 0;
constexpr ITableDatabase::RecoveryAction Discard = 1;
constexpr ITableDatabase::RecoveryAction ReopenAndCheck = 2;

std::string DeletingText(const std::string& name)
{
    return "Error deleting table '" + name + "'!";
}
} // namespace

TableCreateDelete::TableCreateDelete(TableDatabaseWrapper* tableDatabase, std::shared_ptr<ImTableManager> tableManager,
                                     std::shared_ptr<ITableReservations> reservations,
                                     std::shared_ptr<ImBankManager> bankManager,
                                     std::shared_ptr<ImTableFactory> tableFactory)
    : m_tableDatabase(tableDatabase)
    , m_tableManager(std::move(tableManager))
    , m_reservations(std::move(reservations))
    , m_bankManager(std::move(bankManager))
    , m_tableFactory(std::move(tableFactory))
{
}

void TableCreateDelete::CreateTableInBankNoRegister(table_t& table, const std::string& name,
                                                    const NmFile::CmDirectory& bankDirectory,
                                                    const std::string& description, const std::string& group,
                                                    uint32_t columnMask, const std::string& deviceType)
{
    CreateTableInBankNoRegister(table, name, bankDirectory, description, group, columnMask, deviceType,
                                MaximumClientTableNameBytes);
}

void TableCreateDelete::CreateTableInBankNoRegister(table_t& table, const std::string& name,
                                                    const NmFile::CmDirectory& bankDirectory,
                                                    const std::string& description, const std::string& group,
                                                    uint32_t columnMask, const std::string& deviceType,
                                                    size_t maximumNameBytes)
{
    if (name.empty())
        throw CmTableError(QM_LOCATION, "Cannot create table with empty name", 6);
    // The name becomes a folder path: it is refused before any row or folder is made.
    if (!IsValidTableFolderName(name, maximumNameBytes))
        throw CmTableError(QM_LOCATION, "Cannot create table with invalid name", 6);
    if (bankDirectory.GetPath().empty())
        throw CmTableError(QM_LOCATION, "Cannot create table in directory with empty name", 0);
    ImStorageBank& bank = m_bankManager->FindExistingBank(bankDirectory);
    const std::string storageId = bank.GetId();
    // Committed before the folder exists: a crash from here on leaves a row that discards it.
    m_tableDatabase->AddToTableDatabase(storageId, name, Discard);
    table_t created = m_tableFactory->CreateTable(bank.CreateNewTableBank(name, description, group, deviceType));
    created->CreateTableColumns(GetStandardColumnNames(columnMask));
    // Whole on disk before any caller records the row as settled. The folder is new, its settings
    // were synced as they were written and each column came with its indexes synced: its names,
    // its display-name file and its own name in the bank are what is left.
    const NmFile::CmDirectory folder = bank.GetTableDirectory(name);
    SyncTableFolderNames(folder);
    SyncBankFolder(NmFile::CmDirectory(folder.GetParentPath()));
    table = std::move(created);
}

void TableCreateDelete::CreateTableInBank(table_t& table, const std::string&, const std::string& name,
                                          const NmFile::CmDirectory& bankDirectory, const std::string& description,
                                          const std::string& group, uint32_t columnMask, const std::string& deviceType)
{
    // The names of archives are made from client names that left room for them.
    table_t created;
    CreateTableInBankNoRegister(created, name, bankDirectory, description, group, columnMask, deviceType,
                                MaximumTableFolderNameBytes);
    table = m_tableManager->AddTable(name, created);
}

void TableCreateDelete::CreateLocalArchiveTable(table_t& table, TableReservationsScope& scope,
                                                const std::string& liveName, const std::string& name,
                                                const NmFile::CmDirectory& bankDirectory,
                                                const std::string& description, const std::string& group,
                                                uint32_t recoveryState, uint32_t columnMask,
                                                const std::string& deviceType)
{
    table.reset();
    scope.CheckContains(name);
    try
    {
        if (m_tableManager->FindTable(name))
            throw CmTableError(QM_LOCATION, "Table '" + name + "' already exist!", 3);
        table_t created;
        // Whole on disk once made; opening it, with every index just closed, writes nothing.
        CreateTableInBank(created, liveName, name, bankDirectory, description, group, columnMask, deviceType);
        created->Open();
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

void TableCreateDelete::CreateArchiveTable(table_t& table, TableReservationsScope& scope, const std::string& liveName,
                                           const std::string& baseName, const NmFile::CmDirectory& bankDirectory,
                                           const std::string& description, const std::string& group,
                                           uint32_t recoveryState)
{
    table.reset();
    try
    {
        const std::string name = m_tableManager->MakeUniqueTableName(baseName);
        scope.AddTable(name);
        table_t created;
        CreateTableInBank(created, liveName, name, bankDirectory, description, group, 0, std::string());
        m_tableDatabase->UpdateTableDatabase(*created, recoveryState);
        created->Open();
        table = std::move(created);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error creating table '" + baseName + "' uniquely!", 6, error);
    }
}

void TableCreateDelete::EnsureColumns(NmInterface::ImTable& table, uint32_t columnMask)
{
    const NmInterface::ImTable::column_names_t names = GetStandardColumnNames(columnMask);
    if (table.HasTableColumns(names))
        return;
    m_tableDatabase->UpdateTableDatabaseState(table, ReopenAndCheck);
    table.CreateMissingTableColumns(names);
    SyncTableFolder(table.GetDirectoryObject());
    m_tableDatabase->UpdateTableDatabase(table, NothingPending);
}

void TableCreateDelete::RestoreTableFromDirectory(table_t& table, ImStorageBank& bank, const std::string& name)
{
    table = m_tableFactory->CreateTable(bank.CreateTableBankFromRepair(name).m_tableBank);
}

std::pair<TableCreateDelete::table_t, std::string> TableCreateDelete::TakeOutForDeletion(
    const std::string& name, const NmError::SmSourcePlace& place)
{
    table_t table = m_tableManager->RemoveTable(name);
    if (!table)
        throw CmTableError(NmError::MakeLocation(place), "Table '" + name + "' does not exist!", 4);
    table->ThrowIfNotActive();
    // From here on a crash leaves the table to be discarded at the next load.
    m_tableDatabase->UpdateTableDatabaseState(*table, Discard);
    table->Deactivate();
    if (!table->GetStorageBank())
        throw CmTableError(NmError::MakeLocation(place),
                           "Error deleting table '" + name + "', it did not have a storage bank", 7);
    std::string storageId = GetStorageId(*table);
    return {std::move(table), std::move(storageId)};
}

void TableCreateDelete::DeleteTable(const std::string& name)
{
    try
    {
        auto [table, storageId] = TakeOutForDeletion(name, QM_PLACE);
        RemoveTableBank(*table);
        m_tableDatabase->RemoveFromTableDatabase(storageId, name);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, DeletingText(name), 7, error);
    }
}

void TableCreateDelete::DeleteReservedTable(const std::string& name)
{
    try
    {
        CheckReserved(*m_reservations, name);
        DeleteTable(name);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, DeletingText(name), 7, error);
    }
}

void TableCreateDelete::DeleteReservedTable(const std::string&, const std::string& name)
{
    DeleteReservedTable(name);
}

SmTableRemovalInfo TableCreateDelete::DeleteTableFromInternalStructures(const std::string& name)
{
    try
    {
        auto [table, storageId] = TakeOutForDeletion(name, QM_PLACE);
        // The row stays at discard until the folder is gone: a crash in between leaves a folder
        // that the next load deletes, never one that nothing knows.
        SmTableRemovalInfo removal;
        removal.m_storageBank = table->GetStorageBank().get();
        removal.m_folderPath = DetachTableFromStorage(*table);
        removal.m_storageId = std::move(storageId);
        return removal;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, DeletingText(name), 7, error);
    }
}

bool TableCreateDelete::DeleteReservedTableWithLaterCleanup(const std::string& name)
{
    CheckReserved(*m_reservations, name);
    SmTableRemovalInfo removal;
    try
    {
        removal = DeleteTableFromInternalStructures(name);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, DeletingText(name), 7, error);
    }
    try
    {
        // The folder's own spelling: the name asked for may differ from it in letter case.
        RemoveTableFolderDurably(*removal.m_storageBank, NmFile::NmPathText::Name(removal.m_folderPath));
    }
    catch (const NmError::CmError&)
    {
        // The manager knows the table no more; the folder waits for a later cleanup, and its row
        // at discard for the next load.
        return false;
    }
    try
    {
        m_tableDatabase->RemoveFromTableDatabase(removal.m_storageId, name);
    }
    catch (const NmError::CmError&)
    {
        // The folder is gone: the next load drops the row of a folder it cannot find.
        return false;
    }
    return true;
}

void TableCreateDelete::RemoveTableBank(NmInterface::ImTable& table)
{
    try
    {
        const std::string name = table.GetName();
        const std::shared_ptr<CmStorageBank> bank = table.GetStorageBank();
        const uint32_t selection = table.GetPasswordSelection();
        if (!bank)
            throw NmError::CmError(QM_LOCATION, "Table '" + name + "' has no storage bank!");
        DetachTableFromStorage(table);
        if (selection != 0)
            bank->UnregisterPasswordSelection(selection);
        // Durable before the caller deletes the row that guards the folder.
        RemoveTableFolderDurably(*bank, name);
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error removing sub bank!", error);
    }
}

std::string TableCreateDelete::GetStorageId(NmInterface::ImTable& table)
{
    const std::shared_ptr<CmStorageBank> bank = table.GetStorageBank();
    if (!bank)
        throw CmDatabaseError(__FILE__, __LINE__, "StorageID requested for table with null storage bank");
    return bank->GetId();
}

std::string TableCreateDelete::DetachTableFromStorage(NmInterface::ImTable& table)
{
    return table.DetachFromStorage();
}

NmInterface::ImTable::column_names_t TableCreateDelete::GetStandardColumnNames(uint32_t columnMask)
{
    return NmDatabase::GetStandardColumnNames(columnMask);
}
} // namespace NmDatabase
