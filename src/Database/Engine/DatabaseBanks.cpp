/*
 * Forwards a server's storage bank requests to the components held in m_workers and adds the
 * ordering, event posting and error wrapping around them. Removal is the central path: explicit
 * removals and banks found inaccessible both go through RemoveBankInternal, which closes the bank,
 * detaches its tables and only then commits. Settings changes likewise meet in ApplyConfiguration,
 * whether they come as a description, as storage configurations or as the first step of emptying a
 * bank. Adding a bank, removing one and applying settings wake the schedule notifier once the
 * change has been made. Many failures are wrapped in a CmDatabaseError that keeps the cause inside
 * and carries the error type of the operation.
 */
#include "Database/Engine/Database.h"

#include "Database/Tasks/BackgroundMonitors.h"
#include "Database/MasterTables/DatabaseArchiver.h"
#include "Database/MasterTables/MasterTableManager.h"
#include "Database/Banks/CacheController.h"
#include "Database/Banks/CacheFileWriter.h"
#include "Database/BankLoader/BankLoader.h"
#include "Database/Banks/StorageManager.h"
#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Engine/BankHandler.h"
#include "Database/Core/Event.h"
#include "Database/Core/EventSink.h"
#include "Database/Records/AddBankParameters.h"
#include "Database/Records/ConfigurationChange.h"
#include "Database/Records/ConfigurationInput.h"
#include "Database/Records/DatabaseHelper.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Location.h"

#include <list>
#include <map>
#include <utility>

