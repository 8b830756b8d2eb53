/*
 * Makes the creation and removal of table folders last through a power loss by syncing directories
 * in a fixed order. Creation syncs the folder's tree before the bank's entry for it. Removal
 * empties the tree from the deepest folder up and syncs the bank last. A directory sync that fails
 * becomes a CmSystemError, so the caller learns that the step is not yet durable.
 */
#include "Database/ArchiveTables/TableDurability.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/File/File.h"
#include "Primitives/File/PathText.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include "Platform/FileSystem/FileCalls.h"

#include <list>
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

void EmptyFolderDurably(const std::string& path)
{
    // The entries are gathered before the first deletion, so the folder does not change while it
    // is being enumerated.
    std::list<std::string> files;
    std::list<std::string> folders;
    NmFile::CmDirectory::Enumerate(path, false,
                                   [&](const std::string&, const std::string& name, uint64_t, bool isDirectory)
                                   {
                                       (isDirectory ? folders : files).push_back(NmFile::NmPathText::Join(path, name));
                                       return true;
                                   });
    for (const std::string& folder : folders)
    {
        // Depth first: for "column/a", "column" is synced without "a" before "column" itself goes
        // from its parent.
        EmptyFolderDurably(folder);
        NmFile::CmDirectory(folder).Remove(false, 0);
    }
    for (const std::string& file : files)
        NmFile::CmFile(file).Delete(0);
    // One sync at the end covers the names of both the files and the subfolders removed above.
    SyncFolderNames(path);
}
} // namespace

void SyncTableFolder(const NmFile::CmDirectory& tableFolder)
{
    CmDatabaseStorage::SyncTableDirectory(tableFolder);
    // The tree is durable only once the bank names its folder.
    const std::string bank = tableFolder.GetParentPath();
    if (!bank.empty())
        SyncFolderNames(bank);
}

void SyncTableFolderNames(const NmFile::CmDirectory& tableFolder)
{
    const NmFile::CmFile displayName(tableFolder.GetPath(), NmFile::CmDirectory::DisplayNameFileName);
    if (displayName.GetStatus() == NmFile::FileStatusFile)
        CmDatabaseStorage::SyncFile(displayName);
    SyncFolderNames(tableFolder.GetPath());
}

void SyncBankFolder(const NmFile::CmDirectory& bankFolder)
{
    SyncFolderNames(bankFolder.GetPath());
}

void RemoveTableFolderDurably(ImStorageBank& bank, const std::string& tableName)
{
    const NmFile::CmDirectory folder = bank.GetTableDirectory(tableName);
    // Each retry enumerates the folders afresh, so it carries on with what the failed attempt
    // left. A folder that is already gone skips this step, but the bank's removal and sync still
    // run.
    if (CmDatabaseStorage::DirectoryExists(folder))
        CmDatabaseStorage::RunWithRetry([&] { EmptyFolderDurably(folder.GetPath()); }, nullptr);
    bank.DeleteTableFolder(tableName);
    SyncBankFolder(bank.GetDirectory());
}
} // namespace NmDatabase
