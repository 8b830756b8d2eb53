/*
 * Adds one configured bank to the running database: it reserves the bank, opens its folder, finds
 * and loads its tables, settles what an interrupted run left behind, and registers the result.
 * AddBank drives AddBankInternal, which passes the entries found by ReadBankTables through
 * LoadTables into a map of tables, merges the postponed repairs and deletes into the result, and
 * gives map and bank to CommitBank. Duplicates are sorted out under table reservations before the
 * tables are registered. Cancellation returns early, while a CmError leaves wrapped in a
 * CmDatabaseError.
 */
#include "Database/BankLoader/BankLoader.h"

#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/BankLoader/IStorageBankLoader.h"
#include "Database/BankLoader/TempName.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBankFactory.h"
#include "Database/Banks/StorageManager.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventSink.h"
#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Core/ITable.h"
#include "Database/Core/ITableFactory.h"
#include "Database/Tables/PostponedWork.h"
#include "Database/Tables/TableAnalysisProgress.h"
#include "Database/Tables/TableDatabaseScope.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GUID/GUID.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <utility>

namespace NmDatabase
{
namespace
{
constexpr uint32_t CacheRebuildFailedEvent = 2016;
constexpr uint32_t CacheRebuiltEvent = 2017;
constexpr uint32_t DuplicateDeletedEvent = 7003;
// Table database state of an empty duplicate live table about to be deleted.
constexpr ITableDatabase::RecoveryAction StateDeleting = 1;
constexpr ITableDatabase::RecoveryAction FolderExchange = 5;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Stops at one character, so a root path survives: `/` stays `/`, while `/data/bank//` becomes
// `/data/bank`.
std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && IsSeparator(path.back()))
        path.pop_back();
    return path;
}
} // namespace

// `tableDatabase` must not be null: RenewSyncKey uses it for each writable bank.
BankLoader::BankLoader(ImEventSink& eventSink, const DatabaseConfiguration& configuration,
                       std::shared_ptr<ITableReservations> reservations, std::shared_ptr<ImBankManager> bankManager,
                       TableDatabaseWrapper* tableDatabase, std::shared_ptr<IStorageManager> storageManager,
                       std::shared_ptr<ImTableFactory> tableFactory,
                       std::shared_ptr<ImMasterTableRegistration> masterTables,
                       std::shared_ptr<IStorageBankFactory> bankFactory,
                       std::shared_ptr<IStorageBankLoader> storageBankLoader,
                       recovery_handler_maker_t makeRecoveryHandler)
    : m_eventSink(eventSink)
    , m_configuration(configuration)
    , m_reservations(std::move(reservations))
    , m_bankManager(std::move(bankManager))
    , m_tableDatabase(tableDatabase)
    , m_storageManager(std::move(storageManager))
    , m_tableFactory(std::move(tableFactory))
    , m_masterTables(std::move(masterTables))
    , m_bankFactory(std::move(bankFactory))
    , m_storageBankLoader(std::move(storageBankLoader))
    , m_makeRecoveryHandler(std::move(makeRecoveryHandler))
{
}

// AddBankInternal resets `result` first, so `completed` has to be set after it returns. The flag
// says just that no cancellation was seen: a bank that could not be reserved also comes back
// completed, with the other fields at their defaults. The cancel flag is read under the repair
// info's lock.
void BankLoader::AddBank(SmAddBankResult& result, SmRepairInfo& repairInfo, const SmConfiguredBank& entry)
{
    AddBankInternal(result, repairInfo, entry);
    NmThread::CmCriticalSectionScope scope(repairInfo.m_lock, true);
    result.completed = !repairInfo.m_cancelled;
}