// Banks coming and going, their configuration and passwords, and moving a bank's tables away.
namespace NmDatabase
{
namespace
{
// These numbers go out with events on m_eventSink. A completed add posts 2031 and then 3005, a
// bank found inaccessible posts 3004 once its removal succeeded, and a failed explicit removal
// posts 5003.
constexpr uint32_t BanksQueuedRepairsEvent = 2031;
constexpr uint32_t BankUnavailableEvent = 3004;
constexpr uint32_t BankAvailableAgainEvent = 3005;
constexpr uint32_t RemovingBankFailedEvent = 5003;

// The types from here on mark which operation failed in a CmDatabaseError. Type 13 is raised from
// two places, the conversion of storage configurations and the applying of the changes, so callers
// see one type for both.
constexpr uint32_t RemoveBankErrorType = 6;
constexpr uint32_t VerifyDirectoryAsNewBankErrorType = 7;
constexpr uint32_t VerifyDirectoryExistenceErrorType = 8;
constexpr uint32_t ApplyConfigurationErrorType = 13;
constexpr uint32_t SetMasterPasswordErrorType = 15;
constexpr uint32_t MakeDirectoryErrorType = 30;
constexpr uint32_t MoveAllTablesErrorType = 32;

// A bank emptied into another keeps nothing and archives once a year, so that nothing is
// written back while its tables move.
constexpr uint32_t EmptiedBankArchiveMinutes = 525600;

// Maps a change onto the form the bank manager takes. The id of the change becomes the path of the
// update, so callers have to put the bank's directory into m_bankId.
SmBankSettingsUpdate ToSettingsUpdate(const SmBankConfigurationChange& change)
{
    SmBankSettingsUpdate update;
    update.m_path = change.m_bankId;
    update.m_description = change.m_description;
    update.m_maximumSize = change.m_maximumSize;
    update.m_maximumAge = change.m_maximumAge;
    update.m_archiveSchedule = change.m_schedule;
    update.m_archiveSpan = change.m_archiveInterval;
    // The archive link is set only when the change carries archive settings. Otherwise it stays as
    // default constructed, so a change of the description alone brings no link along.
    if (change.m_archiveSettings.has_value())
    {
        const SmArchiveSettings& archive = change.m_archiveSettings.value();
        SmBankArchiveLink link;
        link.m_ownDirectory = archive.m_firstDirectory;
        link.m_linkedDirectory = archive.m_secondDirectory;
        link.m_flag = archive.m_archiveFlag;
        // The delay travels as a raw tick count, so whoever reads m_value has to take it as ticks
        // and not as seconds or minutes.
        link.m_value = static_cast<uint64_t>(archive.m_archiveDelay.GetTicks());
        update.m_archiveLink.set(link);
    }
    return update;
}
} // namespace

void CmDatabase::Public_CheckBanks()
{
    m_workers->m_bankHandler->CheckBanks();
}

void CmDatabase::Public_HandleUnavailableBanks()
{
    for (const ImBankManager::SmBankIdentity& bank : m_workers->m_bankManager->GetInaccessibleBanks())
        HandleUnavailableBank(bank);
}

// Takes an inaccessible bank out of service and remembers it as unavailable. Errors end here, so
// one bank that cannot be removed does not keep the loop in the caller from reaching the next.
void CmDatabase::HandleUnavailableBank(const ImBankManager::SmBankIdentity& bank)
{
    try
    {
        // The contents stay and no cache file is written, as the directory cannot be relied on.
        // Removal comes first: if it throws, the bank is neither listed as unavailable nor
        // announced.
        RemoveBankInternal(NmCommon::cistring_t(bank.m_id), false, false, false);
        m_workers->m_bankManager->AddUnavailableBank(bank);
        m_eventSink.PostEvent(SmEvent(BankUnavailableEvent, EventSeverityInfo,
                                      "Bank '" + bank.m_path + "' is unavailable!", bank.m_path, bank.m_id, "", "",
                                      ""));
    }
    catch (const NmError::CmError&)
    {
        // The next check tries this bank again.
    }
}

std::vector<std::string> CmDatabase::Public_ListBanks()
{
    return m_workers->m_bankManager->GetBankPaths();
}

std::vector<SmBankStatus> CmDatabase::Public_ListBankStatus()
{
    std::vector<SmBankStatus> banks;
    // Each entry carries its availability, so a caller can tell a bank that is out of service from
    // one in use.
    for (const ImBankManager::SmBankEntry& bank : m_workers->m_bankManager->GetAllBanks())
        banks.push_back(SmBankStatus{bank.m_path, bank.m_id, bank.m_available});
    return banks;
}

std::string CmDatabase::Public_GetBankConfiguration(const std::string& bankId)
{
    return m_workers->m_bankManager->GetBankConfiguration(bankId);
}

bool CmDatabase::Public_BankHasData(const std::string& bankId)
{
    // An unknown id gives a null pointer here, not an error, and the answer is then false, the
    // same as for a bank without data.
    ImStorageBank* bank = m_workers->m_bankManager->FindBankByID(bankId);
    return bank != nullptr && m_workers->m_masterTableManager->BankHasData(GetBankIdentity(*bank));
}

SmAddBankResult CmDatabase::Public_AddBank(const SmAddBankParameters& bank)
{
    // The descriptor's text is the bank's master password, its flag makes the bank read-only and
    // its value picks the password strategy.
    SmConfiguredBank entry;
    entry.m_directoryPath = bank.m_bankDirectory;
    entry.m_alternateId = bank.m_alternateId;
    entry.m_password = bank.m_text;
    entry.m_readOnly = bank.m_flag;
    entry.m_factoryValue = bank.m_value;
    SmAddBankResult result;
    m_workers->m_bankLoader->AddBank(result, m_repairInfo, entry);
    // An add that did not complete goes back to the caller as it is: nothing is queued, no event
    // is posted and the scheduler is not woken.
    if (!result.completed)
        return result;
    m_scheduleNotifier.WakeUp();
    m_workers->m_repairQueue->AddTables(
        std::vector<std::string>(result.tablesToRepair.begin(), result.tablesToRepair.end()));
    const std::string& path = bank.m_bankDirectory;
    // Posted even when there is nothing to repair; the text then says that 0 tables were queued.
    m_eventSink.PostEvent(
        SmEvent(BanksQueuedRepairsEvent, EventSeverityInfo,
                "Bank '" + path + "' queued " + std::to_string(result.tablesToRepair.size()) + " tables for repair",
                path, "", "", "", ""));
    // The deletions are registered under the alternate id, while the events name the bank by its
    // directory as well. The result returned below still carries the lists for the caller.
    m_workers->m_masterTableManager->RegisterPendingDeletes(NmCommon::cistring_t(bank.m_alternateId),
                                                            result.tablesToDelete);
    m_eventSink.PostEvent(SmEvent(BankAvailableAgainEvent, EventSeverityInfo,
                                  "Bank '" + path + "' is now available again!", path, bank.m_alternateId, "", "", ""));
    return result;
}

// Removes a bank on request. The refusals are thrown inside the try block, so a refused removal
// also posts the failure event and runs the bank check before the error reaches the caller.
void CmDatabase::Public_RemoveBank(const std::string& bankId, bool removeContents)
{
    try
    {
        if (removeContents)
        {
            // Deleting a bank's recordings waits until the stickers tell which are evidence,
            // and never takes a bank that a table still uses.
            ImStorageBank& bank = m_workers->m_bankManager->FindExistingBankByID(bankId);
            // Both checks run before anything is closed or detached, so a refusal leaves the bank
            // in service. The stickers are asked first, and only the first reason that applies is
            // reported.
            const char* refusal = nullptr;
            if (!m_workers->m_masterTableManager->IsStickersInitialized())
                refusal = "stickers have not been set.";
            else if (m_workers->m_masterTableManager->HasLockedArchiveInBank(GetBankIdentity(bank)))
                refusal = "a table still uses it.";
            // The outer error has the general text and the inner one the reason, the same nesting
            // that RemoveBankInternal gives its failures.
            if (refusal != nullptr)
                throw CmDatabaseError(QM_LOCATION, "Error removing bank from database!", RemoveBankErrorType,
                                      CmDatabaseError(QM_LOCATION,
                                                      "Cannot remove contents of bank '" + bankId + "': " + refusal,
                                                      RemoveBankErrorType));
        }
        RemoveBankInternal(NmCommon::cistring_t(bankId), removeContents, true, false);
    }
    catch (const NmError::CmError& error)
    {
        m_eventSink.PostEvent(
            SmEvent(RemovingBankFailedEvent, EventSeverityError,
                    "Removing bank '" + bankId + "' from database failed!\n\n" + error.GetDescription(), "", bankId, "",
                    "", ""));
        Public_CheckBanks();
        throw;
    }
}

// Reserves the bank, closes it, detaches its tables, optionally writes the cache file, commits,
// and last updates the table database. An error before Commit leaves the remover to be destroyed
// uncommitted; every CmError comes out wrapped with the removal type.
void CmDatabase::RemoveBankInternal(const NmCommon::cistring_t& bankName, bool removeContents,
                                    bool writeCacheInformation, bool log)
{
    if (log)
        m_eventSink.LogInfo("Removing bank " + bankName.str());
    try
    {
        const std::unique_ptr<ImBankManager::ImBankRemover> remover =
            m_workers->m_bankManager->ReserveBankForRemove(bankName.str());
        // This plain pointer comes from the remover and is still used after Commit, so the remover
        // has to live until the end of the block.
        ImStorageBank* bank = remover->GetBank();
        // A null pointer stands for an unavailable bank. Deleting its contents is an error, while
        // a plain removal ends here without a commit.
        if (bank == nullptr)
        {
            if (removeContents)
                throw CmDatabaseError(QM_LOCATION, "Cannot remove contents of unavailable bank!", RemoveBankErrorType);
            return;
        }
        // Closing the bank makes it read-only, so whether it may be written is asked first.
        const bool writable = bank->IsBankWritable();
        bank->Close();
        // Taking the tables out detaches them from their storage, which unloads their columns:
        // what the cache file tells of them is read before, while nothing writes any more.
        std::map<NmCommon::cistring_t, SmTableBankCacheInformation> caches;
        // First of two passes: the information is copied by table name while the tables are still
        // attached. With two entries of the same name, emplace keeps the first.
        if (writeCacheInformation)
        {
            IMasterTableManager::table_list_t open;
            m_workers->m_masterTableManager->ListTablesOfBank(open, bank->GetDirectory(), true);
            for (const auto& table : open)
                caches.emplace(NmCommon::cistring_t(table->GetName()), table->GetCacheInformation());
        }
        IMasterTableManager::table_list_t tables;
        m_workers->m_masterTableManager->RemoveTablesOfBank(tables, GetBankIdentity(*bank));
        if (writeCacheInformation)
        {
            // Each source is a callable that yields the information of one table when the cache
            // file is written. A table from the first pass hands out its copy; one that was not
            // listed then is asked directly, and the lambda holds its own copy of the table handle
            // for that.
            std::list<CacheFileWriter::table_source_t> sources;
            for (const auto& table : tables)
            {
                const auto cache = caches.find(NmCommon::cistring_t(table->GetName()));
                if (cache != caches.end())
                    sources.push_back([information = cache->second] { return information; });
                else
                    sources.push_back([table] { return table->GetCacheInformation(); });
            }
            // Passes the answer taken before Close; asking the bank again at this point would give
            // that of a closed, read-only bank.
            bank->GetCacheController().WriteCacheIfNeeded(
                writable, [&] { CacheFileWriter::WriteCacheFile(bankName, bank->GetPath(), m_eventSink, sources); });
        }
        // Comes after the cache file, so an error while writing it prevents the commit. What
        // follows works on a bank whose removal is already committed.
        remover->Commit();
        m_scheduleNotifier.WakeUp();
        if (removeContents)
        {
            // The table database lets go of the bank before its folder is deleted. When the
            // contents stay, the bank is only unregistered there.
            m_workers->m_tableDatabase->Remove(bankName.str());
            bank->DeleteBankFolder();
        }
        else
        {
            m_workers->m_tableDatabase->Unregister(bankName.str());
        }
        if (log)
            m_eventSink.LogInfo("Removed bank " + bankName.str());
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error removing bank from database!", RemoveBankErrorType, error);
    }
}

// Gives the answer as 1 or 0. Errors from the storage manager pass through unwrapped, unlike in
// the check for a new bank below.
uint8_t CmDatabase::Public_VerifyDirectoryAsBank(const std::string& path, bool tryCreate)
{
    return m_workers->m_storageManager->VerifyDirectoryAsBank(NmFile::CmDirectory(path), tryCreate) ? 1 : 0;
}

bool CmDatabase::Public_VerifyDirectoryAsNewBank(const std::string& path)
{
    try
    {
        // The storage is created for this one check and released when the method returns.
        const std::shared_ptr<ImStorage> storage = m_workers->m_storageManager->CreateStorage();
        return m_workers->m_bankManager->VerifyDirectoryAsNewBank(NmFile::CmDirectory(path), *storage);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error verifying directory as bank!", VerifyDirectoryAsNewBankErrorType,
                              error);
    }
}

