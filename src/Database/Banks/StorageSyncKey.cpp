#include "Database/Banks/StorageSyncKey.h"

#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
void CmStorageSyncKey::Write(const NmFile::CmDirectory& bankDirectory, const std::string& key)
{
    if (key.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "Attempt to write empty storage sync key.", 2);
    // Never truncated in place: a crash in the middle would leave an empty or partial key.
    CmDatabaseStorage::ReplaceFileContent(NmFile::CmFile(bankDirectory.GetPath(), FileName), key);
}

std::string CmStorageSyncKey::Read(const NmFile::CmDirectory& bankDirectory)
{
    if (!CmDatabaseStorage::FileExists(bankDirectory, FileName))
        return std::string();
    return CmDatabaseStorage::ReadFile(NmFile::CmFile(bankDirectory.GetPath(), FileName));
}
} // namespace NmDatabase
