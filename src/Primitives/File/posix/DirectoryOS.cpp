#include "Primitives/File/Directory.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/PathText.h"
#include "Primitives/File/posix/DirectorySearch.h"
#include "Primitives/File/posix/FileHandle.h"
#include "Primitives/File/posix/FileTime.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"
#include "Platform/Shell/ShellFileOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace NmFile
{
namespace
{
// Runs one directory search, handing every entry to `take`; the search is closed on every exit.
template <class Take> void Search(const std::string& path, Take take)
{
    CmDirectorySearch search(path);
    SmDirectoryEntry entry;
    while (search.Next(entry))
        take(entry);
    search.Close();
}

bool IsLink(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string ListError(const std::string& path)
{
    return "Error listing directory '" + path + "'!";
}

std::string RemoveError(const std::string& path)
{
    return "Error removing directory '" + path + "'!";
}
} // namespace

uint32_t CmDirectory::GetStatus() const
{
    return GetStatusOfPath(m_path);
}

uint32_t CmDirectory::GetStatusOfPath(const std::string& path)
{
    switch (CmFile::GetStatusOfPath(path))
    {
    case FileStatusDirectory: return DirectoryStatusDirectory;
    case FileStatusFile: return DirectoryStatusOther;
    default: return DirectoryStatusNone;
    }
}

uint64_t CmDirectory::GetSize() const
{
    try
    {
        uint64_t size = 0;
        std::list<CmDirectory> subdirectories;
        Search(m_path,
               [&](const SmDirectoryEntry& entry)
               {
                   if (entry.m_isDirectory)
                       subdirectories.emplace_back(m_path, entry.m_name);
                   else
                       size += entry.m_size;
               });
        for (const CmDirectory& subdirectory : subdirectories)
            size += subdirectory.GetSize();
        return size;
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error getting size of directory '" + m_path + "'!", FileErrorDirectorySize,
                          error);
    }
}

uint64_t CmDirectory::GetDirectorySize(const std::string& path)
{
    return CmDirectory(path).GetSize();
}

void CmDirectory::List(std::list<SmFileListEntry>& files, std::list<CmDirectory>& directories) const
{
    files.clear();
    directories.clear();
    try
    {
        Search(m_path,
               [&](const SmDirectoryEntry& entry)
               {
                   if (entry.m_isDirectory)
                   {
                       directories.emplace_back(m_path, entry.m_name);
                       return;
                   }
                   SmFileListEntry& file = files.emplace_back();
                   file.m_file = CmFile(m_path, entry.m_name);
                   file.m_size = entry.m_size;
                   TimeStampFromFileTime(entry.m_lastWrite, file.m_lastWriteTime);
               });
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, ListError(m_path), FileErrorListDirectory, error);
    }
}

void CmDirectory::List(std::list<CmFile>& files, std::list<CmDirectory>& directories) const
{
    files.clear();
    directories.clear();
    try
    {
        Search(m_path,
               [&](const SmDirectoryEntry& entry)
               {
                   if (entry.m_isDirectory)
                       directories.emplace_back(m_path, entry.m_name);
                   else
                       files.emplace_back(m_path, entry.m_name);
               });
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, ListError(m_path), FileErrorListDirectory, error);
    }
}

void CmDirectory::ListDirectory(const std::string& path, std::list<CmFile>& files, std::list<CmDirectory>& directories)
{
    CmDirectory(path).List(files, directories);
}

std::list<CmDirectory> CmDirectory::ListDirectories(bool includeHidden) const
{
    std::list<CmDirectory> directories;
    try
    {
        Search(m_path,
               [&](const SmDirectoryEntry& entry)
               {
                   if (entry.m_isDirectory && (includeHidden || !entry.m_isHidden))
                       directories.emplace_back(m_path, entry.m_name);
               });
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, ListError(m_path), FileErrorListDirectory, error);
    }
    return directories;
}

void CmDirectory::ListFilter(std::list<CmFile>& files, std::list<CmDirectory>& directories,
                             const ListFilterFunction& filter) const
{
    files.clear();
    directories.clear();
    try
    {
        Search(m_path,
               [&](const SmDirectoryEntry& entry)
               {
                   if (!filter(entry.m_name, entry.m_isDirectory))
                       return;
                   if (entry.m_isDirectory)
                       directories.emplace_back(m_path, entry.m_name);
                   else
                       files.emplace_back(m_path, entry.m_name);
               });
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, ListError(m_path), FileErrorListDirectory, error);
    }
}

void CmDirectory::ListFilter(const std::string& path, std::list<CmFile>& files, std::list<CmDirectory>& directories,
                             const ListFilterFunction& filter)
{
    CmDirectory(path).ListFilter(files, directories, filter);
}

