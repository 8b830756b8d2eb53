#include "Primitives/File/File.h"

#include "Primitives/Common/SystemError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/Directory.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/posix/FileHandle.h"
#include "Primitives/File/posix/FileTime.h"

#include "Platform/Clock/Clock.h"
#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace NmFile
{
namespace
{
std::string NotRegular(const std::string& path)
{
    return "'" + path + "' is not a regular file!";
}

[[noreturn]] void ThrowSystemError(std::string location, std::string message)
{
    NmPlatform::SetLastErrorFromErrno();
    throw NmError::CmSystemError(std::move(location), std::move(message));
}

bool IsLink(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// One pass of the overwrite cycle fills the buffer with its pattern: zeros, ones, a random block,
// a new random block, 00 FF alternating, FF 00 alternating, a new random block.
void FillPattern(std::vector<unsigned char>& buffer, size_t used, int pass)
{
    // Each thread has its own generator; the bytes are 0 to 254, as the cycle has always written.
    thread_local std::minstd_rand generator;
    unsigned char block[16];
    switch (pass % 7)
    {
    case 0: std::fill_n(buffer.begin(), used, 0x00); return;
    case 1: std::fill_n(buffer.begin(), used, 0xFF); return;
    case 4:
    case 5:
        block[0] = pass % 7 == 4 ? 0x00 : 0xFF;
        block[1] = static_cast<unsigned char>(~block[0]);
        for (size_t i = 2; i < sizeof block; ++i)
            block[i] = block[i % 2];
        break;
    default:
        for (unsigned char& b : block)
            b = static_cast<unsigned char>(generator() % 255);
        break;
    }
    for (size_t i = 0; i < used; ++i)
        buffer[i] = block[i % sizeof block];
}
} // namespace

uint32_t CmFile::GetStatus() const
{
    return GetStatusOfPath(m_path);
}

uint32_t CmFile::GetStatusOfPath(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? FileStatusDirectory : FileStatusFile;
    return ::lstat(path.c_str(), &info) == 0 ? FileStatusFile : FileStatusNone;
}

uint64_t CmFile::GetSize() const
{
    return GetSizeOfFile(m_path);
}

uint64_t CmFile::GetSizeOfFile(const std::string& path)
{
    try
    {
        if (GetStatusOfPath(path) == FileStatusDirectory)
            throw CmFileError(QM_LOCATION, "File is not a regular file!", FileErrorWrongKind);
        CmFileHandle file(NmPlatform::OpenFile(path, O_RDONLY, 0));
        if (!file.IsValid())
            throw NmError::CmSystemError(QM_LOCATION, "CreateFile failed to open file!");
        struct stat info
        {
        };
        if (::fstat(file.Get(), &info) != 0)
            ThrowSystemError(QM_LOCATION, "GetFileSizeEx failed!");
        return static_cast<uint64_t>(info.st_size);
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Failed to get file size of '" + path + "'!", FileErrorFileSize, error);
    }
}

NmTimeStamp::CmTimeStamp CmFile::GetTimeStamp() const
{
    try
    {
        if (GetStatus() == FileStatusDirectory)
            throw CmFileError(QM_LOCATION, NotRegular(m_path), FileErrorWrongKind);
        CmFileHandle file(NmPlatform::OpenFile(m_path, O_RDONLY, 0));
        if (!file.IsValid())
            throw NmError::CmSystemError(QM_LOCATION, "");
        struct stat info
        {
        };
        if (::fstat(file.Get(), &info) != 0)
            ThrowSystemError(QM_LOCATION, "");
        // The file system keeps UTC; no detour through local time, which would put a file written
        // in the repeated hour of a daylight change an hour off.
        NmTimeStamp::CmTimeStamp stamp;
        if (!TimeStampFromFileTime(info.st_mtim, stamp))
        {
            NmPlatform::SetLastError(NmPlatform::ErrorInvalidParameter);
            throw NmError::CmSystemError(QM_LOCATION, "");
        }
        return stamp;
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error getting time stamp of file '" + m_path + "'!", FileErrorTimeStamp, error);
    }
}

void CmFile::Touch() const
{
    try
    {
        // Millisecond resolution, as the time stamps read back from the file.
        const int64_t wall = NmPlatform::CmClock::RealTimeNanoseconds();
        timespec now{static_cast<time_t>(wall / 1'000'000'000), static_cast<long>(wall % 1'000'000'000)};
        now.tv_nsec -= now.tv_nsec % 1000000;
        if (GetStatus() == FileStatusDirectory)
            throw CmFileError(QM_LOCATION, NotRegular(m_path), FileErrorWrongKind);
        CmFileHandle file(NmPlatform::OpenFile(m_path, O_WRONLY | O_CREAT, 0666));
        if (!file.IsValid())
            throw NmError::CmSystemError(QM_LOCATION, "");
        const timespec times[2] = {now, now};
        if (!NmPlatform::SetFileTimes(file.Get(), times))
            throw NmError::CmSystemError(QM_LOCATION, "");
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error touching file '" + m_path + "'!", FileErrorTouch, error);
    }
}

void CmFile::Truncate(uint64_t newSize, int32_t overwritePasses) const
{
    try
    {
        std::string directory = GetDirectoryPath();
        if (directory.empty())
            directory.assign(1, '.');
        uint64_t currentSize = 0;
        try
        {
            currentSize = GetSize();
        }
        catch (const CmFileError&)
        {
        }
        if (newSize > currentSize)
        {
            const uint64_t available = CmDirectory::GetAvailableSpace(directory);
            if (available <= newSize - currentSize)
                throw CmFileError(QM_LOCATION, "File too big '" + m_path + "'!", FileErrorTruncate);
        }
        if (overwritePasses != 0 && newSize < currentSize)
            Overwrite(newSize, overwritePasses);
        CmFileHandle file(NmPlatform::OpenFile(m_path, O_RDWR, 0600));
        if (!file.IsValid())
            throw CmFileError(QM_LOCATION, "Error opening file for write!", FileErrorOpen);
        // Reserving the growth makes a full volume show now rather than at some later write.
        if (newSize > currentSize && !NmPlatform::AllocateFile(file.Get(), m_path, newSize))
        {
            file.Reset();
            throw NmError::CmSystemError(QM_LOCATION, "Error reserving file space!");
        }
        const bool resized = NmPlatform::SetFileSize(file.Get(), m_path, newSize);
        file.Reset();
        if (!resized)
            throw NmError::CmError(QM_LOCATION, "Error resizing file!");
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error truncating file '" + m_path + "'!", FileErrorTruncate, error);
    }
}

void CmFile::Overwrite(uint64_t offset, int32_t passes) const
{
    try
    {
        constexpr size_t bufferSize = 0x100000;
        std::vector<unsigned char> buffer(bufferSize);
        CmFileHandle file(NmPlatform::OpenFile(m_path, O_WRONLY | O_DSYNC, 0));
        if (!file.IsValid())
            throw NmError::CmSystemError(QM_LOCATION, "");
        struct stat info
        {
        };
        if (::fstat(file.Get(), &info) != 0)
            ThrowSystemError(QM_LOCATION, "");
        const uint64_t size = static_cast<uint64_t>(info.st_size);
        const uint64_t region = offset < size ? size - offset : 0;
        if (region == 0)
            return;
        const size_t used = static_cast<size_t>(std::min<uint64_t>(region, bufferSize));
        for (int32_t pass = 0; pass < passes; ++pass)
        {
            FillPattern(buffer, used, pass);
            if (::lseek(file.Get(), static_cast<off_t>(offset), SEEK_SET) < 0)
                ThrowSystemError(QM_LOCATION, "");
            for (uint64_t written = 0; written < region;)
            {
                const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(region - written, bufferSize));
                uint32_t done = 0;
                if (!NmPlatform::WriteFile(file.Get(), m_path, buffer.data(), piece, done) || done != piece)
                    throw NmError::CmSystemError(QM_LOCATION, "");
                written += piece;
            }
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error overwriting file '" + m_path + "'!", FileErrorOverwrite, error);
    }
}

void CmFile::Delete(int32_t overwritePasses) const
{
    try
    {
        // A link goes as a leaf: deleting it never touches what it points to.
        const bool link = IsLink(m_path);
        if (!link && GetStatus() == FileStatusDirectory)
            throw CmFileError(QM_LOCATION, NotRegular(m_path), FileErrorWrongKind);
        if (overwritePasses != 0 && !link)
            Overwrite(0, overwritePasses);
        if (!NmPlatform::DeleteFile(m_path))
            throw NmError::CmSystemError(QM_LOCATION, "");
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error deleting file '" + m_path + "'!", FileErrorDelete, error);
    }
}

void CmFile::Move(const CmFile& target) const
{
    try
    {
        if (GetStatus() == FileStatusDirectory)
            throw CmFileError(QM_LOCATION, NotRegular(m_path), FileErrorWrongKind);
        if (!NmPlatform::MoveFile(m_path, target.m_path))
            throw NmError::CmSystemError(QM_LOCATION, "");
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error moving file '" + m_path + "' to file '" + target.m_path + "'!",
                          FileErrorMoveFile, error);
    }
}
} // namespace NmFile
