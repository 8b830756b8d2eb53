#include "Database/Banks/RootStorage.h"

#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/Banks/StorageConfigurationSerializer.h"
#include "Database/Storage/DatabaseStorage.h"

namespace NmDatabase
{
RootStorage::RootStorage(bool usesDisplayName, bool writable, ILogger* logger)
    : m_usesDisplayName(usesDisplayName)
    , m_writable(writable)
    , m_logger(logger)
{
}

bool RootStorage::CreateDirectoryIfMissing(const NmFile::CmDirectory& directory, bool recursive)
{
    return CmDatabaseStorage::CreateDirectoryIfMissing(directory, recursive);
}

void RootStorage::CreateDirectory(const NmFile::CmDirectory& directory, bool recursive)
{
    CmDatabaseStorage::CreateDirectory(directory, recursive);
}

void RootStorage::RemoveDirectory(const NmFile::CmDirectory& directory, bool recursive)
{
    directory.Remove(recursive, 0);
}

void RootStorage::TouchFile(const NmFile::CmDirectory& directory, const std::string& name)
{
    CmDatabaseStorage::TouchFile(directory, name);
}

bool RootStorage::RemoveFileIfExists(const NmFile::CmDirectory& directory, const std::string& name)
{
    return CmDatabaseStorage::RemoveFileIfExists(directory, name);
}

bool RootStorage::FileExists(const NmFile::CmDirectory& directory, const std::string& name)
{
    return CmDatabaseStorage::FileExists(directory, name);
}

bool RootStorage::DirectoryExists(const NmFile::CmDirectory& directory)
{
    return CmDatabaseStorage::DirectoryExists(directory);
}

bool RootStorage::DirectoriesOverlap(const NmFile::CmDirectory& a, const NmFile::CmDirectory& b)
{
    return CmDatabaseStorage::IsSubdirectoryOf(a, b) || CmDatabaseStorage::IsSubdirectoryOf(b, a);
}

void RootStorage::IndexDirectory(const std::string& path, std::map<std::string, uint64_t>& files,
                                 std::set<std::string>& folders)
{
    NmFile::CmDirectory::IndexDirectory(path, files, folders);
}

bool RootStorage::HasFolders(const NmFile::CmDirectory& directory)
{
    bool found = false;
    NmFile::CmDirectory::Enumerate(directory.GetPath(), false,
                                   [&](const std::string&, const std::string&, uint64_t, bool isDirectory)
                                   {
                                       found = isDirectory;
                                       return !found;
                                   });
    return found;
}

uint64_t RootStorage::GetFileSize(const NmFile::CmFile& file)
{
    return file.GetSize();
}

void RootStorage::ReplaceFile(const NmFile::CmDirectory& directory, const std::string& source,
                              const std::string& target)
{
    const std::string targetPath = NmFile::CmFile(directory.GetPath(), target).GetPath();
    if (NmFile::CmDirectory::GetStatusOfPath(targetPath) == NmFile::DirectoryStatusDirectory)
        CmDatabaseStorage::RemoveFolderWithRetry(NmFile::CmDirectory(targetPath));
    else
        CmDatabaseStorage::RemoveFileIfExistsWithRetry(directory.GetPath(), target);
    CmDatabaseStorage::RunWithRetry([&] { CmDatabaseStorage::RenameFile(directory.GetPath(), source, target); },
                                    nullptr);
}

void RootStorage::RemoveFolderWithRetry(const NmFile::CmDirectory& directory)
{
    CmDatabaseStorage::RemoveFolderWithRetry(directory);
}

uint32_t RootStorage::RemoveFolderIfExistsWithRetry(const std::string& path)
{
    const uint32_t status = NmFile::CmDirectory::GetStatusOfPath(path);
    if (status == NmFile::DirectoryStatusDirectory)
        CmDatabaseStorage::RemoveFolderWithRetry(NmFile::CmDirectory(path));
    return status;
}

bool RootStorage::RecoverFromTemporaryFile(const std::string& directoryPath, const std::string& mainName,
                                           const std::string& temporaryName)
{
    return CmDatabaseStorage::RecoverFromTemporaryFile(directoryPath, mainName, temporaryName);
}

void RootStorage::WriteStorageConfiguration(const NmFile::CmDirectory& directory, const std::string& displayName,
                                            IFileSpace& space, const SmStorageBankConfiguration& configuration)
{
    if (!m_writable)
        return;
    const std::string text = XML::StorageConfigurationSerializer::GetStorageConfigurationXml(configuration);
    CmDatabaseStorage::RunWithRetry(
        [&] {
            BankConfigurationHelper::WriteConfigurationWithTempWrite(m_usesDisplayName, directory, displayName, space,
                                                                     text);
        },
        m_logger);
}
} // namespace NmDatabase
