#include "Database/Banks/StorageSyncKey.h"

#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include "Platform/FileSystem/FileCalls.h"

namespace NmDatabase
{
void CmStorageSyncKey::Write(const NmFile::CmDirectory& bankDirectory, const std::string& key)
{
    if (key.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "Attempt to write empty storage sync key.", 2);
    const bool existed = CmDatabaseStorage::FileExists(bankDirectory, FileName);
    CmDatabaseStorage::WriteFile(NmFile::CmFile(bankDirectory.GetPath(), FileName), key);
    // A new file's name is durable only once its directory is.
    if (!existed && !NmPlatform::SyncDirectory(bankDirectory.GetPath()))
        throw NmError::CmSystemError(QM_LOCATION, "fsync");
}

std::string CmStorageSyncKey::Read(const NmFile::CmDirectory& bankDirectory)
{
    if (!CmDatabaseStorage::FileExists(bankDirectory, FileName))
        return std::string();
    return CmDatabaseStorage::ReadFile(NmFile::CmFile(bankDirectory.GetPath(), FileName));
}
} // namespace NmDatabase
