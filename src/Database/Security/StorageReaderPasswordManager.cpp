/*
 * Loads a storage's passwords without changing the storage: `Open` passes the contents of the
 * folder's password database to `LoadPasswords`, while the operations that would create a storage
 * or drop a selector throw.
 */
#include "Database/Security/StorageReaderPasswordManager.h"

#include "Database/Core/DatabaseError.h"

namespace NmDatabase
{
StorageReaderPasswordManager::StorageReaderPasswordManager(const std::string& storageFolder)
    : m_storage(std::make_shared<PasswordDatabase>(storageFolder, "storage", SQLite3::PragmaMap{}))
{
}

void StorageReaderPasswordManager::CreateNew(const std::string&)
{
    throw CmDatabaseError(__FILE__, __LINE__, "CreateNew called on storage reader");
}

bool StorageReaderPasswordManager::Open(uint32_t algorithm, const std::string& masterPassword,
                                        const encrypted_t& configuration, const std::function<void()>&)
{
    // A missing database is no error here: a default-made value is passed on in its place. The
    // creation callback is never called.
    const encrypted_t database = m_storage->Exists() ? m_storage->Load().passwords : encrypted_t{};
    LoadPasswords(algorithm, masterPassword, configuration, database);
    return false;
}

void StorageReaderPasswordManager::UnregisterPasswordSelection(uint32_t)
{
    throw CmDatabaseError(__FILE__, __LINE__, "UnregisterPasswordSelection called on storage reader");
}
} // namespace NmDatabase