void CmDirectory::Index(std::map<std::string, uint64_t>& files, std::set<std::string>& directories) const
{
    files.clear();
    directories.clear();
    try
    {
        Search(m_path,
               [&](const SmDirectoryEntry& entry)
               {
                   if (entry.m_isDirectory)
                       directories.insert(entry.m_name);
                   else
                       files[entry.m_name] = entry.m_size;
               });
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error indexing directory '" + m_path + "'!", FileErrorIndexDirectory, error);
    }
}

void CmDirectory::IndexDirectory(const std::string& path, std::map<std::string, uint64_t>& files,
                                 std::set<std::string>& directories)
{
    CmDirectory(path).Index(files, directories);
}

void CmDirectory::ListFilesRecursive(const CmDirectory& directory, std::list<CmFile>& files, bool clearFirst) const
{
    if (clearFirst)
        files.clear();
    std::list<CmFile> found;
    std::list<CmDirectory> subdirectories;
    directory.List(found, subdirectories);
    for (const CmFile& file : found)
        files.emplace_back(file.GetName());
    // Each level's files come before its subdirectories'; the relative base grows per level.
    std::function<void(const CmDirectory&, const CmDirectory&)> descend =
        [&](const CmDirectory& level, const CmDirectory& base)
    {
        std::list<CmFile> levelFiles;
        std::list<CmDirectory> levelDirectories;
        level.List(levelFiles, levelDirectories);
        for (const CmFile& file : levelFiles)
            files.push_back(base + CmFile(file.GetName()));
        for (const CmDirectory& next : levelDirectories)
            descend(next, base + CmDirectory(next.GetName()));
    };
    for (const CmDirectory& subdirectory : subdirectories)
        descend(subdirectory, CmDirectory(subdirectory.GetName()));
}

bool CmDirectory::Enumerate(const std::string& path, bool recursive, CmFileHelpersOS::EntryFunction callback)
{
    return CmFileHelpersOS::Enumerate(path, recursive, callback);
}

int32_t MakeSingleDirectory(const std::string& path)
{
    if (!NmPlatform::CreateDirectory(path))
        throw CmFileError(QM_LOCATION, "Error making new directory '" + path + "'!", FileErrorMakeDirectory,
                          NmError::CmSystemError(QM_LOCATION, ""));
    return 0;
}

namespace
{
void CreateParents(const CmDirectory& directory, const CmDirectory& root)
{
    const CmDirectory parent(directory.GetParentPath());
    if (parent.GetPath().empty() || NmCommon::CompareUtf8NoCase(parent.GetPath(), root.GetPath()) == 0)
        return;
    if (parent.GetStatus() != DirectoryStatusDirectory)
    {
        CreateParents(parent, root);
        MakeSingleDirectory(parent.GetPath());
    }
}
} // namespace

void CmDirectory::Make(bool recursive) const
{
    if (recursive)
        CreateParents(*this, CmDirectory(GetRoot()));
    MakeSingleDirectory(m_path);
}

void CmDirectory::MakeDirectory(const std::string& path, bool recursive)
{
    CmDirectory(path).Make(recursive);
}

void CmDirectory::Remove(bool recursive, int32_t overwritePasses) const
{
    try
    {
        // A link in the directory's place goes alone: what it points to is not part of the tree.
        if (IsLink(m_path))
        {
            if (!NmPlatform::DeleteFile(m_path))
                throw NmError::CmSystemError(QM_LOCATION, "");
            return;
        }
        if (recursive)
        {
            std::list<CmFile> files;
            std::list<CmDirectory> subdirectories;
            List(files, subdirectories);
            for (const CmFile& file : files)
                file.Delete(overwritePasses);
            for (const CmDirectory& subdirectory : subdirectories)
                subdirectory.Remove(true, overwritePasses);
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, RemoveError(m_path), FileErrorRemoveDirectory, error);
    }
    if (NmPlatform::RemoveDirectory(m_path))
        return;
    const NmError::CmSystemError failure(QM_LOCATION, "");
    // Something appeared in the directory while it was emptied: one more attempt takes the rest.
    if (recursive && static_cast<uint32_t>(failure.GetErrorCode()) == NmPlatform::ErrorDirNotEmpty)
    {
        bool aborted = false;
        const int result = NmPlatform::ShellFileOperation(NmPlatform::EmShellOperation::Delete, m_path, "", aborted);
        if (result == 0 && !aborted)
            return;
        throw CmFileError(
            QM_LOCATION,
            "Error removing directory '" + m_path +
                "'. Retried the remove using the SHFileOperationW function but it failed with error code " +
                std::to_string(result) + "!",
            FileErrorRemoveDirectory, failure);
    }
    throw CmFileError(QM_LOCATION, RemoveError(m_path), FileErrorRemoveDirectory, failure);
}

int32_t CmDirectory::RemoveTree(const std::string& path)
{
    CmFileHelpersOS::DeleteDirectory(path);
    return 0;
}

