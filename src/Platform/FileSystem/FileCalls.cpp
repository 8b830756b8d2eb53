/*
 * Wraps the POSIX file calls so that a failure comes back as a plain result with a last-error
 * code, and lets tests inject such failures. The functions ending in Now take the injected fault
 * and then call the system. The public ones around them deal with the power-loss journal: while it
 * records, a change is admitted before it touches the disk and told afterwards, so the journal
 * follows what really happened. Reads, directory listings and file times pass the journal by.
 * Moves between file systems fall back to a recursive copy.
 */
#include "Platform/FileSystem/FileCalls.h"

#include "Platform/FileSystem/FileFaults.h"
#include "Platform/FileSystem/PowerLossJournal.h"
#include "Platform/LastError/LastError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace NmPlatform
{
namespace
{
// Code 0 means that no fault is due. Otherwise the code becomes the last error, and the caller
// returns its failure without making the system call.
bool Injected(EmFileCall call, const std::string& path)
{
    const uint32_t code = CmFileFaults::Take(call, path);
    if (code == 0)
        return false;
    SetLastError(code);
    return true;
}

// To be called right after the failing call, since another system call in between may change
// errno.
bool FailFromErrno()
{
    SetLastErrorFromErrno();
    return false;
}

// For an error that was saved before some cleanup, or that a call returned instead of setting
// errno.
bool FailFromErrno(int error)
{
    SetLastErrorFromErrno(error);
    return false;
}

// Looks at the name itself, so a link whose target is gone still exists. A path that cannot be
// looked up counts as missing.
bool Exists(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

// A created file is empty anyway, so creation alone is told even if truncation was asked for. An
// open that did neither tells nothing.
void Opened(const std::string& path, bool created, bool truncated)
{
    if (created)
        NmPowerLossJournal::Created(path);
    else if (truncated)
        NmPowerLossJournal::Resized(path, 0);
}

// A name change through the journal: admitted (or refused after the crash point), then told.
template <class Change, class Tell>
bool Journaled(const std::string& path, const std::string& other, const Change& change, const Tell& tell)
{
    // Without a recording the change runs alone, and neither Admit nor `tell` is called.
    if (!NmPowerLossJournal::IsRecording())
        return change();
    // The order matters: a change refused by the journal must not reach the disk, and one that
    // failed on the disk must not be told. For changes of a single name `other` is empty.
    if (!NmPowerLossJournal::Admit(path, other) || !change())
        return false;
    tell();
    return true;
}

// Copies content, mode and times of a regular file and overwrites an existing target. The source
// is opened and checked first, so a source that cannot be copied leaves the target untouched.
bool CopyRegularFile(const std::string& from, const std::string& to)
{
    // O_NOFOLLOW makes a link fail instead of copying its target, and O_NONBLOCK keeps the open of
    // a pipe without a writer from hanging.
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (source < 0)
        return FailFromErrno();
    struct stat info
    {
    };
    if (::fstat(source, &info) != 0)
    {
        // Saved because close may set errno itself.
        const int error = errno;
        ::close(source);
        return FailFromErrno(error);
    }
    // The check is made on the open descriptor, so it holds for the very object that is read
    // below.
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
    // The umask can take bits away from the mode given here, which is why fchmod sets it again at
    // the end. The mask 07777 drops the file type bits of st_mode.
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, info.st_mode & 07777);
    if (target < 0)
    {
        const int error = errno;
        ::close(source);
        return FailFromErrno(error);
    }
    int error = 0;
    // The kernel copies without passing the bytes through this process; read and write remain
    // for file systems that refuse it, and for files that report no size (an empty answer of
    // the kernel copy is then no proof of an empty file).
    bool copied = false;
    for (off_t total = 0;;)
    {
        // With null offsets the kernel moves both file positions, so each round goes on where the
        // last one ended, and so does the read loop if it has to take over. One round copies at
        // most 1 GiB.
        const ssize_t n = ::copy_file_range(source, nullptr, target, nullptr, size_t(1) << 30, 0);
        if (n > 0)
        {
            total += n;
            continue;
        }
        if (n == 0)
        {
            copied = total > 0 || info.st_size == 0;
            break;
        }
        if (errno == EINTR)
            continue;
        // These codes say that the kernel copy cannot serve this pair of files, not that the disk
        // failed. `error` stays 0 for them, which lets the read loop run; another code ends the
        // copy.
        if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ETXTBSY)
            error = errno;
        break;
    }
    // The 1 MiB buffer is allocated only when the loop below will run.
    std::vector<char> buffer(copied || error != 0 ? 0 : 1 << 20);
    while (!copied && error == 0)
    {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes are the end of the file, and only a negative result is an error.
        if (got <= 0)
        {
            error = got < 0 ? errno : 0;
            break;
        }
        // A write may take less than it was given. If 4096 of 1,048,576 bytes went out, the next
        // write starts at byte 4096 of the buffer.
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
        // The copy starts on its way to the disk now: a caller that syncs the copied files next
        // (a table copied into an archive bank) then finds the writeback of each file done while
        // it copied the following ones. Only a hint; the sync still decides durability.
        ::sync_file_range(target, 0, 0, SYNC_FILE_RANGE_WRITE);
        // Taken from the fstat made before the first read, so the access time is not the one that
        // this copy caused.
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::fchmod(target, info.st_mode & 07777);
        // Has to follow the last write, which would otherwise set the modification time to now.
        if (::futimens(target, times) != 0)
            error = errno;
    }
    ::close(source);
    // Some file systems report a failed write only on close, so this result counts too. An earlier
    // error is kept, as it is nearer to the cause.
    if (::close(target) != 0 && error == 0)
        error = errno;
    return error == 0 ? true : FailFromErrno(error);
}

// Copies the text of the link and not what it points to. A relative link keeps its text and is
// then resolved from its new place.
bool CopyLink(const std::string& from, const std::string& to)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(from, error);
    if (error)
        return FailFromErrno(error.value());
    struct stat existing
    {
    };
    // symlink does not replace an existing name, so a file or link there goes first. A directory
    // stays, and symlink then fails with EEXIST.
    if (::lstat(to.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode))
        ::unlink(to.c_str());
    if (::symlink(target.c_str(), to.c_str()) != 0)
        return FailFromErrno();
    return true;
}

