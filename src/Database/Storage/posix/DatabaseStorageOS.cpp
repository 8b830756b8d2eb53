#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/PathText.h"
#include "Primitives/File/posix/FileHandle.h"

#include "Platform/Clock/Clock.h"
#include "Platform/FileSystem/FileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

// The whole-file streams and the writability probe, over the file calls of the platform seam.
namespace NmDatabase
{
namespace
{
constexpr uint32_t StreamOpenRetries = 5;
constexpr uint32_t ProbeOpenRetries = 1;
constexpr uint32_t LargestTransfer = 1u << 30;

int OpenWithRetry(const std::string& path, int flags, uint32_t retries)
{
    int fd = NmPlatform::OpenFile(path, flags, 0666);
    for (uint32_t retry = 0; retry < retries && fd < 0; ++retry)
    {
        NmPlatform::CmClock::Sleep(CmDatabaseStorage::RetryPauseMilliseconds);
        fd = NmPlatform::OpenFile(path, flags, 0666);
    }
    return fd;
}

// The run-time library's text of the error number, cut to fit the 100-byte buffer.
std::string ErrorText(int error)
{
    char buffer[100] = {};
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return std::string(text).substr(0, sizeof buffer - 1);
}

NmFile::CmFileError SyncFailed(const std::string& path, const char* call)
{
    return NmFile::CmFileError(QM_LOCATION, "Error syncing '" + path + "'!", NmFile::FileErrorWrite,
                               NmError::CmSystemError(QM_LOCATION, call));
}
} // namespace

std::string CmDatabaseStorage::ReadFile(const NmFile::CmFile& file)
{
    const std::string path = file.GetPath();
    const std::string message = "Error reading file '" + path + "'!";
    NmFile::CmFileHandle handle(OpenWithRetry(path, O_RDONLY, StreamOpenRetries));
    if (!handle.IsValid())
        throw NmFile::CmFileError(QM_LOCATION, message, NmFile::FileErrorOpen,
                                  NmError::CmSystemError(QM_LOCATION, "open"));
    struct stat info
    {
    };
    if (::fstat(handle.Get(), &info) != 0)
    {
        NmPlatform::SetLastErrorFromErrno();
        throw NmFile::CmFileError(QM_LOCATION, message, NmFile::FileErrorRead,
                                  NmError::CmSystemError(QM_LOCATION, "fstat"));
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > MaximumReadFileSize)
        throw NmFile::CmFileError(QM_LOCATION,
                                  message + " It holds " + std::to_string(size) + " bytes, more than " +
                                      std::to_string(MaximumReadFileSize) + ".",
                                  NmFile::FileErrorRead);
    const auto readSome = [&](char* buffer, uint64_t wanted)
    {
        uint32_t done = 0;
        if (!NmPlatform::ReadFile(handle.Get(), path, buffer,
                                  static_cast<uint32_t>(std::min<uint64_t>(LargestTransfer, wanted)), done))
            throw NmFile::CmFileError(QM_LOCATION, message, NmFile::FileErrorRead,
                                      NmError::CmSystemError(QM_LOCATION, "read"));
        return done;
    };
    std::string content(static_cast<size_t>(size), '\0');
    uint64_t got = 0;
    for (;;)
    {
        if (got < content.size())
        {
            const uint32_t done = readSome(content.data() + got, content.size() - got);
            if (done == 0)
                break;
            got += done;
            continue;
        }
        // The file may have grown since it was measured: one more byte tells.
        char next = 0;
        if (readSome(&next, 1) == 0)
            break;
        if (content.size() >= MaximumReadFileSize)
            throw NmFile::CmFileError(QM_LOCATION, message + " It grew past the size limit.", NmFile::FileErrorRead);
        content.resize(static_cast<size_t>(std::min<uint64_t>(MaximumReadFileSize, content.size() + 65536)));
        content[static_cast<size_t>(got++)] = next;
    }
    content.resize(static_cast<size_t>(got));
    return content;
}

uint64_t CmDatabaseStorage::WriteFile(const NmFile::CmFile& file, const std::string& content)
{
    const std::string path = file.GetPath();
    NmFile::CmFileHandle handle(OpenWithRetry(path, O_WRONLY | O_CREAT | O_TRUNC, StreamOpenRetries));
    if (!handle.IsValid())
        throw NmFile::CmFileError(QM_LOCATION, "Error writing file '" + path + "'!", NmFile::FileErrorOpen,
                                  NmError::CmSystemError(QM_LOCATION, "open"));
    const std::string message = "Error writing file  '" + path + "'!";
    for (uint64_t put = 0; put < content.size();)
    {
        const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(LargestTransfer, content.size() - put));
        uint32_t done = 0;
        if (!NmPlatform::WriteFile(handle.Get(), path, content.data() + put, size, done))
            throw NmFile::CmFileError(QM_LOCATION, message, NmFile::FileErrorWrite,
                                      NmError::CmSystemError(QM_LOCATION, "write"));
        put += done;
    }
    if (!NmPlatform::SyncFile(handle.Get(), path))
        throw NmFile::CmFileError(QM_LOCATION, message, NmFile::FileErrorWrite,
                                  NmError::CmSystemError(QM_LOCATION, "fdatasync"));
    // A failure that only shows at the close is a failed write as well.
    if (::close(handle.Release()) != 0)
    {
        NmPlatform::SetLastErrorFromErrno();
        throw NmFile::CmFileError(QM_LOCATION, message, NmFile::FileErrorWrite,
                                  NmError::CmSystemError(QM_LOCATION, "close"));
    }
    return content.size();
}

