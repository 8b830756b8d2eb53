/*
 * Tracks whether a bank's cache file is out of date, using one atomic flag for that and another
 * for a deletion still owed. A change calls Invalidate, which deletes the file or, failing that,
 * tries to empty it. WriteCacheIfNeeded runs the caller's writer when the flag is set or the file
 * is missing.
 */
#include "Database/Banks/CacheController.h"

#include "Database/Core/Logger.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include "Platform/FileSystem/FileCalls.h"

#include <utility>

namespace NmDatabase
{
CacheController::CacheController(NmFile::CmDirectory bankDirectory, ILogger* logger)
    : m_bankDirectory(std::move(bankDirectory))
    , m_logger(logger)
{
}

bool CacheController::SetInvalid(bool invalid)
{
    return m_invalid.exchange(invalid);
}

bool CacheController::IsInvalid()
{
    return m_invalid.load();
}

void CacheController::WriteCacheIfNeeded(bool writable, const std::function<void()>& writer)
{
    if (!m_invalid.load() && CmDatabaseStorage::FileExists(NmFile::CmFile(m_bankDirectory.GetPath(), CacheFileName)))
        return;
    if (writable)
    {
        try
        {
            writer();
        }
        catch (const NmError::CmError&)
        {
        }
    }
    m_invalid.store(false);
}

void CacheController::Invalidate(bool deleteFile)
{
    // Checked without the lock to keep repeated calls cheap, then again under it, as another
    // thread may have finished meanwhile. An owed deletion gets through although the flag is set.
    if (m_invalid.load() && !(deleteFile && m_deletePending.load()))
        return;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_invalid.load() && !(deleteFile && m_deletePending.load()))
        return;
    // Emptying the file also returns false, so the deletion stays owed and the next call retries
    // it.
    if (deleteFile)
        m_deletePending.store(!DeleteCacheFile());
    m_invalid.store(true);
}

bool CacheController::DeleteCacheFile()
{
    try
    {
        bool removed = false;
        // A retry may find the file already gone; "|| removed" keeps the earlier success, so the
        // directory is still synced.
        CmDatabaseStorage::RunWithRetry(
            [&] { removed = CmDatabaseStorage::RemoveFileIfExists(m_bankDirectory, CacheFileName) || removed; },
            m_logger);
        // A removal whose sync failed before is gone from the listing but not yet durable.
        if ((removed || m_deletePending.load()) && !NmPlatform::SyncDirectory(m_bankDirectory.GetPath()))
            throw NmError::CmSystemError(QM_LOCATION, "fsync");
        return true;
    }
    catch (const NmError::CmError& error)
    {
        if (m_logger != nullptr)
            m_logger->LogError("Deleting the out-of-date cache file of bank '" + m_bankDirectory.GetPath() +
                               "' failed, it is tried again at the next change: " + error.GetDescription());
        return EmptyCacheFile();
    }
}

bool CacheController::EmptyCacheFile()
{
    const NmFile::CmFile file(m_bankDirectory.GetPath(), CacheFileName);
    try
    {
        // A missing file is left missing, because writing would create it.
        if (CmDatabaseStorage::FileExists(file))
            CmDatabaseStorage::WriteFile(file, std::string());
    }
    catch (const NmError::CmError& error)
    {
        if (m_logger != nullptr)
            m_logger->LogError("Emptying the out-of-date cache file of bank '" + m_bankDirectory.GetPath() +
                               "' failed too, a start before the next change may load it: " + error.GetDescription());
    }
    return false;
}
} // namespace NmDatabase
