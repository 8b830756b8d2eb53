#pragma once

#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include <dirent.h>
#include <sys/statvfs.h>
#include <time.h>

#include <cerrno>

#include <cstdint>
#include <ios>
#include <string>

// The file calls the file layer was written against, on POSIX. Each asks the fault seam
// (FileFaults.h) first. A failure returns false (or -1, or null) and leaves the calling thread's
// last error set: the injected code, or errno in the system's codes. Paths are UTF-8.
namespace NmPlatform
{
// open(2) with O_CLOEXEC. Like the system's file opening it refuses directories (access denied),
// and it never blocks on a FIFO without a peer. `size`, when given, receives the file's length as
// the check of what was opened saw it.
int OpenFile(const std::string& path, int flags, unsigned mode, uint64_t* size = nullptr);
// One read of at most `size` bytes; `done` is 0 at the end of the file.
bool ReadFile(int fd, const std::string& path, void* buffer, uint32_t size, uint32_t& done);
// One read of at most `size` bytes at `offset` (pread(2)); the descriptor's position stays.
bool ReadFileAt(int fd, const std::string& path, void* buffer, uint32_t size, uint64_t offset, uint32_t& done);
// Writes all `size` bytes or fails; `done` counts what reached the file.
bool WriteFile(int fd, const std::string& path, const void* buffer, uint32_t size, uint32_t& done);
// The same at `offset` (pwrite(2)); the descriptor's position stays.
bool WriteFileAt(int fd, const std::string& path, const void* buffer, uint32_t size, uint64_t offset, uint32_t& done);
// Renames or moves a file or directory without replacing an existing target. Across file
// systems the item is copied (links as links) and then removed.
bool MoveFile(const std::string& from, const std::string& to);
// Renames over an existing target in one step (both on one file system).
bool ReplaceFile(const std::string& from, const std::string& to);
// Removes a file or a link (never what a link points to).
bool DeleteFile(const std::string& path);
bool CreateDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);
DIR* OpenDirectory(const std::string& path);
// ftruncate(2).
bool SetFileSize(int fd, const std::string& path, uint64_t size);
// Reserves room for the first `size` bytes (posix_fallocate(3)); where the file system has no
// allocation, only a file shorter than `size` is lengthened. A file is never shortened.
bool AllocateFile(int fd, const std::string& path, uint64_t size);
// futimens(2): last-access and last-write times.
bool SetFileTimes(int fd, const timespec times[2]);
// statvfs(3); the room free for the caller is the figure set in the seam for the path, if any.
bool QueryFileSystem(const std::string& path, struct statvfs& info);
// fdatasync(2): the open file's data and size reach the disk.
bool SyncFile(int fd, const std::string& path);
// The directory's entries reach the disk, so a created or renamed name survives a power loss.
bool SyncDirectory(const std::string& path);
// Starts the writeback of the open file's written bytes without waiting (sync_file_range(2)).
// Only a hint: a later SyncFile still decides what is durable.
void StartWriteback(int fd, const std::string& path);
// Copies a regular file over `to` (replacing it) with its mode and last-write time; a link is
// copied as a link. Other kinds of file are refused, so a FIFO never blocks a copy.
bool CopyFile(const std::string& from, const std::string& to);

// Opens a standard-library file stream (other openers may read and write the file meanwhile).
// False when it did not open; the stream is then in its failed state.
// The power-loss journal's view of a stream opening (what it creates or empties).
bool AdmitStreamOpen(const std::string& path, std::ios_base::openmode mode, bool& creates, bool& truncates);
void StreamOpened(const std::string& path, bool creates, bool truncates);

template <class Stream> bool OpenStream(Stream& stream, const std::string& path, std::ios_base::openmode mode)
{
    bool creates = false;
    bool truncates = false;
    if (const uint32_t code = CmFileFaults::Take(EmFileCall::Open, path))
        SetLastError(code);
    else if (AdmitStreamOpen(path, mode, creates, truncates))
    {
        errno = 0;
        stream.open(path, mode);
        if (!stream.fail())
        {
            StreamOpened(path, creates, truncates);
            return true;
        }
        SetLastErrorFromErrno(errno != 0 ? errno : EACCES);
        return false;
    }
    stream.setstate(std::ios_base::failbit);
    return false;
}
} // namespace NmPlatform
