/*
 * Maps a storage id to its database file, opens connections to that file and counts the live ones
 * of each registered storage. The registry holds one shared counter per id. A request finds the
 * counter, opens the file and ties the counter to the connection's release action, while the
 * unregistering calls take the entry out and poll that same counter down to zero. Methods call
 * each other with the lock held, so the lock must let the same thread enter again.
 */
#include "Database/Metadata/TableDatabaseConnectionManager.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Metadata/ReadOnlyRetry.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Thread/Thread.h"

#include <filesystem>
#include <system_error>

namespace NmDatabase
{
namespace
{
const char* const DatabaseSuffix = ".sqlite3";
const char* const JournalSuffix = "-journal";
} // namespace

TableDatabaseConnectionManager::TableDatabaseConnectionManager(std::string directory, SQLite3::PragmaMap pragmas)
    : m_directory(std::move(directory))
    , m_pragmas(std::move(pragmas))
{
}

// Only the single quote is refused, as it would end an SQL string literal early. Other unusual
// characters pass, so an id such as B"ank; -- has to be quoted wherever it becomes an identifier.
void TableDatabaseConnectionManager::CheckStorageId(const std::string& storageId)
{
    if (storageId.find('\'') != std::string::npos)
        throw CmDatabaseError(__FILE__, __LINE__, "Invalid storage id '" + storageId + "' - it contains single quote.");
}

// The schema name is the id in the caller's spelling, not the registered one. SQL compares schema
// names without case, so a connection asked for as "s1" also answers to S1.Tables.
std::string TableDatabaseConnectionManager::CreateSchemaName(const std::string& storageId)
{
    CheckStorageId(storageId);
    return storageId;
}

std::string TableDatabaseConnectionManager::GetDatabaseFileName(const std::string& storageId)
{
    {
        // The lock covers just the lookup; the directory scan below touches no shared state that
        // changes.
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        // The map's key type compares without case, so "s1" finds an entry registered as "S1" and
        // the file name becomes "S1.sqlite3".
        const auto found = m_storages.find(storageId);
        if (found != m_storages.end())
            return found->first.str() + DatabaseSuffix;
    }
    const std::string own = storageId + DatabaseSuffix;
    std::error_code error;
    // A directory that is missing or can't be read sets the error code instead of throwing. The
    // loop then ends and the id's own spelling is used.
    for (std::filesystem::directory_iterator it(m_directory, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (NmCommon::CompareNoCase(name.c_str(), own.c_str()) == 0)
            return name;
    }
    return own;
}

std::string TableDatabaseConnectionManager::GetDatabasePath(const std::string& storageId)
{
    return m_directory + "/" + GetDatabaseFileName(storageId);
}

std::string TableDatabaseConnectionManager::GetJournalFileName(const std::string& storageId)
{
    // The engine names the journal after the database file.
    return GetDatabaseFileName(storageId) + JournalSuffix;
}

void TableDatabaseConnectionManager::Register(const std::string& storageId)
{
    CheckStorageId(storageId);
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_storages.count(storageId) != 0)
        throw CmDatabaseError(__FILE__, __LINE__, "Storage id already registered: " + storageId);
    // The counter lives on the heap and is shared, because connections may still need it after
    // their registry entry is erased.
    m_storages.emplace(storageId, std::make_shared<std::atomic<uint32_t>>(0));
}

void TableDatabaseConnectionManager::WaitForRelease(const counter_t& counter)
{
    // The acquire load pairs with the decrement in the release action, so the closing of the file
    // is complete once zero is seen here.
    while (counter->load(std::memory_order_acquire) != 0)
        NmThread::CmThread::Sleep(UnregisterPollMilliseconds);
}

void TableDatabaseConnectionManager::Unregister(const std::string& storageId)
{
    counter_t counter;
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        const auto found = m_storages.find(storageId);
        if (found == m_storages.end())
            throw CmDatabaseError(__FILE__, __LINE__, "Can't remove missing storage: " + storageId);
        counter = found->second;
        // Erasing under the lock makes new requests for the id fail from now on, so the count can
        // only fall while it is waited for.
        m_storages.erase(found);
    }
    // The wait runs outside the lock. Held here, the lock would block requests for the other
    // storages for as long as one connection lives.
    WaitForRelease(counter);
}

// Takes out one storage at a time and waits for it before the next. The registry is looked at
// afresh in each round, so an id registered meanwhile is removed too.
void TableDatabaseConnectionManager::UnregisterAllStorages()
{
    for (;;)
    {
        counter_t counter;
        {
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            if (m_storages.empty())
                return;
            counter = m_storages.begin()->second;
            m_storages.erase(m_storages.begin());
        }
        WaitForRelease(counter);
    }
}

TableDatabaseConnectionManager::connection_t TableDatabaseConnectionManager::GetRegisteredConnectionInternal(
    const std::string& storageId, bool checkReadOnly, const release_t& release)
{
    // The id is checked here as well, since this method can be called for an id that was never
    // registered.
    const std::string schemaName = CreateSchemaName(storageId);
    return OpenWhileReadOnlyRetrying(Attempts, RetryDelayStepMilliseconds, GetDatabasePath(storageId), schemaName,
                                     checkReadOnly, m_pragmas, release);
}

TableDatabaseConnectionManager::connection_t TableDatabaseConnectionManager::GetRegisteredConnection(
    const std::string& storageId, bool checkReadOnly)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found = m_storages.find(storageId);
    if (found == m_storages.end())
        throw CmDatabaseError(__FILE__, __LINE__, "Storage id not registered " + storageId);
    counter_t counter = found->second;
    // The count falls only once the file is closed, so a waiting Unregister returns after that.
    release_t release = [counter](SQLite3::Connection* connection)
    {
        delete connection;
        counter->fetch_sub(1, std::memory_order_acq_rel);
    };
    connection_t connection = GetRegisteredConnectionInternal(storageId, checkReadOnly, release);
    counter->fetch_add(1, std::memory_order_acq_rel);
    return connection;
}

TableDatabaseConnectionManager::connection_t TableDatabaseConnectionManager::GetRegisteredAndAttachedConnection(
    const std::string& storageId, const std::string& secondStorageId, bool checkReadOnly)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // The second id is looked up here; the first is looked up by GetRegisteredConnection inside
    // the retried call.
    if (m_storages.count(secondStorageId) == 0)
        throw CmDatabaseError(__FILE__, __LINE__, "Storage id not registered " + secondStorageId);
    const std::string secondSchema = CreateSchemaName(secondStorageId);
    const std::string secondPath = GetDatabasePath(secondStorageId);
    // Attaching opens a second file, which can be reported read-only like the first, so it belongs
    // inside the retry. Each try starts with a new connection, and the one whose attach failed is
    // released and uncounted.
    return RetryWhileReadOnly(Attempts, RetryDelayStepMilliseconds,
                              [&]
                              {
                                  connection_t connection = GetRegisteredConnection(storageId, checkReadOnly);
                                  connection->Attach(secondPath, secondSchema);
                                  return connection;
                              });
}
} // namespace NmDatabase
