#include "Primitives/File/posix/FileHelpersOS.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/FileStream.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NmFile
{
namespace
{
NmError::CmSystemError SystemError(std::string location, const char* call)
{
    NmPlatform::SetLastErrorFromErrno();
    return NmError::CmSystemError(std::move(location), call);
}

int OpenFlags(uint32_t openMode, uint32_t access)
{
    int flags = access == ImFileStream::access_write        ? O_WRONLY
                : access == ImFileStream::access_read_write ? O_RDWR
                                                            : O_RDONLY;
    switch (openMode)
    {
    case ImFileStream::open_create_new: flags |= O_CREAT | O_EXCL; break;
    case ImFileStream::open_create_always: flags |= O_CREAT | O_TRUNC; break;
    case ImFileStream::open_always: flags |= O_CREAT; break;
    case ImFileStream::open_truncate_existing: flags |= O_TRUNC; break;
    default: break;
    }
    return flags;
}
} // namespace

int CmFileHelpersOS::Open(const std::string& path, uint32_t openMode, uint32_t access, uint64_t* size)
{
    if (access == ImFileStream::access_read &&
        (openMode == ImFileStream::open_create_new || openMode == ImFileStream::open_create_always ||
         openMode == ImFileStream::open_always || openMode == ImFileStream::open_truncate_existing))
        throw CmFileError(QM_LOCATION, "Failed to open file '" + path + "'. Refuse to create new file in read mode!",
                          FileErrorOpen);
    const int handle = NmPlatform::OpenFile(path, OpenFlags(openMode, access), 0666, size);
    if (handle < 0)
        throw CmFileError(QM_LOCATION, "Failed to open file '" + path + "'!", FileErrorOpen,
                          NmError::CmSystemError(QM_LOCATION, "CreateFile"));
    return handle;
}

void CmFileHelpersOS::Seek(int handle, const std::string& path, int64_t offset, uint32_t origin)
{
    const int whence = origin == ImSeekableStream::seek_current ? SEEK_CUR
                       : origin == ImSeekableStream::seek_end   ? SEEK_END
                                                                : SEEK_SET;
    if (::lseek(handle, static_cast<off_t>(offset), whence) < 0)
        throw CmFileError(QM_LOCATION, "Failed to seek file position in '" + path + "'!", FileErrorSeek,
                          SystemError(QM_LOCATION, "SetFilePointerEx"));
}

uint64_t CmFileHelpersOS::GetPosition(int handle, const std::string& path)
{
    const off_t position = ::lseek(handle, 0, SEEK_CUR);
    if (position < 0)
        throw CmFileError(QM_LOCATION, "Failed to get file pointer position of '" + path + "'!", FileErrorPosition,
                          SystemError(QM_LOCATION, "SetFilePointerEx"));
    return static_cast<uint64_t>(position);
}

uint64_t CmFileHelpersOS::GetSize(int handle, const std::string& path)
{
    struct stat info
    {
    };
    if (::fstat(handle, &info) != 0)
        throw CmFileError(QM_LOCATION, "Failed to get file length of '" + path + "'!", FileErrorFileSize,
                          SystemError(QM_LOCATION, "GetFileSizeEx"));
    return static_cast<uint64_t>(info.st_size);
}

void CmFileHelpersOS::SetSize(int handle, const std::string& path, uint64_t size)
{
    Seek(handle, path, static_cast<int64_t>(size), ImSeekableStream::seek_begin);
    if (!NmPlatform::SetFileSize(handle, path, size))
        throw CmFileError(QM_LOCATION, "Failed to set file length of '" + path + "'!", FileErrorSetLength,
                          NmError::CmSystemError(QM_LOCATION, "SetEndOfFile"));
}

bool CmFileHelpersOS::IsOffline(int handle, const std::string& path)
{
    struct stat info
    {
    };
    if (::fstat(handle, &info) != 0)
        throw CmFileError(QM_LOCATION, "Failed to get attributes of file '" + path + "'!", FileErrorAttributes,
                          SystemError(QM_LOCATION, "GetFileInformationByHandle"));
    // Linux files carry no offline mark; the file stand-in keeps one for the files that have it.
    return NmPlatform::CmFileFaults::IsOffline(path);
}

void CmFileHelpersOS::Flush(int handle, const std::string& path)
{
    if (!NmPlatform::SyncFile(handle, path))
        throw CmFileError(QM_LOCATION, "Failed to flush buffers to file '" + path + "'!", FileErrorFlush,
                          NmError::CmSystemError(QM_LOCATION, "FlushFileBuffers"));
}
} // namespace NmFile