void CmDatabaseStorage::ReplaceFileContent(const NmFile::CmFile& file, const std::string& content)
{
    const NmFile::CmFile temporary(file.GetDirectoryPath(), std::string(".").append(file.GetName()).append(".tmp"));
    try
    {
        WriteFile(temporary, content);
        if (!NmPlatform::ReplaceFile(temporary.GetPath(), file.GetPath()))
            throw NmFile::CmFileError(QM_LOCATION,
                                      "Error moving file '" + temporary.GetPath() + "' to '" + file.GetPath() + "'!",
                                      NmFile::FileErrorMoveFile, NmError::CmSystemError(QM_LOCATION, "rename"));
    }
    catch (const NmError::CmError&)
    {
        NmPlatform::DeleteFile(temporary.GetPath());
        throw;
    }
    // The new name survives a power loss only once the directory is synced.
    if (!NmPlatform::SyncDirectory(file.GetDirectoryPath()))
        throw NmFile::CmFileError(QM_LOCATION, "Error syncing directory '" + file.GetDirectoryPath() + "'!",
                                  NmFile::FileErrorFlush, NmError::CmSystemError(QM_LOCATION, "fsync"));
}

void CmDatabaseStorage::SyncFile(const NmFile::CmFile& file)
{
    const std::string path = file.GetPath();
    NmFile::CmFileHandle handle(NmPlatform::OpenFile(path, O_RDONLY, 0));
    if (!handle.IsValid())
        throw SyncFailed(path, "open");
    if (!NmPlatform::SyncFile(handle.Get(), path))
        throw SyncFailed(path, "fdatasync");
}

void CmDatabaseStorage::SyncTableDirectory(const NmFile::CmDirectory& directory)
{
    std::vector<std::string> files;
    std::vector<std::string> directories{directory.GetPath()};
    NmFile::CmDirectory::Enumerate(
        directory.GetPath(), true,
        [&](const std::string& parent, const std::string& name, uint64_t, bool isDirectory)
        {
            (isDirectory ? directories : files).push_back(NmFile::NmPathText::Join(parent, name));
            return true;
        });
    for (const std::string& path : files)
        SyncFile(NmFile::CmFile(path));
    for (const std::string& path : directories)
        if (!NmPlatform::SyncDirectory(path))
            throw SyncFailed(path, "fsync");
}

void CanOpenForWrite(const NmFile::CmFile& file, bool createAndDelete)
{
    try
    {
        const std::string path = file.GetPath();
        // Made exclusively, so a file another writer created meanwhile is probed and kept.
        bool created = false;
        NmFile::CmFileHandle handle;
        for (uint32_t attempt = 0; attempt <= ProbeOpenRetries && !handle.IsValid(); ++attempt)
        {
            if (attempt > 0)
                NmPlatform::CmClock::Sleep(CmDatabaseStorage::RetryPauseMilliseconds);
            errno = 0;
            if (createAndDelete)
            {
                handle.Reset(NmPlatform::OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, 0666));
                created = handle.IsValid();
                if (!handle.IsValid() && errno == EEXIST)
                    handle.Reset(NmPlatform::OpenFile(path, O_WRONLY, 0));
            }
            else
                handle.Reset(NmPlatform::OpenFile(path, O_RDWR, 0));
        }
        if (!handle.IsValid())
            throw NmError::CmError(QM_LOCATION, "While checking " + path +
                                                    " for writability:" + ErrorText(errno != 0 ? errno : EACCES));
        handle.Reset();
        if (created && !NmPlatform::DeleteFile(path))
            throw NmError::CmSystemError(QM_LOCATION, "Error deleting file '" + path + "'!");
    }
    catch (const std::exception& error)
    {
        throw NmError::CmError(QM_LOCATION, error.what());
    }
}
} // namespace NmDatabase