// Declared ahead because CopyTree and CopyItem call each other.
bool CopyItem(const std::string& from, const std::string& to);

bool CopyTree(const std::string& from, const std::string& to, mode_t mode)
{
    // A directory that is already there is accepted, and the copied entries are added to its
    // content.
    if (::mkdir(to.c_str(), mode & 07777) != 0 && errno != EEXIST)
        return FailFromErrno();
    std::error_code error;
    // The overloads with an error code do not throw for file system errors. A failed step ends the
    // loop, and the line after it turns the error into the result.
    for (std::filesystem::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        // The failing copy has already set the last error. Entries copied so far stay behind;
        // MoveAcross clears them away for its own use.
        if (!CopyItem(from + "/" + name, to + "/" + name))
            return false;
    }
    return error ? FailFromErrno(error.value()) : true;
}

// Chooses by the kind of the item itself, links not followed. Whatever is neither link nor
// directory goes to CopyRegularFile, which refuses pipes, sockets and devices.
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
    // The copy would overwrite, and a move must not. The check also makes the cleanup below right:
    // what it removes at `to` was not there when the move began.
    if (::lstat(to.c_str(), &existing) == 0)
    {
        SetLastError(ErrorAlreadyExists);
        return false;
    }
    std::error_code ignored;
    if (!CopyItem(from, to))
    {
        // Removing the partial copy can change the last error, so the reason of the failed copy is
        // kept and put back.
        const uint32_t code = GetLastError();
        std::filesystem::remove_all(to, ignored);
        SetLastError(code);
        return false;
    }
    std::error_code error;
    // Runs only after a complete copy. If it fails, the move reports failure although the copy at
    // `to` is complete and stays.
    std::filesystem::remove_all(from, error);
    return error ? FailFromErrno(error.value()) : true;
}
} // namespace