void CmDirectory::Move(const CmDirectory& target) const
{
    Move(m_path, target.m_path);
}

void CmDirectory::Move(const std::string& fromPath, const std::string& toPath)
{
    try
    {
        if (GetStatusOfPath(fromPath) == DirectoryStatusOther)
            throw CmFileError(QM_LOCATION, "'" + fromPath + "' is not a directory!", FileErrorWrongKind);
        if (NmPlatform::MoveFile(fromPath, toPath))
            return;
        const NmError::CmSystemError failure(QM_LOCATION, "");
        if (static_cast<uint32_t>(failure.GetErrorCode()) != NmPlatform::ErrorAccessDenied)
            throw failure;
        bool aborted = false;
        const int result =
            NmPlatform::ShellFileOperation(NmPlatform::EmShellOperation::Move, fromPath, toPath, aborted);
        if (result != 0 || aborted)
            throw NmError::CmError(
                QM_LOCATION,
                "Retried the move using the SHFileOperationW function but it failed with error code " +
                    std::to_string(result) + "!",
                failure);
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error moving directory '" + fromPath + "' to '" + toPath + "'!",
                          FileErrorMoveDirectory, error);
    }
}

bool CmDirectory::Copy(const std::string& source, const std::string& destination,
                       CmFileHelpersOS::CopyFunction callback)
{
    return CmFileHelpersOS::CopyDirectory(source, destination, std::move(callback));
}

int64_t CmDirectory::SetDisplayName(const std::string& name) const
{
    const std::string iniPath = NmPathText::Join(m_path, DisplayNameFileName);
    try
    {
        int64_t grown = 0;
        if (!name.empty())
        {
            CmFileHandle file(NmPlatform::OpenFile(iniPath, O_WRONLY | O_CREAT, 0666));
            if (!file.IsValid())
                throw NmError::CmSystemError(QM_LOCATION, "Error creating file '" + iniPath + "'!");
            struct stat info
            {
            };
            if (::fstat(file.Get(), &info) != 0)
            {
                NmPlatform::SetLastErrorFromErrno();
                throw NmError::CmSystemError(QM_LOCATION, "Error creating file '" + iniPath + "'!");
            }
            grown = -static_cast<int64_t>(info.st_size);
            if (::lseek(file.Get(), 0, SEEK_SET) < 0)
            {
                NmPlatform::SetLastErrorFromErrno();
                throw NmError::CmSystemError(QM_LOCATION, "Error setting file pointer in file '" + iniPath + "'!");
            }
            if (!NmPlatform::SetFileSize(file.Get(), iniPath, 0))
            {
                throw NmError::CmSystemError(QM_LOCATION, "Error setting end of file for file '" + iniPath + "'!");
            }
            // The shell reads the file as UTF-16 little-endian, announced by its order mark.
            const std::string text = NmCommon::ToUtf16Bytes("[.ShellClassInfo]\r\nConfirmFileOp=0\r\n"
                                                            "LocalizedResourceName=" +
                                                            name + "\r\n");
            const unsigned char orderMark[2] = {0xFF, 0xFE};
            uint32_t done = 0;
            if (!NmPlatform::WriteFile(file.Get(), iniPath, orderMark, 2, done) || done != 2)
                throw NmError::CmSystemError(QM_LOCATION, "Error writing to file '" + iniPath + "'!");
            if (!NmPlatform::WriteFile(file.Get(), iniPath, text.data(), static_cast<uint32_t>(text.size()), done) ||
                done != text.size())
                throw NmError::CmSystemError(QM_LOCATION, "Error writing to file '" + iniPath + "'!");
            grown += 2 + static_cast<int64_t>(text.size());
        }
        else
        {
            const CmFile ini(m_path, DisplayNameFileName);
            if (ini.GetStatus() != FileStatusFile)
                return 0;
            grown = -static_cast<int64_t>(ini.GetSize());
            ini.Delete(0);
        }
        // The folder must still be there; it has no system attribute to set or clear here.
        struct stat folder
        {
        };
        if (::stat(m_path.c_str(), &folder) != 0)
        {
            NmPlatform::SetLastErrorFromErrno();
            throw NmError::CmSystemError(QM_LOCATION, "Error getting file attributes of folder '" + m_path + "'!");
        }
        return grown;
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error setting display name of folder '" + m_path + "'!", FileErrorDisplayName,
                          error);
    }
}

void CmDirectory::TouchFile(const std::string& name) const
{
    CmFile(m_path, name).Touch();
}

void CmDirectory::InitFromConstant(uint32_t constant)
{
    if (constant != DirectoryConstantTemporary)
        return;
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error || temporary.empty())
        throw CmFileError(QM_LOCATION, "Unable to make temporary directory!", FileErrorTemporaryDirectory);
    InitFromPath(temporary.string());
}
} // namespace NmFile