bool CmDatabase::Public_VerifyDirectoryExistence(const std::string& path)
{
    try
    {
        // Any status other than a directory gives false; only an error raised by the query itself
        // becomes an exception.
        return NmFile::CmDirectory(path).GetStatus() == NmFile::DirectoryStatusDirectory;
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error verifying directory exists!", VerifyDirectoryExistenceErrorType,
                              error);
    }
}

void CmDatabase::Public_MakeDirectory(const std::string& path)
{
    try
    {
        m_workers->m_bankManager->MakeDirectory(NmFile::CmDirectory(path));
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error making directory on database server!", MakeDirectoryErrorType, error);
    }
}

std::vector<std::string> CmDatabase::Public_ListDirectories(const std::string& path)
{
    std::vector<std::string> names;
    // Returns the names of the directories alone, so a caller has to join them with the path it
    // asked for.
    for (const NmFile::CmDirectory& directory : CmDatabaseStorage::ListDirectories(NmFile::CmDirectory(path)))
        names.push_back(directory.GetName());
    return names;
}

void CmDatabase::Public_SetMasterPasswordOfBank(const std::string& bankId, std::string password)
{
    try
    {
        // Callers name the bank by its directory.
        m_workers->m_bankManager->FindExistingBank(NmFile::CmDirectory(bankId)).ChangeMasterPassword(password);
    }
    catch (const NmError::CmError& error)
    {
        // The text built here names the bank but leaves the password out.
        throw CmDatabaseError(QM_LOCATION, "Error setting master password of bank '" + bankId + "'",
                              SetMasterPasswordErrorType, error);
    }
}

