#include "Database/MasterTables/MasterTable.h"
#include "Database/MasterTables/MasterTableManager.h"
#include "Database/MasterTables/TableRegistry.h"
#include "Database/ArchiveTables/ArchiveTable.h"
#include "Database/Banks/BankManager.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/OfflineConfigurationHelper.h"
#include "Database/Tables/TableManager.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Primitives/Common/Location.h"

#include <memory>
#include <vector>

namespace NmDatabase
{
void MasterTableManager::RemoveTablesOfBank(table_list_t& tables, uint64_t bank)
{
    // The table manager gives tables up by their own table bank, one for each table: the
    // storage bank's tables are found first.
    std::vector<std::shared_ptr<CmTableBank>> tableBanks;
    for (const table_t& table : m_tableManager->GetTablesInDirectory("", true))
        if (GetBankIdentity(*table) == bank)
            tableBanks.push_back(table->GetBank());
    // Every table has a table bank, so the first call only makes the master tables forget their
    // archives in the bank.
    m_registry->RemoveTablesOfBank(tables, bank, nullptr);
    for (const std::shared_ptr<CmTableBank>& tableBank : tableBanks)
    {
        TableRegistry::tables_t removed;
        m_registry->RemoveTablesOfBank(removed, 0, tableBank);
        tables.splice(tables.end(), removed);
    }
    for (const table_t& table : tables)
        table->DetachFromStorage();
}

void MasterTableManager::Public_CreateLocalArchiveOfTable(std::string& archiveName, const std::string& name)
{
    try
    {
        m_registry->FindExistingLiveTable(name)->Public_CreateLocalArchive(archiveName, name);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error creating local archive of table " + name, 18, error);
    }
}

void MasterTableManager::Public_EncryptTable(std::string& archiveName, const std::string& name,
                                             const std::string& password, uint32_t algorithm, uint64_t sizeToEncrypt)
{
    const SmEncryptionSettings settings{algorithm, sizeToEncrypt,
                                        CmEncryptionHelper::AdjustPasswordToKeyLength(password, algorithm)};
    m_registry->FindExistingLiveTable(name)->Public_EncryptTable(archiveName, name, settings);
}

void MasterTableManager::MoveTable(const std::string& name, const NmFile::CmDirectory& target,
                                   const SmMoveSettings& settings, bool allTables)
{
    ImStorageBank& bank = m_bankManager->FindExistingBank(target);
    m_registry->FindExistingLiveTable(name)->Public_MoveTableToOtherBank(*m_offline, name, target, bank, settings,
                                                                         allTables);
}

void MasterTableManager::Public_MoveTableToOtherBank(const std::string& name, const NmFile::CmDirectory& target,
                                                     const std::string& password, uint32_t algorithm,
                                                     uint64_t sizeToEncrypt, bool sign)
{
    SmMoveSettings settings{0, algorithm, sizeToEncrypt, password, sign};
    if (password.empty())
    {
        // Nothing to encrypt with.
        settings.m_encryptionAlgorithm = 0;
        settings.m_sizeToEncrypt = 0;
    }
    try
    {
        MoveTable(name, target, settings, false);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error moving table '" + name + "' to bank '" + target.GetPath() + "'!", 19,
                           error);
    }
}

void MasterTableManager::MoveAllTablesToOtherBank(const NmFile::CmDirectory& bank, const NmFile::CmDirectory& target)
{
    // Archives go with their live table's master table, never on their own.
    const SmMoveSettings settings{1, 0, 0, "", false};
    for (const table_t& table : m_tableManager->GetTablesInDirectory(bank.GetPath(), true))
        if (table->IsLiveTable())
            MoveTable(table->GetName(), target, settings, true);
}
} // namespace NmDatabase
