/*
 * Connects the table sources to the bank being loaded. They report progress as numbered steps, and
 * `Notify` turns a step into an event with its id, level and text. The bank supplies the id, the
 * path and the folder entries and takes the space count, while access to the table database goes
 * through a wrapper that checks for a void one first. No progress of the load is kept here.
 */
#include "Database/BankLoader/StorageBankLoaderSink.h"

#include "Database/Banks/CacheController.h"
#include "Database/Banks/StorageBank.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/EventSink.h"

#include <stdexcept>

namespace NmDatabase
{
// The path is kept because `Rebuild` is given only the storage id, while `Recreate` needs the
// bank's path as well.
StorageBankLoaderTableDatabase::StorageBankLoaderTableDatabase(ITableDatabase& tableDatabase, std::string bankPath)
    : m_tableDatabase(tableDatabase)
    , m_bankPath(std::move(bankPath))
{
}

bool StorageBankLoaderTableDatabase::UseTableDatabase()
{
    return !m_tableDatabase.IsVoid();
}

void StorageBankLoaderTableDatabase::GetTables(const std::string& storageId, ITableDatabase::callback_t callback)
{
    // Callers ask `UseTableDatabase` first; getting here with a void database is a programming
    // error, hence a logic_error and not an event.
    if (!UseTableDatabase())
        throw std::logic_error("Cannot call GetTables when UseTableDatabase is false.");
    m_tableDatabase.GetTables(storageId, std::move(callback));
}

void StorageBankLoaderTableDatabase::Rebuild(const std::string& storageId)
{
    if (!UseTableDatabase())
        throw std::logic_error("Cannot call Rebuild when UseTableDatabase is false.");
    m_tableDatabase.Recreate(storageId, m_bankPath);
}

StorageBankLoaderSink::StorageBankLoaderSink(ImStorageBank& bank, IStorageBankLoaderTableDatabase& tableDatabase,
                                             ImEventSink& eventSink)
    : m_bank(bank)
    , m_tableDatabase(tableDatabase)
    , m_eventSink(eventSink)
{
}

// Starts from event 2028, level 0 and the caller's text, and each step overrides only what
// differs. Step 7 keeps the text and raises the level to 1.
void StorageBankLoaderSink::Notify(uint32_t step, const std::string& text)
{
    const std::string path = GetBankPath();
    const std::string cacheFile = m_bank.GetDirectory().GetPath() + "/" + CacheController::CacheFileName;
    uint32_t event = 2028;
    uint32_t level = 0;
    std::string message = text;
    switch (step)
    {
    case 1:
        event = 6002;
        message = "Reading existing cache file '" + cacheFile + "' begun!";
        break;
    case 2:
        event = 6004;
        message = "Reading existing cache file '" + cacheFile + "' completed successfully!";
        break;
    // Keeps the caller's text, which `CacheFileCorrupt` composes with the reason for the failure.
    case 3:
        event = 6003;
        level = 1;
        break;
    case 4:
        event = 2015;
        level = 1;
        message = "Rebuilding missing bank cache file from table database for '" + path + "'!";
        break;
    case 5: message = "Reading existing table database for '" + path + "' begun."; break;
    case 6: message = "Reading existing table database for '" + path + "' completed."; break;
    case 7: level = 1; break;
    // Shares event 2015 with step 4; only the text tells a rebuild from the folders from one out
    // of the table database.
    case 8:
        event = 2015;
        level = 1;
        message = "Rebuilding missing bank cache file for '" + path + "'. This can be a very time consuming operation!";
        break;
    case 9:
    case 11: break;
    case 10: message = "Listing all files and folders of bank '" + path + "' begun!"; break;
    // A number outside 1 to 11, such as 0 or 12, posts nothing.
    default: return;
    }
    m_eventSink.PostEvent(m_bank.MakeEvent(event, level, message));
}

// A read-only bank is reported at level 1 and the call returns normally, so it does not end the
// load here.
void StorageBankLoaderSink::CheckBankWritable()
{
    if (!m_bank.IsBankWritable())
        m_eventSink.PostEvent(m_bank.MakeEvent(6001, 1, "The bank '" + GetBankPath() + "' is a read only directory!"));
}

void StorageBankLoaderSink::CacheFileCorrupt(const std::string& description)
{
    // Comes before the event, whose text says that the file has already been renamed.
    m_bank.MarkCacheFileCorrupt();
    Notify(3, "Reading existing CACHE.XML in " + GetBankPath() +
                  "' failed. Corrupt cache file has been renamed to 'cache.xml,corrupt' due to following error:\n\n" +
                  description);
}

void StorageBankLoaderSink::TableDatabaseRead()
{
}

// With a void table database this ends in the wrapper's std::logic_error.
void StorageBankLoaderSink::RebuildTableDatabase()
{
    m_tableDatabase.Rebuild(GetStorageId());
}

void StorageBankLoaderSink::AddBankFileSpace(uint64_t bytes)
{
    m_bank.AddUsedSpace(bytes);
}

IStorageBankLoaderTableDatabase& StorageBankLoaderSink::GetTableDatabase()
{
    return m_tableDatabase;
}

std::string StorageBankLoaderSink::GetStorageId()
{
    return m_bank.GetId();
}

std::string StorageBankLoaderSink::GetBankPath()
{
    return m_bank.GetPath();
}

SmTableLoadInfo StorageBankLoaderSink::CreateEntryFromTableFolder(const std::string& folderName,
                                                                  const SmRepairInfo& repairInfo)
{
    return m_bank.ReadTableLoadInfo(folderName, repairInfo, m_eventSink);
}

// Without repair information there is nothing to cancel, so null means the load goes on.
bool StorageBankLoaderSink::IsStopRequested(const SmRepairInfo* repairInfo)
{
    return repairInfo != nullptr && repairInfo->IsCancelled();
}
} // namespace NmDatabase
