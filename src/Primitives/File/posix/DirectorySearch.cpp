#include "Primitives/File/posix/DirectorySearch.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace NmFile
{
CmDirectorySearch::CmDirectorySearch(const std::string& path)
    : m_directory(NmPlatform::OpenDirectory(path))
{
    if (m_directory == nullptr)
        throw NmError::CmSystemError(QM_LOCATION, "Error opening directory!");
}

CmDirectorySearch::~CmDirectorySearch()
{
    if (m_directory != nullptr)
        ::closedir(m_directory);
}

bool CmDirectorySearch::Next(SmDirectoryEntry& entry)
{
    for (;;)
    {
        errno = 0;
        const dirent* found = ::readdir(m_directory);
        if (found == nullptr)
        {
            if (errno == 0)
                return false;
            NmPlatform::SetLastErrorFromErrno();
            throw NmError::CmSystemError(QM_LOCATION, "Error reading directory entries!");
        }
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        struct stat info
        {
        };
        if (::fstatat(::dirfd(m_directory), found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // Removed since the directory was read: as if the search had not seen it.
            if (errno == ENOENT)
                continue;
            NmPlatform::SetLastErrorFromErrno();
            throw NmError::CmSystemError(QM_LOCATION, "Error reading directory entries!");
        }
        entry.m_name = found->d_name;
        entry.m_isDirectory = S_ISDIR(info.st_mode);
        entry.m_isHidden = found->d_name[0] == '.';
        entry.m_size = entry.m_isDirectory ? 0 : static_cast<uint64_t>(info.st_size);
        entry.m_lastWrite = info.st_mtim;
        return true;
    }
}

void CmDirectorySearch::Close()
{
    DIR* directory = m_directory;
    if (directory == nullptr)
        return;
    m_directory = nullptr;
    if (::closedir(directory) != 0)
    {
        NmPlatform::SetLastErrorFromErrno();
        throw NmError::CmSystemError(QM_LOCATION, "Error closing directory!");
    }
}
} // namespace NmFile
