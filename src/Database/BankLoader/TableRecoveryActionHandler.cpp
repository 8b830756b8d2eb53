#include "Database/BankLoader/TableRecoveryActionHandler.h"

#include "Database/ArchiveTables/TableDurability.h"
#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/BankLoader/BankLoaderTableActions.h"
#include "Database/BankLoader/StorageLoadInfo.h"
#include "Database/BankLoader/TempName.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/TableConfigFile.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITable.h"
#include "Database/Core/ITableFactory.h"
#include "Database/Tables/RepairName.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Metadata/ITableDatabase.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/TimeStamp/TimeStamp.h"

namespace NmDatabase
{
namespace
{
constexpr ITableDatabase::RecoveryAction Settled = 0;
constexpr ITableDatabase::RecoveryAction Open = 2;
constexpr ITableDatabase::RecoveryAction RemoveFolder = 3;
constexpr ITableDatabase::RecoveryAction Restore = 4;

NmPlatform::SmSystemTime LocalNow()
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now.ToSystemTime(false);
}

std::string LastComponent(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The configuration file's bytes belong to no account while the bank loads.
class CmUncountedSpace : public IFileSpace
{
public:
    void AllocateFileSpace(uint64_t, bool) override {}
    void FreeFileSpace(uint64_t) override {}
};

// Through a temporary renamed over the old file, so a crash leaves one whole configuration.
void ReplaceTableConfiguration(const NmFile::CmDirectory& folder, const SmTableBankCacheInformation& table)
{
    CmUncountedSpace space;
    BankConfigurationHelper::WriteConfiguration(
        false, folder, std::string(), space, XML::XMLSerializers::V12::WriteTableConfig(table.m_info, table.m_columns));
}
} // namespace

TableRecoveryActionHandler::TableRecoveryActionHandler(ImStorageBank& bank, ITableDatabase& tableDatabase,
                                                       ImTableFactory& tableFactory, ImEventSink& eventSink,
                                                       ImBankLoaderTableActions& loader)
    : m_bank(bank)
    , m_tableDatabase(tableDatabase)
    , m_tableFactory(tableFactory)
    , m_eventSink(eventSink)
    , m_loader(loader)
{
}

recovery_handler_maker_t TableRecoveryActionHandler::Maker()
{
    return [](ImStorageBank& bank, ITableDatabase& tableDatabase, ImTableFactory& tableFactory, ImEventSink& eventSink,
              ImBankLoaderTableActions& loader) -> std::unique_ptr<ImTableRecoveryActionHandler>
    { return std::make_unique<TableRecoveryActionHandler>(bank, tableDatabase, tableFactory, eventSink, loader); };
}

std::string TableRecoveryActionHandler::StorageId()
{
    return m_bank.GetId();
}

void TableRecoveryActionHandler::DeleteRow(const std::string& name)
{
    m_tableDatabase.Delete(StorageId(), name);
}

void TableRecoveryActionHandler::AddRow(const std::string& name, uint32_t action)
{
    // A crash between an earlier attempt's row and its folder move left the row behind.
    bool found = false;
    m_tableDatabase.GetTables(StorageId(),
                              [&](const ITableDatabase::TableData& row)
                              {
                                  found = NmCommon::EqualsNoCase(row.name, name);
                                  return !found;
                              });
    if (found)
        m_tableDatabase.Update(StorageId(), name, action, std::string());
    else
        m_tableDatabase.Add(StorageId(), name, action, std::string());
}

bool TableRecoveryActionHandler::HandleRecoveryActions(SmTableOpenInfo& record, std::list<std::string>& folders)
{
    switch (record.m_recoveryAction)
    {
    case 0: return true;
    case 1: return HandleRecoveryActionDelete(record, folders);
    case 2: return HandleRecoveryActionOpen(record, folders);
    case 3: return HandleRecoveryActionRemoveFolder(record, folders);
    case 4: return HandleRecoveryActionRestore(record, folders);
    case 5: return HandleRecoveryActionRename(record, folders);
    case 6: return HandleRecoveryActionConfigure(record, folders);
    default: throw CmDatabaseError(QM_LOCATION, "CmDatabase::HandleRecoveryActions - unknown recovery action.", 0);
    }
}

std::pair<SmTableOpenInfo, bool> TableRecoveryActionHandler::HandleRecoveryActionRepair(const SmTableOpenInfo& record)
{
    const SmRepairInfo repairInfo;
    SmTableOpenInfo opened;
    opened.m_name = record.m_name;
    try
    {
        const SmOpenedTableBank bank = m_bank.OpenTableBank(record.m_name, repairInfo);
        opened.m_tableBank = bank.m_tableBank;
        opened.m_status = bank.m_status;
    }
    catch (const NmError::CmError&)
    {
        opened.m_status = SmTableBankOpenStatus();
        opened.m_status.m_status = SmTableBankOpenStatus::Opened;
        opened.m_status.m_configurationUnreadable = true;
    }
    if (opened.m_status.m_status == SmTableBankOpenStatus::Opened)
    {
        if (!opened.m_status.m_configurationUnreadable)
            return {opened, true};
        opened.m_tableBank.reset();
        m_loader.MoveUnrepairableTable(m_bank, record.m_name, m_eventSink, m_tableDatabase, false, nullptr,
                                       "table configuration unreadable");
        return {opened, false};
    }
    if (opened.m_status.m_status == SmTableBankOpenStatus::Cancelled)
        return {opened, false};
    throw CmDatabaseError(QM_LOCATION,
                          "CmDatabase::HandleRecoveryActionRepair - unknown open status returned by "
                          "CreateTableBankFromExistingDir.",
                          0);
}

bool TableRecoveryActionHandler::HandleRecoveryActionDelete(SmTableOpenInfo& record, std::list<std::string>&)
{
    bool removed = true;
    try
    {
        RemoveTableFolderDurably(m_bank, record.m_name);
    }
    catch (const NmError::CmError&)
    {
        removed = false;
    }
    // A folder that stayed keeps its row, and the next load tries again.
    if (removed)
        DeleteRow(record.m_name);
    return false;
}

bool TableRecoveryActionHandler::HandleRecoveryActionOpen(SmTableOpenInfo& record, std::list<std::string>& folders)
{
    if (!m_bank.TableFolderExists(record.m_name))
    {
        DeleteRow(record.m_name);
        return false;
    }
    std::pair<SmTableOpenInfo, bool> opened = HandleRecoveryActionRepair(record);
    if (!opened.second)
        return false;
    const std::shared_ptr<NmInterface::ImTable> table = m_tableFactory.CreateTable(opened.first.m_tableBank);
    if (m_loader.CheckTableState(*table, storageloadinfo_t::FromFolders, opened.first.m_status, m_bank, folders,
                                 m_tableDatabase))
        return false;
    record.m_status.m_temporaryMarkerFound = false;
    record.m_status.m_repairMarkerFound = false;
    record.m_status.m_columnsMatched = true;
    record.m_recoveryAction = Settled;
    record.m_tableBank = opened.first.m_tableBank;
    record.m_tableData = TableDatabaseWrapper::SerializeTableData(*table);
    return true;
}

bool TableRecoveryActionHandler::HandleRecoveryActionRemoveFolder(SmTableOpenInfo& record,
                                                                  std::list<std::string>& folders)
{
    if (m_bank.TableFolderExists(record.m_name))
        folders.push_back(m_bank.GetTableDirectory(record.m_name).GetPath());
    else
        DeleteRow(record.m_name);
    return false;
}

bool TableRecoveryActionHandler::HandleRecoveryActionRestore(SmTableOpenInfo& record, std::list<std::string>& folders)
{
    const NmFile::CmDirectory folder = m_bank.GetTableDirectory(record.m_name);
    if (m_bank.TableFolderExists(record.m_name))
    {
        if (!m_bank.HasTableRepairMarker(record.m_name))
            RemoveTableFolderDurably(m_bank, record.m_name);
        else
        {
            // The repaired folder is kept aside for removal; a fresh one is built below.
            const std::pair<SmTableOpenInfo, bool> opened = HandleRecoveryActionRepair(record);
            if (!opened.second)
                return false;
            const std::shared_ptr<NmInterface::ImTable> table = m_tableFactory.CreateTable(opened.first.m_tableBank);
            const std::string aside = MakeRepairDirectory(folder.GetPath(), LocalNow());
            folders.push_back(aside);
            AddRow(LastComponent(aside), RemoveFolder);
            m_tableDatabase.Update(StorageId(), record.m_name, Restore,
                                   TableDatabaseWrapper::SerializeTableData(*table));
            CmDatabaseStorage::MoveFolderWithRetry(table->GetDirectory(), aside);
            SyncBankFolder(m_bank.GetDirectory());
        }
    }
    SmTableBankCacheInformation cache;
    ConfigurationSerializer::ReadTableCacheXml(record.m_tableData, cache);
    // The folder's name is the row's, whatever the stored document says.
    cache.m_name = record.m_name;
    CmTableBank::CreateTableDirectoryFromCache(cache, m_bank.GetDirectory());
    const std::pair<SmTableOpenInfo, bool> opened = HandleRecoveryActionRepair(record);
    if (!opened.second)
        return false;
    opened.first.m_tableBank->WriteConfiguration();
    const std::shared_ptr<NmInterface::ImTable> table = m_tableFactory.CreateTable(opened.first.m_tableBank);
    SyncTableFolder(folder);
    m_tableDatabase.Update(StorageId(), record.m_name, Settled, TableDatabaseWrapper::SerializeTableData(*table));
    SmTableOpenInfo fresh;
    fresh.m_name = record.m_name;
    fresh.m_tableBank = opened.first.m_tableBank;
    record = fresh;
    return true;
}

bool TableRecoveryActionHandler::HandleRecoveryActionRename(SmTableOpenInfo& record, std::list<std::string>& folders)
{
    const bool exists = m_bank.TableFolderExists(record.m_name);
    if (!HasTempSuffix(record.m_name))
        return exists ? HandleRecoveryActionOpen(record, folders) : HandleRecoveryActionRestore(record, folders);
    if (!exists)
    {
        DeleteRow(record.m_name);
        return false;
    }
    // The interrupted temporary table becomes a local archive of the final table.
    const NmFile::CmDirectory folder = m_bank.GetTableDirectory(record.m_name);
    SmTableBankCacheInformation cache = ConfigurationSerializer::ReadTableConfigFile(
        CmTableBank::GetConfigurationFile(folder), &m_bank.GetPasswordConverter());
    const std::string finalName = StripTempSuffix(record.m_name);
    const std::string base = finalName + "_LOCAL_" + MakeTimeStampText(LocalNow());
    std::string newName = base;
    for (uint64_t n = 1; m_bank.TableFolderExists(newName); ++n)
        newName = base + "_" + std::to_string(n);
    cache.m_name = newName;
    cache.m_info.m_archiveSource = finalName;
    ReplaceTableConfiguration(folder, cache);
    AddRow(newName, Open);
    CmDatabaseStorage::MoveFolderWithRetry(folder.GetPath(), m_bank.GetTableDirectory(newName).GetPath());
    SyncBankFolder(m_bank.GetDirectory());
    DeleteRow(record.m_name);
    record.m_name = newName;
    return HandleRecoveryActionOpen(record, folders);
}

bool TableRecoveryActionHandler::HandleRecoveryActionConfigure(SmTableOpenInfo& record, std::list<std::string>&)
{
    if (!m_bank.TableFolderExists(record.m_name))
    {
        DeleteRow(record.m_name);
        return false;
    }
    SmTableBankCacheInformation cache;
    ConfigurationSerializer::ReadTableCacheXml(record.m_tableData, cache);
    for (SmColumnCacheInformation& column : cache.m_columns)
        column.m_valid = column.m_endTime >= column.m_beginTime;
    ReplaceTableConfiguration(m_bank.GetTableDirectory(record.m_name), cache);
    m_tableDatabase.Update(StorageId(), record.m_name, Settled, record.m_tableData);
    const std::pair<SmTableOpenInfo, bool> opened = HandleRecoveryActionRepair(record);
    if (opened.second)
        record.m_tableBank = opened.first.m_tableBank;
    return opened.second;
}
} // namespace NmDatabase