bool CmDatabase::Public_IsBankMasterPasswordValid(const std::string& bankPath, const std::string& password)
{
    // Checks against the bank's path without going through the bank manager, so the bank need not
    // be one the database has in service.
    return CmStorageBank::CheckMasterPassword(password, bankPath);
}

// Converts all changes first and hands them over in one call, then wakes the scheduler so that it
// works with the new settings. If applying throws, it is not woken.
void CmDatabase::ApplyConfiguration(const std::vector<SmBankConfigurationChange>& changes)
{
    try
    {
        std::list<SmBankSettingsUpdate> updates;
        for (const SmBankConfigurationChange& change : changes)
            updates.push_back(ToSettingsUpdate(change));
        m_workers->m_bankManager->ApplyBankSettings(updates);
        m_scheduleNotifier.WakeUp();
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error applying configuration of database!", ApplyConfigurationErrorType,
                              error);
    }
}

void CmDatabase::Public_ApplyBankDescription(const std::string& bankId, const std::string& description)
{
    // Sets only the description and leaves the other settings of the change untouched. The id is
    // used as the bank's path further down, see ToSettingsUpdate.
    SmBankConfigurationChange change;
    change.m_bankId = bankId;
    change.m_description.set(description);
    ApplyConfiguration({change});
}

void CmDatabase::Public_ApplyStorageConfiguration(const std::vector<SmStorageConfiguration>& configurations)
{
    // Declared outside the try block because only the conversion is wrapped here.
    // ApplyConfiguration wraps its own errors, and calling it inside would nest the same message
    // twice.
    std::vector<SmBankConfigurationChange> changes;
    try
    {
        changes = DatabaseHelper::ConvertStorageConfigurations(configurations);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error applying configuration of database!", ApplyConfigurationErrorType,
                              error);
    }
    ApplyConfiguration(changes);
}