// Two handlers are nested here. The inner one still has the bank and can post an event made by it;
// the outer one also covers errors from reserving, creating or verifying the bank, and wraps them
// with their cause.
void BankLoader::AddBankInternal(SmAddBankResult& result, SmRepairInfo& repairInfo, const SmConfiguredBank& entry)
{
    try
    {
        result = SmAddBankResult();
        std::unique_ptr<ImBankManager::ImBankAdder> adder =
            m_bankManager->ReserveBankForAdd(entry.m_directoryPath, entry.m_alternateId);
        // Nothing has been opened at this point, so the reset result goes back without an error.
        if (!adder->IsReserved())
            return;
        std::shared_ptr<IRootStorage> rootStorage =
            m_storageManager->CreateRootStorage(m_configuration.m_usesDisplayName, entry.m_readOnly, &m_eventSink);
        // Declared before everything that refers to it, so that it goes last.
        std::unique_ptr<ImStorageBank> bank =
            m_bankFactory->CreateStorageBank(rootStorage, NmFile::CmDirectory(entry.m_directoryPath),
                                             entry.m_alternateId, m_eventSink, entry.m_factoryValue, std::string());
        VerifyBankDirectory(*bank);
        TableDatabaseScope scope(m_tableDatabase);
        ITableDatabase& tableDatabase = scope.Select(*bank);
        try
        {
            storageloadinfo_t found;
            ReadBankTables(found, *bank, *rootStorage, tableDatabase, repairInfo, entry);
            // Set before the check for a stop, so that the caller sees the status of a stopped
            // load too.
            result.status = found.status;
            if (found.status == storageloadinfo_t::Stopped)
                return;
            tables_t tables;
            uint64_t bytes = 0;
            // False means cancelled. Returning here leaves the sync key as it was and the bank
            // uncommitted.
            if (!LoadTables(tables, bytes, found, *bank, tableDatabase, repairInfo, result.tablesToRepair))
                return;
            // The total is taken once LoadTables has dropped the remains of interrupted splits, so
            // their size is not in it.
            bank->SetLoadedUsedSpace(found.status == storageloadinfo_t::FromCacheFile, static_cast<int64_t>(bytes));
            // This comes before the postponed repairs are merged, so the table database is given
            // only the repairs that loading itself added to the list.
            if (scope.FellBack())
                m_tableDatabase->PopulateTableDatabase(bank->GetId(), tables, result.tablesToRepair);
            RenewSyncKey(*bank);
            if (found.status == storageloadinfo_t::FromFolders || found.status == storageloadinfo_t::FromTableDatabase)
                m_eventSink.PostEvent(
                    bank->MakeEvent(CacheRebuiltEvent, 0,
                                    "Rebuilding missing bank cache file for '" + bank->GetPath() + "' succeeded!"));
            // KeepBankDirectories has to run before the comparison below: it rewrites each kept
            // entry as a path built from the bank's own, so that rebuilt paths are compared and
            // not the text as it was stored.
            std::list<std::string> repairs;
            ReadPostponedRepairs(bank->GetPath(), repairs);
            KeepBankDirectories(*bank, repairs, PostponedRepairsFileName);
            // A folder set aside before the last stop carries its marker too, and was found again.
            repairs.remove_if(
                [&](const std::string& entry)
                {
                    return std::any_of(result.tablesToRepair.begin(), result.tablesToRepair.end(),
                                       [&](const std::string& found)
                                       { return NmCommon::cistring_t(found) == NmCommon::cistring_t(entry); });
                });
            result.tablesToRepair.splice(result.tablesToRepair.end(), repairs);
            std::list<std::string> deletes;
            ReadPostponedDeletes(bank->GetPath(), deletes);
            KeepBankDirectories(*bank, deletes, PostponedDeletesFileName);
            result.tablesToDelete.splice(result.tablesToDelete.end(), deletes);
            CommitBank(*adder, bank, tables, scope);
        }
        catch (const NmError::CmError& error)
        {
            // CommitBank may already have given the bank to the adder, and then no bank is left to
            // make the event.
            if (bank)
                m_eventSink.PostEvent(bank->MakeEvent(CacheRebuildFailedEvent, 1,
                                                      "Error rebuilding missing bank cache file for '" +
                                                          bank->GetPath() + "!\n" + error.GetDescription()));
            throw;
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error adding bank to database!", 0, error);
    }
}

// A folder that already holds bank data is accepted as it is, even if it is read-only. One without
// data must be writable, because it is prepared as a new bank and its files are then checked for
// writing.
void BankLoader::VerifyBankDirectory(ImStorageBank& bank)
{
    if (bank.ContainsBankData())
        return;
    if (!bank.IsBankWritable())
        throw CmDatabaseError(
            QM_LOCATION, "The directory '" + bank.GetPath() + "' could not be verified as a valid storage directory.",
            0);
    bank.PrepareBankDirectory();
    bank.CheckBankFilesWritable();
}

// A folder without bank data is opened as a new bank with no entries and the status NewBank; the
// caller then takes it through the same steps as a loaded one, and LoadTables simply has nothing
// to do. In the other case the storage bank loader fills `found`, and may report that it was
// stopped.
void BankLoader::ReadBankTables(storageloadinfo_t& found, ImStorageBank& bank, IRootStorage& rootStorage,
                                ITableDatabase& tableDatabase, const SmRepairInfo& repairInfo,
                                const SmConfiguredBank& entry)
{
    if (!bank.ContainsBankData())
    {
        bank.OpenNew(entry.m_password);
        found = storageloadinfo_t();
        found.status = storageloadinfo_t::NewBank;
        return;
    }
    m_storageBankLoader->Load(found, bank, rootStorage, entry.m_password, tableDatabase, repairInfo, m_eventSink);
}

// Returns false only on cancellation, with the map emptied. A table that cannot be classified or
// whose recovery handler declines it does not end the loop; it is just not added to `tables`.
bool BankLoader::LoadTables(tables_t& tables, uint64_t& bytes, const storageloadinfo_t& found, ImStorageBank& bank,
                            ITableDatabase& tableDatabase, SmRepairInfo& repairInfo, std::list<std::string>& repairList)
{
    SmTableAnalysisProgress progress(
        found.entries.size(), m_eventSink,
        [&bank](uint32_t eventId, const std::string& text) { return bank.MakeEvent(eventId, 0, text); }, 0, 0);
    // One handler serves all entries of the bank, and its answer decides for each record whether
    // the table is loaded at all.
    const std::unique_ptr<ImTableRecoveryActionHandler> handler =
        m_makeRecoveryHandler(bank, tableDatabase, *m_tableFactory, m_eventSink, *this);
    for (const SmTableLoadInfo& entry : found.entries)
    {
        if (repairInfo.IsCancelled())
        {
            tables.clear();
            return false;
        }
        // A copy, since `found` is const and the recovery action may be replaced below.
        SmTableLoadInfo record = entry;
        // Without a table database no row tells of a folder exchange that a crash cut: the
        // folder's name does, and it is settled as its row would have it.
        const bool exchangeCut = found.status == storageloadinfo_t::FromFolders && HasTempSuffix(record.m_name);
        if (exchangeCut)
            record.m_recoveryAction = FolderExchange;
        SmTableOpenInfo classification = ClassifyTable(record, bank);
        // A reason means that the folder cannot be used as a table: it is moved aside with that
        // reason and neither recovery nor loading is tried.
        if (!classification.m_reason.empty())
            MoveUnrepairableTable(bank, record.m_name, m_eventSink, tableDatabase, false, nullptr,
                                  classification.m_reason);
        else
        {
            if (exchangeCut)
            {
                // A cut exchange can concern two tables. The record rebuilt for the live one is
                // handled first, then the folder with the suffix goes through the common path
                // below. An empty name means that there is no live record to load.
                SmTableOpenInfo live = RebuildRecordOfExchangedLiveTable(bank, record);
                if (!live.m_name.empty() && handler->HandleRecoveryActions(live, repairList))
                    AddLoadedTable(tables, bytes, live, found.status, true, bank, repairList, tableDatabase,
                                   repairInfo);
            }
            if (handler->HandleRecoveryActions(classification, repairList))
                AddLoadedTable(tables, bytes, classification, found.status, record.m_recoveryAction != 0, bank,
                               repairList, tableDatabase, repairInfo);
        }
        progress.Step();
    }
    // This waits until all entries are in the map, because a split's leftover is recognized by its
    // source table, which may be read after it.
    if (found.status == storageloadinfo_t::FromFolders)
        DropUnfinishedLocalArchives(tables, bytes, bank);
    return true;
}

// Removes empty tables that an interrupted split left, and takes their size off `bytes`. A table
// goes only if its name yields a source, that source is a live table in the same map, and the
// table itself is live and empty. Any other table stays, so no table with records is dropped here.
void BankLoader::DropUnfinishedLocalArchives(tables_t& tables, uint64_t& bytes, ImStorageBank& bank)
{
    for (auto it = tables.begin(); it != tables.end();)
    {
        NmInterface::ImTable& table = *it->second;
        const std::string name = it->first.str();
        const std::string source = LocalArchiveSourceOf(name);
        const auto owner = source.empty() ? tables.end() : tables.find(NmCommon::cistring_t(source));
        // A split's archive names its source once it holds records; an empty one without it is
        // the new folder of a split that a crash cut, before or while the folders changed places.
        if (owner == tables.end() || !owner->second->IsLiveTable() || !table.IsLiveTable() || !table.IsEmpty())
        {
            ++it;
            continue;
        }
        // Limited to what is there, so the unsigned total cannot wrap: with 100 bytes counted and
        // a table of 120 the result is 0, not a huge number.
        bytes -= std::min(bytes, table.GetSize());
        if (!bank.IsBankWritable())
        {
            // A bank that cannot be written keeps the folder; the table is only detached and left
            // out of the map.
            ReportNotWritable(bank, table.GetDirectory());
            TableCreateDelete::DetachTableFromStorage(table);
        }
        else
        {
            m_eventSink.LogWarning("Loading " + bank.GetPath() + ": removing the empty table '" + name +
                                   "' that an interrupted split of '" + source + "' left.");
            TableCreateDelete::RemoveTableBank(table);
        }
        // Comes last because `table` refers to the object this map entry holds.
        it = tables.erase(it);
    }
}

// Loads one classified table and enters it under its classified name. `reopened` is true for a
// live table rebuilt after a cut exchange and for records with a recovery action; LoadTables
// decides it.
void BankLoader::AddLoadedTable(tables_t& tables, uint64_t& bytes, const SmTableOpenInfo& classification,
                                uint32_t status, bool reopened, ImStorageBank& bank, std::list<std::string>& repairList,
                                ITableDatabase& tableDatabase, SmRepairInfo& repairInfo)
{
    std::shared_ptr<NmInterface::ImTable> table =
        LoadTable(classification, status, reopened, bank, repairList, tableDatabase, repairInfo);
    // No table means nothing to enter; `bytes` stays unchanged and the load of the bank goes on.
    if (!table)
        return;
    bytes += table->GetSize();
    // Two folders whose names differ only in case: the first one read serves.
    tables.emplace(NmCommon::cistring_t(classification.m_name), std::move(table));
}

// Gives the bank and its rows in the table database the same new key. A read-only bank is left out
// on both sides, since its own copy could not be changed.
void BankLoader::RenewSyncKey(ImStorageBank& bank)
{
    if (!bank.IsBankWritable())
        return;
    const std::string key = NmGUID::CmGUID::NewGuidString();
    // The bank is written first: if that throws, the table database is not given a key that the
    // bank never received.
    bank.WriteStorageSyncKey(key);
    m_tableDatabase->SetSyncKey(bank.GetId(), key);
}

// Makes the loaded tables public and then gives the bank away. `bank` is passed by reference so
// that the caller keeps it if an error comes before the commit.
void BankLoader::CommitBank(ImBankManager::ImBankAdder& adder, std::unique_ptr<ImStorageBank>& bank, tables_t& tables,
                            TableDatabaseScope& scope)
{
    try
    {
        {
            // The inner block ends the reservations before the bank is committed. Until then they
            // cover both the search for duplicates and the registration, so these two steps see
            // the names under one reservation.
            TableReservationsScope reservations(*m_reservations);
            RemoveDuplicateTables(reservations, tables, *bank);
            m_bankManager->ApplyPostponedSettings(*bank, m_eventSink);
            scope.Release();
            m_masterTables->AddTables(tables);
        }
        adder.Commit(std::move(bank));
    }
    catch (const NmError::CmError&)
    {
        // Lets go of this map's tables before the error moves on to the caller that owns the bank.
        tables.clear();
        throw;
    }
}

// Compares the bank's tables with those already registered. A new name stays, an empty live
// duplicate is removed or, in a read-only bank, detached, and any other duplicate makes the whole
// bank fail, because neither copy could be dropped without losing access to its contents.
void BankLoader::RemoveDuplicateTables(TableReservationsScope& reservations, tables_t& tables, ImStorageBank& bank)
{
    for (auto it = tables.begin(); it != tables.end();)
    {
        const std::string name = it->first.str();
        NmInterface::ImTable& table = *it->second;
        // Reserved before the lookup, so that the answer is obtained with the name already held.
        reservations.AddTable(name);
        if (!m_masterTables->TableExists(name, true))
        {
            ++it;
            continue;
        }
        if (table.IsLiveTable() && table.IsEmpty())
        {
            if (!bank.IsBankWritable())
            {
                ReportNotWritable(bank, table.GetDirectory());
                table.DetachFromStorage();
            }
            else
            {
                // The row is marked before the folder is removed and deleted after it, so an
                // interruption in between leaves a row that tells of the deletion.
                m_tableDatabase->UpdateTableDatabaseState(table, StateDeleting);
                TableCreateDelete::RemoveTableBank(table);
                m_tableDatabase->RemoveFromTableDatabase(bank.GetId(), name);
                PostTableEvent(bank, name, DuplicateDeletedEvent, 1,
                               "Deleting empty, duplicate live table '" + name + "'.");
            }
            // `name` is a copy and `table` is no longer used, so the entry can go now.
            it = tables.erase(it);
            continue;
        }
        const std::string text =
            "Loading " + bank.GetPath() + ": The table '" + name + "' already exists in a different bank";
        m_eventSink.LogError(text);
        throw CmDatabaseError(QM_LOCATION, text, 0);
    }
}

// Filters a stored list down to existing folders directly inside the bank. For the bank
// `/data/bank`, the entry `/data/bank/t1/` splits into the parent `/data/bank` and the name `t1`
// and is kept if the folder exists; `/data/bank/a/t1` has another parent and is dropped. Entries
// without a separator get an empty name and are dropped too.
void BankLoader::KeepBankDirectories(ImStorageBank& bank, std::list<std::string>& entries, const char* fileName)
{
    const std::string bankPath = WithoutTrailingSeparators(bank.GetPath());
    for (auto it = entries.begin(); it != entries.end();)
    {
        // Trailing separators go first, or the part after the last separator would be empty.
        const std::string entry = WithoutTrailingSeparators(*it);
        const size_t separator = entry.find_last_of("/\\");
        const std::string name = separator == std::string::npos ? std::string() : entry.substr(separator + 1);
        const std::string parent =
            separator == std::string::npos ? std::string() : WithoutTrailingSeparators(entry.substr(0, separator));
        // The path is rebuilt from the bank's own, so a kept entry cannot lead anywhere else.
        const NmFile::CmDirectory directory(bankPath, name);
        // The dot names are excluded by hand: with them the parent would still match, yet the path
        // would lead to the bank itself or to the folder above it.
        const bool kept = !name.empty() && name != "." && name != ".." &&
                          NmCommon::cistring_t(parent) == NmCommon::cistring_t(bankPath) &&
                          CmDatabaseStorage::DirectoryExists(directory);
        if (kept)
        {
            *it = directory.GetPath();
            ++it;
            continue;
        }
        // Logged before the erase, as the message still needs the entry's text.
        m_eventSink.LogWarning("Loading " + bank.GetPath() + ": the entry '" + *it + "' of '" + fileName +
                               "' does not name a table directory of the bank and is ignored");
        it = entries.erase(it);
    }
}

// Only posts the event. Both callers then detach the table and take it out of their map.
void BankLoader::ReportNotWritable(ImStorageBank& bank, const std::string& directory)
{
    m_eventSink.PostEvent(
        bank.MakeEvent(2019, 0,
                       "Background repair of table '" + directory +
                           "' skipped since bank is not writable. The table will not be accessible!"));
}

void BankLoader::PostTableEvent(ImStorageBank& bank, const std::string& tableName, uint32_t type, uint32_t code,
                                const std::string& text)
{
    m_eventSink.PostEvent(bank.MakeEvent(tableName, std::string(), std::string(), type, code, text));
}
} // namespace NmDatabase
