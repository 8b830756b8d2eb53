#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/ArchiveTables/TableDurability.h"
#include "Database/BankLoader/BankLoader.h"
#include "Database/BankLoader/StorageLoadInfo.h"
#include "Database/BankLoader/TempName.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/EventSink.h"
#include "Database/Core/ITable.h"
#include "Database/Core/ITableFactory.h"
#include "Database/Tables/RepairName.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Metadata/ITableDatabase.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <optional>

namespace NmDatabase
{
namespace
{
constexpr uint32_t UnrepairableMovedEvent = 2010;
constexpr uint32_t EmptyArchiveEvent = 2030;
// Table database states of a table set aside: the new name waits for repair; a live table's own
// row says its folder is being moved and rebuilt until it records again.
constexpr ITableDatabase::RecoveryAction StateLoaded = 0;
constexpr ITableDatabase::RecoveryAction StateSetAside = 3;
constexpr ITableDatabase::RecoveryAction StateRebuilding = 4;

NmPlatform::SmSystemTime LocalNow()
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now.ToSystemTime(false);
}

// A new directory is durable once the directory holding its name is synced.
void MakeDirectoryDurably(const NmFile::CmDirectory& directory)
{
    const NmFile::CmDirectory parent(directory.GetParentPath());
    if (!CmDatabaseStorage::DirectoryExists(parent))
        MakeDirectoryDurably(parent);
    if (CmDatabaseStorage::DirectoryExists(directory))
        return;
    CmDatabaseStorage::CreateDirectoryIfMissingWithRetry(directory);
    SyncBankFolder(parent);
}

// While a table is checked and opened, its columns read each small index file once; the images
// go before its folder is set aside or moved, and with the load.
class CmLoadImages
{
public:
    explicit CmLoadImages(CmTableBank* bank)
        : m_bank(bank)
    {
        if (m_bank != nullptr)
            m_bank->KeepIndexImages(true);
    }
    CmLoadImages(const CmLoadImages&) = delete;
    CmLoadImages& operator=(const CmLoadImages&) = delete;
    ~CmLoadImages() { End(); }
    void End()
    {
        if (m_bank != nullptr)
            m_bank->KeepIndexImages(false);
        m_bank = nullptr;
    }

private:
    CmTableBank* m_bank;
};
} // namespace

SmTableOpenInfo BankLoader::RebuildRecordOfExchangedLiveTable(ImStorageBank& bank, const SmTableLoadInfo& exchanged)
{
    SmTableOpenInfo live;
    const std::string liveName = StripTempSuffix(exchanged.m_name);
    if (bank.TableFolderExists(liveName))
        return live;
    // The folder's settings and columns, as reading it found them, without its records.
    SmTableBankCacheInformation cache = exchanged.m_entry;
    cache.m_name = liveName;
    cache.m_info.m_archiveSource.clear();
    live.m_name = liveName;
    live.m_recoveryAction = StateRebuilding;
    live.m_tableData = ConfigurationSerializer::GetTableCacheXml(cache);
    return live;
}

SmTableOpenInfo BankLoader::ClassifyTable(const SmTableLoadInfo& record, ImStorageBank& bank)
{
    SmTableOpenInfo classification;
    static_cast<SmTableLoadInfo&>(classification) = record;
    if (record.m_status.m_configurationUnreadable)
    {
        classification.m_reason = "table configuration unreadable";
        return classification;
    }
    if (NmCommon::cistring_t(record.m_entry.m_info.m_archiveSource) == NmCommon::cistring_t(record.m_name))
    {
        classification.m_reason = "table is self-referencing";
        return classification;
    }
    // A row that a crash left with a recovery action carries no cache record to open the table
    // from: its recovery opens the folder itself.
    if (record.m_recoveryAction != 0)
        return classification;
    try
    {
        classification.m_tableBank = bank.AddTableBankFromCache(record.m_entry);
    }
    catch (const NmError::CmError& error)
    {
        classification.m_reason = "Error:" + error.GetDescription();
    }
    return classification;
}