// Empties one bank into another in three steps: limit the source, move the master tables, then
// hand over the archives. A failure in any step is wrapped with both paths, and steps already done
// are not undone here.
void CmDatabase::Public_MoveAllTablesToOtherBank(const NmFile::CmDirectory& sourceBank,
                                                 const NmFile::CmDirectory& targetBank)
{
    try
    {
        // Has to come before the move, so that the source already runs with these settings while
        // its tables leave. They stay in force afterwards, as nothing here restores the former
        // ones.
        SmBankConfigurationChange emptied;
        emptied.m_bankId = sourceBank.GetPath();
        emptied.m_maximumSize.set(0);
        emptied.m_maximumAge.set(NmTimeStamp::CmTimeSpan());
        // The minutes go in as the third argument: 525600 / 60 / 24 = 365 days between archivings.
        emptied.m_archiveInterval.set(NmTimeStamp::CmTimeSpan(0, 0, EmptiedBankArchiveMinutes, 0));
        ApplyConfiguration({emptied});
        m_workers->m_masterTableManager->MoveAllTablesToOtherBank(sourceBank, targetBank);
        // The live tables moved with their master tables; the archives go one by one.
        IMasterTableManager::table_list_t tables;
        // Listed only after the master tables have moved. Live tables still in the list are
        // skipped below, so that just the archives go to the archiver.
        m_workers->m_masterTableManager->ListTablesOfBank(tables, sourceBank, true);
        // Looked up once for the whole loop, since every archive comes from the same source bank.
        const std::string sourceId = m_workers->m_bankManager->GetBankId(sourceBank);
        for (const auto& table : tables)
            if (!table->IsLiveTable())
                m_workers->m_archiver->MoveTable(sourceBank, sourceId, targetBank, table->GetName(),
                                                 table->GetArchiveSource(), table->GetSizeUnlocked());
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION,
                              "Error moving all tables of bank '" + sourceBank.GetPath() + "' to bank '" +
                                  targetBank.GetPath() + "'!",
                              MoveAllTablesErrorType, error);
    }
}
} // namespace NmDatabase
