/*
 * Maps a storage id to its password database file in one directory, and opens, finds or deletes
 * that file. The three operations build the path with the same helper, so they agree on the name:
 * directory "/data" and id "s1" give "/data/s1.passwords.sqlite3". No connection is kept here;
 * each OpenConnection hands its result to the caller.
 */
#include "Database/Security/PWDBConnectionManager.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Metadata/ReadOnlyRetry.h"
#include "Database/Storage/DatabaseStorage.h"

namespace NmDatabase
{
PWDBConnectionManager::PWDBConnectionManager(std::string directory, SQLite3::PragmaMap pragmas)
    : m_directory(std::move(directory))
    , m_pragmas(std::move(pragmas))
{
}

// Read at each OpenConnection, so a change affects later opens only.
void PWDBConnectionManager::SetRetry(uint32_t stepMilliseconds, uint32_t attempts)
{
    m_retryStep = stepMilliseconds;
    m_retryAttempts = attempts;
}

std::string PWDBConnectionManager::GetValidatedStorageId(const std::string& storageId)
{
    // An id without a single quote comes back unchanged, which lets the call stand directly in an
    // argument list.
    if (storageId.find('\'') != std::string::npos)
        throw CmDatabaseError(__FILE__, __LINE__, "Invalid storage id '" + storageId + "' - it contains single quote.");
    return storageId;
}

std::string PWDBConnectionManager::GetPasswordDatabaseFileName(const std::string& storageId)
{
    return storageId + ".passwords.sqlite3";
}

std::string PWDBConnectionManager::GetPasswordDatabasePath(const std::string& directory, const std::string& storageId)
{
    return directory + "/" + GetPasswordDatabaseFileName(storageId);
}

void PWDBConnectionManager::DeletePasswordDatabase(const std::string& storageId) const
{
    CmDatabaseStorage::RemoveFileWithRetry(NmFile::CmFile(GetPasswordDatabasePath(m_directory, storageId)));
}

bool PWDBConnectionManager::PasswordDatabaseExists(const std::string& storageId) const
{
    return CmDatabaseStorage::FileExists(NmFile::CmFile(GetPasswordDatabasePath(m_directory, storageId)));
}

PWDBConnectionManager::connection_t PWDBConnectionManager::OpenConnection(const std::string& storageId,
                                                                          bool checkReadOnly,
                                                                          const release_t& release) const
{
    // Arguments are evaluated before the call, so an id with a quote throws before any attempt to
    // open or any retry.
    return OpenWhileReadOnlyRetrying(m_retryAttempts, m_retryStep, GetPasswordDatabasePath(m_directory, storageId),
                                     GetValidatedStorageId(storageId), checkReadOnly, m_pragmas, release);
}
} // namespace NmDatabase