std::shared_ptr<NmInterface::ImTable> BankLoader::LoadTable(const SmTableOpenInfo& classification, uint32_t status,
                                                            bool reopened, ImStorageBank& bank,
                                                            std::list<std::string>& repairList,
                                                            ITableDatabase& tableDatabase, SmRepairInfo& repairInfo)
{
    std::shared_ptr<NmInterface::ImTable> table;
    try
    {
        table = m_tableFactory->CreateTable(classification.m_tableBank);
        CmLoadImages images(classification.m_tableBank.get());
        std::optional<bool> needsRepair;
        if (CheckTableStateNotingRepair(*table, status, classification.m_status, bank, repairList, needsRepair))
            return nullptr;
        // Index files a crash left open are rebuilt here, from what the block files hold, so
        // that the table comes back with its records under its own name. The check above has
        // read every index file of a table from its folder already; nothing since changed them,
        // and the images it kept serve the opening.
        const bool repair = (reopened || status == storageloadinfo_t::FromFolders) && table->IsWritable() &&
                            (needsRepair.has_value() ? *needsRepair : table->NeedsRepair());
        if (reopened || repair)
        {
            // Like a table read from its folder, it knows its time range only once its columns
            // are opened; an archive would look empty and be set aside.
            try
            {
                table->RebuildCacheInformation(repairInfo);
            }
            catch (const NmError::CmError&)
            {
                images.End();
                // Stopped by the shutdown: the files wait for the next start as they are.
                if (repairInfo.IsCancelled())
                    return nullptr;
                if (!repair)
                    throw;
                // What the repair cannot read waits beside the table for the repair thread.
                return SetAsideForRepair(*table, bank, repairList, tableDatabase) ? nullptr : table;
            }
        }
        images.End();
        if (table->IsEmpty() && !table->IsLiveTable())
        {
            m_eventSink.PostEvent(
                bank.MakeEvent(EmptyArchiveEvent, 1, "Loaded empty archive table '" + classification.m_name + "'"));
            if (SetAsideForRepair(*table, bank, repairList, tableDatabase))
                return nullptr;
        }
        return table;
    }
    catch (const NmError::CmError& error)
    {
        const std::string reason = "Error: " + error.GetDescription();
        if (table)
            TableCreateDelete::DetachTableFromStorage(*table);
        MoveUnrepairableTable(bank, classification.m_name, m_eventSink, tableDatabase, false, table.get(), reason);
        return nullptr;
    }
}

bool BankLoader::CheckTableState(NmInterface::ImTable& table, uint32_t status, const SmTableBankOpenStatus& flags,
                                 ImStorageBank& bank, std::list<std::string>& repairList, ITableDatabase&)
{
    std::optional<bool> needsRepair;
    return CheckTableStateNotingRepair(table, status, flags, bank, repairList, needsRepair);
}

bool BankLoader::CheckTableStateNotingRepair(NmInterface::ImTable& table, uint32_t status,
                                             const SmTableBankOpenStatus& flags, ImStorageBank& bank,
                                             std::list<std::string>& repairList, std::optional<bool>& needsRepair)
{
    if (status == storageloadinfo_t::FromCacheFile || status == storageloadinfo_t::FromTableDatabase)
        return false;
    if (status == storageloadinfo_t::NewBank || status == storageloadinfo_t::Stopped)
        return true;
    if (flags.m_temporaryMarkerFound)
    {
        // A rewrite that never completed: the table it was replacing is still in service.
        if (table.IsWritable())
            TableCreateDelete::RemoveTableBank(table);
        else
            TableCreateDelete::DetachTableFromStorage(table);
        return true;
    }
    if (flags.m_repairMarkerFound)
    {
        if (table.IsWritable())
            repairList.push_back(table.GetDirectory());
        else
            ReportNotWritable(bank, table.GetDirectory());
        TableCreateDelete::DetachTableFromStorage(table);
        return true;
    }
    needsRepair = table.NeedsRepair();
    if (*needsRepair)
    {
        if (!table.IsWritable())
        {
            ReportNotWritable(bank, table.GetDirectory());
            TableCreateDelete::DetachTableFromStorage(table);
            return true;
        }
        // Repaired where it lies as its load opens its columns (LoadTable).
        return false;
    }
    if (!flags.m_columnsMatched)
    {
        // Opening builds the columns found on disk, each repaired when its files were left open,
        // and records the time each column covers: a table read from its folder knows its time
        // range only then, and an archive table would look empty without it.
        SmRepairInfo repairInfo;
        table.RebuildCacheInformation(repairInfo);
    }
    return false;
}