namespace
{
// Returns a descriptor that the caller must close, or -1 with the last error set. The size comes
// from the fstat that is needed for the type check anyway, so callers save a call of their own.
int OpenFileNow(const std::string& path, int flags, unsigned mode, uint64_t* size)
{
    if (Injected(EmFileCall::Open, path))
        return -1;
    // O_NONBLOCK keeps the open of a pipe from waiting for its other end, and O_CLOEXEC keeps the
    // descriptor out of programs that are started later.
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
        // The struct starts out zeroed, so after a failed fstat this is false and the errno path
        // below is taken. open itself accepts a directory for reading, so it has to be refused
        // here.
        const bool directory = S_ISDIR(info.st_mode);
        const int error = errno;
        ::close(fd);
        if (directory)
            SetLastError(ErrorAccessDenied);
        else
            SetLastErrorFromErrno(error);
        return -1;
    }
    // O_NONBLOCK changes nothing for a regular file, so it stays: two calls fewer per open.
    if ((flags & O_NONBLOCK) == 0 && !S_ISREG(info.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size != nullptr)
        *size = static_cast<uint64_t>(info.st_size);
    return fd;
}

// All bits set, which is -1 as a signed off_t and so cannot be a real offset in a file.
constexpr uint64_t AtPosition = ~uint64_t{0};

// `offset` AtPosition writes at the descriptor's position and moves it on.
bool WriteFileNow(int fd, const std::string& path, const void* buffer, uint32_t size, uint64_t offset, uint32_t& done)
{
    // Counts the bytes that reached the file, also when the function returns false after a part of
    // them.
    done = 0;
    if (Injected(EmFileCall::Write, path))
        return false;
    // Plays a disk that takes only half: 4096 bytes become 2048, and the call still returns true.
    // Callers therefore have to compare `done` with the size they asked for.
    if (CmFileFaults::Take(EmFileCall::WriteShort, path) != 0)
        size /= 2;
    const char* bytes = static_cast<const char*>(buffer);
    while (done < size)
    {
        const ssize_t put = offset == AtPosition
                                ? ::write(fd, bytes + done, size - done)
                                : ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return FailFromErrno();
        // Zero bytes for a request that is not empty would repeat this loop for ever, so it counts
        // as a write fault.
        if (put == 0)
        {
            SetLastError(ErrorWriteFault);
            return false;
        }
        done += static_cast<uint32_t>(put);
    }
    return true;
}

// Moves without replacing an existing target. The no-replace rename is tried first; another file
// system leads to a copy, and a file system that lacks this kind of rename to a hard link or a
// checked rename.
bool MoveFileNow(const std::string& from, const std::string& to)
{
    if (Injected(EmFileCall::Move, from))
        return false;
    // The kernel tests for the target and renames in one step, so nothing can appear at `to` in
    // between.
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
        // link fails with EEXIST when `to` exists. Until the unlink both names lead to the same
        // file, so a stop in between loses nothing; if the unlink fails, both names stay.
        if (::link(from.c_str(), to.c_str()) != 0)
            return FailFromErrno();
        return ::unlink(from.c_str()) == 0 ? true : FailFromErrno();
    }
    // Directories cannot be hard linked, so the target is looked up first and reported with the
    // same EEXIST as in the other ways.
    if (::lstat(to.c_str(), &info) == 0)
        return FailFromErrno(EEXIST);
    return ::rename(from.c_str(), to.c_str()) == 0 ? true : FailFromErrno();
}

// A plain rename, which puts the new file in the place of the old one in one step. It does not
// fall back to a copy, so a target on another file system fails with EXDEV. Injected faults are
// those of Move.
bool ReplaceFileNow(const std::string& from, const std::string& to)
{
    if (Injected(EmFileCall::Move, from))
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0 ? true : FailFromErrno();
}

bool DeleteFileNow(const std::string& path)
{
    if (Injected(EmFileCall::Delete, path))
        return false;
    return ::unlink(path.c_str()) == 0 ? true : FailFromErrno();
}

bool CreateDirectoryNow(const std::string& path)
{
    if (Injected(EmFileCall::CreateDirectory, path))
        return false;
    // The umask of the process takes its bits away from 0777.
    return ::mkdir(path.c_str(), 0777) == 0 ? true : FailFromErrno();
}

bool RemoveDirectoryNow(const std::string& path)
{
    if (Injected(EmFileCall::RemoveDirectory, path))
        return false;
    return ::rmdir(path.c_str()) == 0 ? true : FailFromErrno();
}

