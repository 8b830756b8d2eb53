#include "Platform/FileSystem/FileCalls.h"

#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace NmPlatform
{
namespace
{
bool Injected(EmFileCall call, const std::string& path)
{
    const uint32_t code = CmFileFaults::Take(call, path);
    if (code == 0)
        return false;
    SetLastError(code);
    return true;
}

bool FailFromErrno()
{
    SetLastErrorFromErrno();
    return false;
}

bool FailFromErrno(int error)
{
    SetLastErrorFromErrno(error);
    return false;
}

bool CopyRegularFile(const std::string& from, const std::string& to)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (source < 0)
        return FailFromErrno();
    struct stat info
    {
    };
    if (::fstat(source, &info) != 0)
    {
        const int error = errno;
        ::close(source);
        return FailFromErrno(error);
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(source);
        SetLastError(ErrorNotSupported);
        return false;
    }
    // A link in the target's place is replaced, never written through.
    struct stat existing
    {
    };
    if (::lstat(to.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
        ::unlink(to.c_str());
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, info.st_mode & 07777);
    if (target < 0)
    {
        const int error = errno;
        ::close(source);
        return FailFromErrno(error);
    }
    int error = 0;
    std::vector<char> buffer(1 << 20);
    for (;;)
    {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t put = 0; put < got;)
        {
            const ssize_t n = ::write(target, buffer.data() + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                error = errno;
                break;
            }
            put += n;
        }
        if (error != 0)
            break;
    }
    if (error == 0)
    {
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::fchmod(target, info.st_mode & 07777);
        if (::futimens(target, times) != 0)
            error = errno;
    }
    ::close(source);
    if (::close(target) != 0 && error == 0)
        error = errno;
    return error == 0 ? true : FailFromErrno(error);
}

bool CopyLink(const std::string& from, const std::string& to)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(from, error);
    if (error)
        return FailFromErrno(error.value());
    struct stat existing
    {
    };
    if (::lstat(to.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode))
        ::unlink(to.c_str());
    if (::symlink(target.c_str(), to.c_str()) != 0)
        return FailFromErrno();
    return true;
}

bool CopyItem(const std::string& from, const std::string& to);

bool CopyTree(const std::string& from, const std::string& to, mode_t mode)
{
    if (::mkdir(to.c_str(), mode & 07777) != 0 && errno != EEXIST)
        return FailFromErrno();
    std::error_code error;
    for (std::filesystem::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (!CopyItem(from + "/" + name, to + "/" + name))
            return false;
    }
    return error ? FailFromErrno(error.value()) : true;
}

bool CopyItem(const std::string& from, const std::string& to)
{
    struct stat info
    {
    };
    if (::lstat(from.c_str(), &info) != 0)
        return FailFromErrno();
    if (S_ISLNK(info.st_mode))
        return CopyLink(from, to);
    if (S_ISDIR(info.st_mode))
        return CopyTree(from, to, info.st_mode);
    return CopyRegularFile(from, to);
}

// The move of an item to another file system: copy, then remove the original. A failed copy
// removes what it made, so the original stays the only copy.
bool MoveAcross(const std::string& from, const std::string& to)
{
    struct stat existing
    {
    };
    if (::lstat(to.c_str(), &existing) == 0)
    {
        SetLastError(ErrorAlreadyExists);
        return false;
    }
    std::error_code ignored;
    if (!CopyItem(from, to))
    {
        const uint32_t code = GetLastError();
        std::filesystem::remove_all(to, ignored);
        SetLastError(code);
        return false;
    }
    std::error_code error;
    std::filesystem::remove_all(from, error);
    return error ? FailFromErrno(error.value()) : true;
}
} // namespace

int OpenFile(const std::string& path, int flags, unsigned mode)
{
    if (Injected(EmFileCall::Open, path))
        return -1;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0)
    {
        SetLastErrorFromErrno();
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    {
        const bool directory = S_ISDIR(info.st_mode);
        const int error = errno;
        ::close(fd);
        if (directory)
            SetLastError(ErrorAccessDenied);
        else
            SetLastErrorFromErrno(error);
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadFile(int fd, const std::string& path, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    if (Injected(EmFileCall::Read, path))
        return false;
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
        {
            done = static_cast<uint32_t>(got);
            return true;
        }
        if (errno != EINTR)
            return FailFromErrno();
    }
}

bool WriteFile(int fd, const std::string& path, const void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    if (Injected(EmFileCall::Write, path))
        return false;
    if (CmFileFaults::Take(EmFileCall::WriteShort, path) != 0)
        size /= 2;
    const char* bytes = static_cast<const char*>(buffer);
    while (done < size)
    {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return FailFromErrno();
        if (put == 0)
        {
            SetLastError(ErrorWriteFault);
            return false;
        }
        done += static_cast<uint32_t>(put);
    }
    return true;
}

bool MoveFile(const std::string& from, const std::string& to)
{
    if (Injected(EmFileCall::Move, from))
        return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV)
        return MoveAcross(from, to);
    if (errno != EINVAL && errno != ENOSYS)
        return FailFromErrno();
    // A file system without the no-replace rename: a hard link cannot replace either.
    struct stat info
    {
    };
    if (::lstat(from.c_str(), &info) != 0)
        return FailFromErrno();
    if (!S_ISDIR(info.st_mode))
    {
        if (::link(from.c_str(), to.c_str()) != 0)
            return FailFromErrno();
        return ::unlink(from.c_str()) == 0 ? true : FailFromErrno();
    }
    if (::lstat(to.c_str(), &info) == 0)
        return FailFromErrno(EEXIST);
    return ::rename(from.c_str(), to.c_str()) == 0 ? true : FailFromErrno();
}

bool ReplaceFile(const std::string& from, const std::string& to)
{
    if (Injected(EmFileCall::Move, from))
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0 ? true : FailFromErrno();
}

bool DeleteFile(const std::string& path)
{
    if (Injected(EmFileCall::Delete, path))
        return false;
    return ::unlink(path.c_str()) == 0 ? true : FailFromErrno();
}

bool CreateDirectory(const std::string& path)
{
    if (Injected(EmFileCall::CreateDirectory, path))
        return false;
    return ::mkdir(path.c_str(), 0777) == 0 ? true : FailFromErrno();
}

bool RemoveDirectory(const std::string& path)
{
    if (Injected(EmFileCall::RemoveDirectory, path))
        return false;
    return ::rmdir(path.c_str()) == 0 ? true : FailFromErrno();
}

DIR* OpenDirectory(const std::string& path)
{
    if (Injected(EmFileCall::OpenDirectory, path))
        return nullptr;
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr)
        SetLastErrorFromErrno();
    return directory;
}

bool SyncFile(int fd, const std::string& path)
{
    if (Injected(EmFileCall::Sync, path))
        return false;
    int result = 0;
    do
        result = ::fdatasync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0 ? true : FailFromErrno();
}

bool SyncDirectory(const std::string& path)
{
    if (Injected(EmFileCall::SyncDirectory, path))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FailFromErrno();
    int result = 0;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const int error = result != 0 ? errno : 0;
    ::close(fd);
    return error == 0 ? true : FailFromErrno(error);
}

bool CopyFile(const std::string& from, const std::string& to)
{
    if (Injected(EmFileCall::CopyFile, from))
        return false;
    struct stat info
    {
    };
    if (::lstat(from.c_str(), &info) != 0)
        return FailFromErrno();
    return S_ISLNK(info.st_mode) ? CopyLink(from, to) : CopyRegularFile(from, to);
}
} // namespace NmPlatform