bool BankLoader::SetAsideForRepair(NmInterface::ImTable& table, ImStorageBank& bank, std::list<std::string>& repairList,
                                   ITableDatabase& tableDatabase)
{
    const std::string name = table.GetName();
    if (!bank.IsBankWritable())
    {
        ReportNotWritable(bank, table.GetDirectory());
        TableCreateDelete::DetachTableFromStorage(table);
        return true;
    }
    const NmFile::CmDirectory directory(table.GetDirectory());
    // The marker names the table the repair joins; it is on disk before the folder moves.
    table.WriteRepairMarker();
    const NmFile::CmDirectory repairDirectory(MakeRepairDirectory(directory.GetPath(), LocalNow()));
    const std::string repairName = repairDirectory.GetName();
    const std::string storageId = bank.GetId();
    repairList.push_back(repairDirectory.GetPath());
    tableDatabase.Add(storageId, repairName, StateSetAside, std::string());
    if (!table.IsLiveTable())
    {
        CmDatabaseStorage::MoveDirectoryWithRetry(directory, repairDirectory);
        SyncBankFolder(bank.GetDirectory());
        tableDatabase.Delete(storageId, name);
        TableCreateDelete::DetachTableFromStorage(table);
        return true;
    }
    tableDatabase.Update(storageId, name, StateRebuilding, TableDatabaseWrapper::SerializeTableData(table));
    CmDatabaseStorage::MoveDirectoryWithRetry(directory, repairDirectory);
    SyncBankFolder(bank.GetDirectory());
    // The live table goes on recording into a new, empty folder of its own name.
    table.RebuildColumnBanks();
    SyncTableFolder(directory);
    tableDatabase.Update(storageId, name, StateLoaded, TableDatabaseWrapper::SerializeTableData(table));
    return false;
}

void BankLoader::MoveUnrepairableTable(ImStorageBank& bank, const std::string& tableName, ImEventSink& eventSink,
                                       ITableDatabase& tableDatabase, bool detach, NmInterface::ImTable* table,
                                       const std::string& reason)
{
    const NmFile::CmDirectory source = bank.GetTableDirectory(tableName);
    if (!bank.IsBankWritable())
    {
        ReportNotWritable(bank, source.GetPath());
        if (detach && table != nullptr)
            TableCreateDelete::DetachTableFromStorage(*table);
        return;
    }
    const NmFile::CmDirectory folder(bank.GetDirectory().GetPath() + "_unrepairable_tables",
                                     MakeTimeStampText(LocalNow()));
    MakeDirectoryDurably(folder);
    CmDatabaseStorage::MoveDirectoryWithRetry(source, NmFile::CmDirectory(folder.GetPath(), tableName));
    // Both names must be durable before the row goes: the table is then found in one place.
    SyncBankFolder(folder);
    SyncBankFolder(bank.GetDirectory());
    tableDatabase.Delete(bank.GetId(), tableName);
    if (detach && table != nullptr)
        TableCreateDelete::DetachTableFromStorage(*table);
    eventSink.PostEvent(bank.MakeEvent(tableName, std::string(), std::string(), UnrepairableMovedEvent, 1,
                                       "Moved unrepairable table '" + source.GetPath() + "' away. Reason:" + reason));
}
} // namespace NmDatabase
