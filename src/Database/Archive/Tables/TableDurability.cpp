/*
 * Flushes a table's folder tree and then the names in its bank, or a bank's names alone, and
 * throws when a directory sync fails.
 */
#include "Database/Archive/Tables/TableDurability.h"

#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include "Platform/FileSystem/FileCalls.h"

#include <string>

namespace NmDatabase
{
namespace
{
void SyncFolderNames(const std::string& path)
{
    if (!NmPlatform::SyncDirectory(path))
        throw NmError::CmSystemError(QM_LOCATION, "Error syncing directory '" + path + "'!");
}
} // namespace

void SyncTableFolder(const NmFile::CmDirectory& tableFolder)
{
    CmDatabaseStorage::SyncTableDirectory(tableFolder);
    // The tree is durable only once the bank names its folder.
    const std::string bank = tableFolder.GetParentPath();
    // A folder path without a parent gives an empty string; the tree is then synced with no bank
    // to follow.
    if (!bank.empty())
        SyncFolderNames(bank);
}

void SyncBankFolder(const NmFile::CmDirectory& bankFolder)
{
    SyncFolderNames(bankFolder.GetPath());
}
} // namespace NmDatabase
