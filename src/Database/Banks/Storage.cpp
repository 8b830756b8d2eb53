#include "Database/Banks/Storage.h"

#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/File/FileError.h"

namespace NmDatabase
{
void CmStorage::CreateDirectory(const NmFile::CmDirectory& directory, bool recursive)
{
    CmDatabaseStorage::CreateDirectory(directory, recursive);
}

void CmStorage::RemoveDirectory(const NmFile::CmDirectory& directory, bool recursive)
{
    directory.Remove(recursive, 0);
}

void CmStorage::TouchFile(const NmFile::CmDirectory& directory, const std::string& name)
{
    CmDatabaseStorage::TouchFile(directory, name);
}

bool CmStorage::RemoveFileIfExists(const NmFile::CmDirectory& directory, const std::string& name)
{
    return CmDatabaseStorage::RemoveFileIfExists(directory, name);
}

bool CmStorage::DirectoryExists(const NmFile::CmDirectory& directory)
{
    return CmDatabaseStorage::DirectoryExists(directory);
}

bool CmStorage::IsFile(const NmFile::CmDirectory& directory)
{
    return directory.GetStatus() == NmFile::DirectoryStatusOther;
}

bool CmStorage::IsAbsolutePath(const NmFile::CmDirectory& directory)
{
    return directory.GetPath().rfind('/', 0) == 0;
}

bool CmStorage::CanCreateDirectory(const NmFile::CmDirectory& directory)
{
    try
    {
        directory.Make(true);
        directory.Remove(true, 0);
        return true;
    }
    catch (const NmFile::CmFileError&)
    {
        return false;
    }
}

void CmStorage::RemoveFolderWithRetry(const NmFile::CmDirectory& directory)
{
    CmDatabaseStorage::RemoveFolderWithRetry(directory);
}
} // namespace NmDatabase
