#pragma once

#include "Database/Metadata/Connection.h"
#include "Database/Metadata/ReadOnlyRetry.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// Hands out connections to the table database files of the storages, one file per storage id
// in one directory. A connection to a registered storage is counted while it lives, so that
// unregistering the storage waits until nobody holds its file (it may then be detached, moved
// or deleted). Opening is retried while the engine reports the file read-only, as it does while
// a scanner holds the file. Any thread may call; one lock serialises the registry and the
// opening of connections, retries included.
namespace NmDatabase
{
class TableDatabaseConnectionManager
{
public:
    using connection_t = std::shared_ptr<SQLite3::Connection>;
    using release_t = connection_release_t;

    static constexpr uint32_t RetryDelayStepMilliseconds = 30;
    static constexpr uint32_t Attempts = 25;
    static constexpr uint32_t UnregisterPollMilliseconds = 64;

    // `pragmas` are applied by every connection; the owner leaves out those that need a vacuum.
    TableDatabaseConnectionManager(std::string directory, SQLite3::PragmaMap pragmas);
    TableDatabaseConnectionManager(const TableDatabaseConnectionManager&) = delete;
    TableDatabaseConnectionManager& operator=(const TableDatabaseConnectionManager&) = delete;

    void Register(const std::string& storageId);
    // Removes the id at once, then waits, without a limit, until its connections are released:
    // a wait that never ends means a connection was leaked.
    void Unregister(const std::string& storageId);
    void UnregisterAllStorages();

    connection_t GetRegisteredConnection(const std::string& storageId, bool checkReadOnly);
    // With the second storage's file attached under its own id, so one transaction can change both.
    connection_t GetRegisteredAndAttachedConnection(const std::string& storageId, const std::string& secondStorageId,
                                                    bool checkReadOnly);
    // Opens with the retries; an empty release action gives an uncounted connection to a file
    // whose storage need not be registered.
    connection_t GetRegisteredConnectionInternal(const std::string& storageId, bool checkReadOnly,
                                                 const release_t& release);

    static void CheckStorageId(const std::string& storageId);
    static std::string CreateSchemaName(const std::string& storageId);
    // Ids compare without case and name one file: a registered id takes the spelling of its
    // registration, another the spelling of an existing file of that name, else its own.
    std::string GetDatabaseFileName(const std::string& storageId);
    std::string GetDatabasePath(const std::string& storageId);
    std::string GetJournalFileName(const std::string& storageId);
    const std::string& GetDirectory() const { return m_directory; }

private:
    using counter_t = std::shared_ptr<std::atomic<uint32_t>>;

    static void WaitForRelease(const counter_t& counter);

    std::map<NmCommon::cistring_t, counter_t> m_storages;
    std::string m_directory;
    SQLite3::PragmaMap m_pragmas;
    NmThread::CmCriticalSection m_lock;
};
} // namespace NmDatabase
