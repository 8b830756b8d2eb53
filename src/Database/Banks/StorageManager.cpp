/*
 * Creates storage objects and decides whether a directory can serve as a bank directory. The check
 * holds the manager's lock from start to end, because it may make and remove a directory on disk.
 */
#include "Database/Banks/StorageManager.h"

#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
std::shared_ptr<ImStorage> CmStorageManager::CreateStorage()
{
    return std::make_shared<CmStorage>();
}

std::shared_ptr<IRootStorage> CmStorageManager::CreateRootStorage(bool usesDisplayName, bool readOnly, ILogger* logger)
{
    // RootStorage takes a writable flag, so the read-only argument is inverted.
    return std::make_shared<RootStorage>(usesDisplayName, !readOnly, logger);
}

bool CmStorageManager::VerifyDirectoryAsBank(const NmFile::CmDirectory& directory, bool tryCreate)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        CmStorage storage;
        if (!storage.IsAbsolutePath(directory))
            return false;
        // Without `tryCreate` a missing absolute directory is accepted as it is, with no attempt
        // to make it.
        if (storage.DirectoryExists(directory) || !tryCreate)
            return true;
        return storage.CanCreateDirectory(directory);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error verifying directory as bank!", VerifyErrorType, error);
    }
}
} // namespace NmDatabase
