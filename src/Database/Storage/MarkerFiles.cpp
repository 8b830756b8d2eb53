#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include "Platform/FileSystem/FileCalls.h"

namespace NmDatabase
{
void CmDatabaseStorage::SyncDirectoryNames(const NmFile::CmDirectory& directory)
{
    if (!NmPlatform::SyncDirectory(directory.GetPath()))
        throw NmError::CmSystemError(QM_LOCATION, "Error syncing directory '" + directory.GetPath() + "'!");
}

bool CmDatabaseStorage::IsDirectoryAccessible(const NmFile::CmDirectory& directory)
{
    try
    {
        TouchFile(directory, BankProbeFileName);
        NmFile::CmFile(directory.GetPath(), BankProbeFileName).Delete(0);
        return true;
    }
    catch (const NmError::CmError&)
    {
        // A directory that can be read but not written still serves a read-only bank.
    }
    try
    {
        std::list<NmFile::CmFile> files;
        std::list<NmFile::CmDirectory> directories;
        directory.List(files, directories);
        return true;
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
}

void CmDatabaseStorage::MarkTableTemporary(const NmFile::CmDirectory& directory)
{
    TouchFile(directory, TemporaryMarkerFileName);
    SyncDirectoryNames(directory);
    // A table directory made afresh for a rewrite must itself outlive a power loss, or the old
    // table's removal is undone and it loads without its marker.
    const std::string parent = directory.GetParentPath();
    if (!parent.empty())
        SyncDirectoryNames(NmFile::CmDirectory(parent));
}

void CmDatabaseStorage::MarkTableTemporaryWithRetry(const NmFile::CmDirectory& directory)
{
    RunWithRetry([&] { MarkTableTemporary(directory); }, nullptr);
}

void CmDatabaseStorage::UnmarkTableTemporary(const NmFile::CmDirectory& directory)
{
    if (RemoveFileIfExists(directory, TemporaryMarkerFileName))
        SyncDirectoryNames(directory);
}

void CmDatabaseStorage::UnmarkTableTemporaryWithRetry(const NmFile::CmDirectory& directory)
{
    RunWithRetry([&] { UnmarkTableTemporary(directory); }, nullptr);
}

bool CmDatabaseStorage::HasRepairFile(const NmFile::CmDirectory& directory)
{
    return FileExists(directory, RepairMarkerFileName);
}

std::string CmDatabaseStorage::ReadRepairFile(const NmFile::CmDirectory& directory)
{
    return ReadFile(NmFile::CmFile(directory.GetPath(), RepairMarkerFileName));
}

uint64_t CmDatabaseStorage::WriteRepairFile(const NmFile::CmDirectory& directory, const std::string& text)
{
    const uint64_t written = WriteFile(NmFile::CmFile(directory.GetPath(), RepairMarkerFileName), text);
    SyncDirectoryNames(directory);
    return written;
}

uint64_t CmDatabaseStorage::TakeRepairFile(const NmFile::CmDirectory& directory)
{
    const NmFile::CmFile file(directory.GetPath(), RepairMarkerFileName);
    const uint64_t size = file.GetSize();
    file.Delete(0);
    return size;
}
} // namespace NmDatabase