// fdatasync writes the content and what is needed to read it back, such as a new size, but may
// leave out the times. An interrupted call is repeated.
bool SyncFileNow(int fd, const std::string& path)
{
    if (Injected(EmFileCall::Sync, path))
        return false;
    int result = 0;
    do
        result = ::fdatasync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0 ? true : FailFromErrno();
}

// Makes names durable: after a file is created, renamed or deleted, syncing the file alone does
// not bring its directory entry to the disk.
bool SyncDirectoryNow(const std::string& path)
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
    // Read before close, which may change errno.
    const int error = result != 0 ? errno : 0;
    ::close(fd);
    return error == 0 ? true : FailFromErrno(error);
}

// Copies a link as a link. A directory ends up in CopyRegularFile, which refuses it as not
// supported.
bool CopyFileNow(const std::string& from, const std::string& to)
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
} // namespace

// Makes one successful read at most, so `done` can be less than `size` before the end of the file.
// True with `done` 0 for a request that is not empty means the end is reached.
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

// Reads at `offset` and leaves the descriptor's position alone, so several readers can share one
// descriptor. The meaning of `done` is that of ReadFile.
bool ReadFileAt(int fd, const std::string& path, void* buffer, uint32_t size, uint64_t offset, uint32_t& done)
{
    done = 0;
    if (Injected(EmFileCall::Read, path))
        return false;
    for (;;)
    {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0)
        {
            done = static_cast<uint32_t>(got);
            return true;
        }
        if (errno != EINTR)
            return FailFromErrno();
    }
}

// The caller owns the stream and has to close it with closedir.
DIR* OpenDirectory(const std::string& path)
{
    if (Injected(EmFileCall::OpenDirectory, path))
        return nullptr;
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr)
        SetLastErrorFromErrno();
    return directory;
}

int OpenFile(const std::string& path, int flags, unsigned mode, uint64_t* size)
{
    if (!NmPowerLossJournal::IsRecording())
        return OpenFileNow(path, flags, mode, size);
    // Must be looked up before the open: afterwards the file exists in either case, and creation
    // could not be told from truncation.
    const bool existed = Exists(path);
    const bool creates = (flags & O_CREAT) != 0 && !existed;
    // With O_CREAT and O_TRUNC a missing file counts as created and an existing one as truncated,
    // never both. A read-only open is not counted as truncating.
    const bool truncates = (flags & O_TRUNC) != 0 && existed && (flags & O_ACCMODE) != O_RDONLY;
    // An open that changes nothing needs no admission, so files can still be opened for reading
    // after the crash point.
    if ((creates || truncates) && !NmPowerLossJournal::Admit(path))
        return -1;
    const int fd = OpenFileNow(path, flags, mode, size);
    if (fd >= 0)
        Opened(path, creates, truncates);
    return fd;
}

// Writes at the descriptor's position. Paths outside the journal's root go straight to the disk.
bool WriteFile(int fd, const std::string& path, const void* buffer, uint32_t size, uint32_t& done)
{
    if (!NmPowerLossJournal::IsRecording() || !NmPowerLossJournal::IsUnderRoot(path))
        return WriteFileNow(fd, path, buffer, size, AtPosition, done);
    done = 0;
    if (!NmPowerLossJournal::Admit(path))
        return false;
    // The journal needs the place where the bytes go, and the write itself moves the position, so
    // it is read first. A descriptor that cannot seek gives -1, which becomes 0.
    uint64_t offset = static_cast<uint64_t>(std::max<off_t>(0, ::lseek(fd, 0, SEEK_CUR)));
    struct stat info
    {
    };
    // With O_APPEND the kernel writes at the end whatever the position is, so the present size is
    // the true offset.
    if ((::fcntl(fd, F_GETFL) & O_APPEND) != 0 && ::fstat(fd, &info) == 0)
        offset = static_cast<uint64_t>(info.st_size);
    const bool written = WriteFileNow(fd, path, buffer, size, AtPosition, done);
    // Depends on `done` and not on the result: a write that failed halfway has still changed the
    // file, and the journal gets just the bytes that arrived.
    if (done > 0)
        NmPowerLossJournal::Wrote(path, offset, buffer, done);
    return written;
}

