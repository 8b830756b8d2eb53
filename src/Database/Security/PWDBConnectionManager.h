#pragma once

#include "Database/Metadata/Connection.h"
#include "Database/Metadata/ReadOnlyRetry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Names the password database files of the storages in one folder and opens connections to
// them, retrying while the engine reports a file read-only. No registry and no lock: every
// connection is new and only its caller holds it; the engine's locks order writers.
namespace NmDatabase
{
class PWDBConnectionManager
{
public:
    using connection_t = std::shared_ptr<SQLite3::Connection>;
    using release_t = connection_release_t;

    static constexpr uint32_t DefaultRetryStepMilliseconds = 30;
    static constexpr uint32_t DefaultRetryAttempts = 25;

    PWDBConnectionManager(std::string directory, SQLite3::PragmaMap pragmas);

    // The waits grow by `stepMilliseconds` between `attempts` tries.
    void SetRetry(uint32_t stepMilliseconds, uint32_t attempts);

    // The id, after refusing one with a single quote: it becomes the schema name.
    static std::string GetValidatedStorageId(const std::string& storageId);
    static std::string GetPasswordDatabaseFileName(const std::string& storageId);
    static std::string GetPasswordDatabasePath(const std::string& directory, const std::string& storageId);

    // Removes the file, retried as the database's file removals are; the last failure passes on.
    void DeletePasswordDatabase(const std::string& storageId) const;
    bool PasswordDatabaseExists(const std::string& storageId) const;
    connection_t OpenConnection(const std::string& storageId, bool checkReadOnly, const release_t& release) const;

    const std::string& GetDirectory() const { return m_directory; }

private:
    std::string m_directory;
    SQLite3::PragmaMap m_pragmas;
    uint32_t m_retryStep = DefaultRetryStepMilliseconds;
    uint32_t m_retryAttempts = DefaultRetryAttempts;
};
} // namespace NmDatabase