bool WriteFileAt(int fd, const std::string& path, const void* buffer, uint32_t size, uint64_t offset, uint32_t& done)
{
    if (!NmPowerLossJournal::IsRecording() || !NmPowerLossJournal::IsUnderRoot(path))
        return WriteFileNow(fd, path, buffer, size, offset, done);
    done = 0;
    if (!NmPowerLossJournal::Admit(path))
        return false;
    const bool written = WriteFileNow(fd, path, buffer, size, offset, done);
    // As in WriteFile, a partial write is told as well, with the number of bytes that arrived.
    if (done > 0)
        NmPowerLossJournal::Wrote(path, offset, buffer, done);
    return written;
}

// Fails if `to` exists; ReplaceFile is the one that overwrites. The journal hears of both as the
// same kind of move.
bool MoveFile(const std::string& from, const std::string& to)
{
    return Journaled(
        from, to, [&] { return MoveFileNow(from, to); }, [&] { NmPowerLossJournal::Moved(from, to); });
}

bool ReplaceFile(const std::string& from, const std::string& to)
{
    return Journaled(
        from, to, [&] { return ReplaceFileNow(from, to); }, [&] { NmPowerLossJournal::Moved(from, to); });
}

bool DeleteFile(const std::string& path)
{
    return Journaled(
        path, {}, [&] { return DeleteFileNow(path); }, [&] { NmPowerLossJournal::Deleted(path); });
}

bool CreateDirectory(const std::string& path)
{
    return Journaled(
        path, {}, [&] { return CreateDirectoryNow(path); }, [&] { NmPowerLossJournal::MadeDirectory(path); });
}

bool RemoveDirectory(const std::string& path)
{
    return Journaled(
        path, {}, [&] { return RemoveDirectoryNow(path); }, [&] { NmPowerLossJournal::RemovedDirectory(path); });
}

bool CopyFile(const std::string& from, const std::string& to)
{
    if (!NmPowerLossJournal::IsRecording())
        return CopyFileNow(from, to);
    // Looked up before the copy makes the file. It decides whether the journal hears of a new file
    // or of an old one cut to length 0.
    const bool existed = Exists(to);
    // Only the target is admitted, since the source is just read.
    if (!NmPowerLossJournal::Admit(to))
        return false;
    if (!CopyFileNow(from, to))
        return false;
    if (NmPowerLossJournal::IsUnderRoot(to))
    {
        Opened(to, !existed, existed);
        // The kernel may have copied the bytes without this process seeing them, so the content is
        // read back from the copy and told as one write from offset 0. The whole file is in memory
        // meanwhile.
        std::ifstream copied(to, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
        NmPowerLossJournal::Wrote(to, 0, content.data(), content.size());
    }
    return true;
}

// Under a journal the power loss is played back from the journal, which alone decides what a
// sync made durable: the disk's own sync would only cost a crash suite its time, and a loaded
// machine makes that time unbounded. The same holds for a crash run's root between its cuts.
bool SyncFile(int fd, const std::string& path)
{
    const bool skipped = NmPowerLossJournal::SkipsDiskSync(path);
    // Without a recording, a path whose disk sync is skipped can fail only by an injected fault;
    // other paths get the real sync.
    if (!NmPowerLossJournal::IsRecording())
        return skipped ? !Injected(EmFileCall::Sync, path) : SyncFileNow(fd, path);
    const bool journaled = skipped || NmPowerLossJournal::IsUnderRoot(path);
    // Admission comes first, then the injected fault or the real sync, and only a sync that got
    // through both is told to the journal as durable.
    if (!NmPowerLossJournal::AdmitSync(path) || (journaled ? Injected(EmFileCall::Sync, path) : !SyncFileNow(fd, path)))
        return false;
    NmPowerLossJournal::SyncedFile(path);
    return true;
}

// Starts writing the whole file out, as the length 0 means up to its end, and does not wait for
// it. It reports nothing and makes nothing durable, so SyncFile is still needed.
void StartWriteback(int fd, const std::string& path)
{
    // Where the syncs themselves are left out, so is the hint.
    if (!NmPowerLossJournal::SkipsDiskSync(path))
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Follows the same order as SyncFile, but for the names in a directory and with the SyncDirectory
// fault.
bool SyncDirectory(const std::string& path)
{
    const bool skipped = NmPowerLossJournal::SkipsDiskSync(path);
    if (!NmPowerLossJournal::IsRecording())
        return skipped ? !Injected(EmFileCall::SyncDirectory, path) : SyncDirectoryNow(path);
    const bool journaled = skipped || NmPowerLossJournal::IsUnderRoot(path);
    if (!NmPowerLossJournal::AdmitSync(path) ||
        (journaled ? Injected(EmFileCall::SyncDirectory, path) : !SyncDirectoryNow(path)))
        return false;
    NmPowerLossJournal::SyncedDirectory(path);
    return true;
}

bool SetFileSize(int fd, const std::string& path, uint64_t size)
{
    // Here the injected failure comes before the journal is asked, so a call that fails by
    // injection is not admitted at all.
    if (Injected(EmFileCall::SetSize, path))
        return false;
    if (NmPowerLossJournal::IsRecording() && !NmPowerLossJournal::Admit(path))
        return false;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return FailFromErrno();
    if (NmPowerLossJournal::IsRecording())
        NmPowerLossJournal::Resized(path, size);
    return true;
}

// Reserves space for the first `size` bytes and never makes a file shorter: with 4096 bytes
// present, asking for 1000 leaves the length at 4096 and tells the journal nothing.
bool AllocateFile(int fd, const std::string& path, uint64_t size)
{
    if (Injected(EmFileCall::Allocate, path))
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return FailFromErrno();
    // The length before the call, needed afterwards to know whether the file grew.
    const uint64_t current = static_cast<uint64_t>(info.st_size);
    if (NmPowerLossJournal::IsRecording() && size > current && !NmPowerLossJournal::Admit(path))
        return false;
    // posix_fallocate returns its error code and does not set errno, so `result` is handed on
    // below.
    const int result = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    // File systems without allocation get the length alone.
    if ((result == EOPNOTSUPP || result == EINVAL) && size > current)
    {
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
            return FailFromErrno();
    }
    else if (result != 0)
        return FailFromErrno(result);
    if (NmPowerLossJournal::IsRecording() && size > current)
        NmPowerLossJournal::Resized(path, size);
    return true;
}

// The first entry is the access time, the second the modification time. The journal does not hear
// of this change.
bool SetFileTimes(int fd, const timespec times[2])
{
    return ::futimens(fd, times) == 0 ? true : FailFromErrno();
}

bool QueryFileSystem(const std::string& path, struct statvfs& info)
{
    if (Injected(EmFileCall::QueryFileSystem, path))
        return false;
    if (::statvfs(path.c_str(), &info) != 0)
        return FailFromErrno();
    uint64_t free = 0;
    // An injected amount of free space replaces both block counts, in units of f_frsize and
    // rounded down: 1,000,000 bytes at 4096 a block are 244 blocks. A block size of 0 would divide
    // by zero and is left alone.
    if (CmFileFaults::FreeSpace(path, free) && info.f_frsize != 0)
        info.f_bavail = info.f_bfree = static_cast<fsblkcnt_t>(free / info.f_frsize);
    return true;
}

// The first half of a pair around a stream that the caller opens itself: call this before the open
// and, once it has succeeded, pass the two flags on to StreamOpened. False means that the journal
// refused and the stream must not be opened.
bool AdmitStreamOpen(const std::string& path, std::ios_base::openmode mode, bool& creates, bool& truncates)
{
    creates = truncates = false;
    if (!NmPowerLossJournal::IsRecording() || (mode & std::ios_base::out) == 0)
        return true;
    const bool existed = Exists(path);
    creates = !existed && (mode & std::ios_base::in) == 0;
    // Output alone empties an existing file even without trunc. Together with in or app the
    // content stays, unless trunc is given.
    truncates =
        existed && ((mode & std::ios_base::trunc) != 0 || (mode & (std::ios_base::in | std::ios_base::app)) == 0);
    return (!creates && !truncates) || NmPowerLossJournal::Admit(path);
}

void StreamOpened(const std::string& path, bool creates, bool truncates)
{
    // Both flags are false when nothing was recorded or the open changed nothing, and the journal
    // is then left alone.
    if (creates || truncates)
        Opened(path, creates, truncates);
}
} // namespace NmPlatform
