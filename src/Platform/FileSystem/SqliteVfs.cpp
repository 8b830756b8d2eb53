/*
 * Puts a small file object in front of each file of SQLite's unix layer and swaps the system calls
 * beneath that layer for ones that go through the file calls. A write thus passes from the engine
 * to our method, down to the unix layer, and out through a replaced call; syncs of named files and
 * deletes are handled here directly. The replaced calls often get only a descriptor, so a table
 * under one lock maps it to its path for all connections. Register must run first, since it finds
 * the unix layer the methods forward to.
 */
#include "Platform/FileSystem/SqliteVfs.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/FileSystem/SqliteFaults.h"
#include "Platform/LastError/LastError.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace NmPlatform
{
namespace
{
sqlite3_vfs* g_unix = nullptr;

// The path of every descriptor the engine's layer opened, for the writes it makes by
// descriptor; the file calls and their journal go by path.
struct SmDescriptors
{
    // Guards paths, which connections on different threads change as they open and close files.
    std::mutex lock;
    std::unordered_map<int, std::string> paths;
};

SmDescriptors& Descriptors()
{
    static SmDescriptors descriptors;
    return descriptors;
}

// While one of our files is being opened: where the engine's open reports its descriptor.
thread_local int* t_opened = nullptr;

// Turns the last error of a failed file call into the errno the engine expects from a system call,
// so it must run before another call changes that error. ENOSPC is kept apart because the unix
// layer reports a full disk differently from other write errors.
int ErrnoFromLastError()
{
    switch (GetLastError())
    {
    case ErrorFileNotFound:
    case ErrorPathNotFound: return ENOENT;
    case ErrorAccessDenied:
    case ErrorWriteProtect:
    case ErrorSharingViolation:
    case ErrorLockViolation: return EACCES;
    case ErrorDiskFull:
    case ErrorHandleDiskFull: return ENOSPC;
    default: return EIO;
    }
}

// Returns a copy, as another thread may change the table once the lock is released. A descriptor
// opened before the calls were replaced is unknown here and gives an empty path.
std::string PathOf(int fd)
{
    SmDescriptors& descriptors = Descriptors();
    std::lock_guard<std::mutex> guard(descriptors.lock);
    const auto found = descriptors.paths.find(fd);
    return found == descriptors.paths.end() ? std::string() : found->second;
}

// "/a/b.db" gives "/a", "/b.db" gives "/", and a bare "b.db" gives the current directory.
std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The engine's system calls, replaced.
int OpenCall(const char* path, int flags, int mode)
{
    struct stat info
    {
    };
    int fd = -1;
    if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode))
        fd = ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode)); // a directory to sync: no change
    else
    {
        fd = OpenFile(path, flags, static_cast<unsigned>(mode));
        if (fd < 0)
            errno = ErrnoFromLastError();
    }
    if (fd < 0)
        return -1;
    {
        SmDescriptors& descriptors = Descriptors();
        std::lock_guard<std::mutex> guard(descriptors.lock);
        // Assigned, not inserted, so a descriptor number used again takes the new path.
        descriptors.paths[fd] = path;
    }
    if (t_opened)
        *t_opened = fd;
    return fd;
}

int CloseCall(int fd)
{
    {
        // The entry goes before the descriptor is closed. After the close, another thread's open
        // may get the same number, and erasing then would remove that file's path.
        SmDescriptors& descriptors = Descriptors();
        std::lock_guard<std::mutex> guard(descriptors.lock);
        descriptors.paths.erase(fd);
    }
    return ::close(fd);
}

// Serves both write calls: an offset of 0 or more moves the file position there first, and -1
// writes at the position as it stands.
ssize_t WriteAt(int fd, const void* buffer, size_t size, off_t offset)
{
    if (offset >= 0 && ::lseek(fd, offset, SEEK_SET) < 0)
        return -1;
    // The engine writes pages and journal records; a larger request is written in part, which
    // the engine continues.
    const uint32_t part = static_cast<uint32_t>(std::min<size_t>(size, std::numeric_limits<uint32_t>::max()));
    uint32_t done = 0;
    // A failure after some bytes went out still returns their count. The engine then asks for the
    // rest, and an error that persists shows up there with nothing written.
    if (!WriteFile(fd, PathOf(fd), buffer, part, done) && done == 0)
    {
        errno = ErrnoFromLastError();
        return -1;
    }
    return static_cast<ssize_t>(done);
}

ssize_t WriteCall(int fd, const void* buffer, size_t size)
{
    return WriteAt(fd, buffer, size, -1);
}

ssize_t PositionedWriteCall(int fd, const void* buffer, size_t size, off_t offset)
{
    return WriteAt(fd, buffer, size, offset);
}

int TruncateCall(int fd, off_t size)
{
    if (SetFileSize(fd, PathOf(fd), static_cast<uint64_t>(size)))
        return 0;
    errno = ErrnoFromLastError();
    return -1;
}

// posix_fallocate's form: the error number as the result.
int AllocateCall(int fd, off_t offset, off_t length)
{
    // The end of the range is passed, not its length: offset 4096 and length 8192 give 12288.
    return AllocateFile(fd, PathOf(fd), static_cast<uint64_t>(offset + length)) ? 0 : ErrnoFromLastError();
}

int UnlinkCall(const char* path)
{
    if (DeleteFile(path))
        return 0;
    errno = ErrnoFromLastError();
    return -1;
}

// One open database or journal: the engine's own file, followed in memory by ours.
struct SmFile
{
    // Must stay the first member: the engine holds a pointer to it, and Self casts that pointer
    // back to the whole object.
    sqlite3_file base{};
    // Lies RealOffset bytes into the same block of memory, so it is not freed on its own.
    sqlite3_file* real = nullptr;
    std::string path;           // empty for the engine's nameless temporary files
    int fd = -1;                // -1 when the engine reused a descriptor it had kept open
    bool syncDirectory = false; // the file was created: its name is durable after the first sync
};

// Rounds the size of our part up so that the engine's file behind it is aligned: 56 bytes at an
// alignment of 16 give (56 + 15) / 16 * 16 = 64.
constexpr size_t RealOffset =
    (sizeof(SmFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

SmFile* Self(sqlite3_file* file)
{
    return reinterpret_cast<SmFile*>(file);
}

sqlite3_file* Real(sqlite3_file* file)
{
    return Self(file)->real;
}

bool SyncDescriptor(const SmFile& file)
{
    if (file.fd >= 0)
        return SyncFile(file.fd, file.path);
    // A reused descriptor: any descriptor of the file syncs the same file. The lock keeps it
    // from being closed meanwhile.
    SmDescriptors& descriptors = Descriptors();
    std::lock_guard<std::mutex> guard(descriptors.lock);
    for (const auto& [fd, path] : descriptors.paths)
        if (path == file.path)
            return SyncFile(fd, file.path);
    SetLastError(ErrorInvalidHandle);
    return false;
}

int Close(sqlite3_file* file)
{
    SmFile* self = Self(file);
    // The real file is closed first, while this object still holds the pointer to it. The engine
    // owns the storage, so only the destructor is run.
    const int result = self->real->pMethods->xClose(self->real);
    self->~SmFile();
    return result;
}

int Read(sqlite3_file* file, void* buffer, int size, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xRead(Real(file), buffer, size, offset);
}

int Write(sqlite3_file* file, const void* buffer, int size, sqlite3_int64 offset)
{
    // The unix layer issues the write through the replaced calls, so the bytes arrive in WriteAt.
    return Real(file)->pMethods->xWrite(Real(file), buffer, size, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags)
{
    SmFile* self = Self(file);
    // A nameless file has no path to sync by and no name to make durable, so the unix layer
    // handles it.
    if (self->path.empty())
        return self->real->pMethods->xSync(self->real, flags);
    if (!SyncDescriptor(*self))
        return SQLITE_IOERR_FSYNC;
    if (self->syncDirectory)
    {
        if (!SyncDirectory(DirectoryOf(self->path)))
            return SQLITE_IOERR_DIR_FSYNC;
        // Cleared only after success, so a failed directory sync is tried again at the next sync.
        self->syncDirectory = false;
    }
    return SQLITE_OK;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}

// Locks stay with the unix layer. Closing any descriptor of a file drops the process's POSIX locks
// on it, which is why that layer keeps some descriptors open and an Open may reuse one.
int Lock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xLock(Real(file), level);
}

int Unlock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* result)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), result);
}

int FileControl(sqlite3_file* file, int operation, void* argument)
{
    return Real(file)->pMethods->xFileControl(Real(file), operation, argument);
}

int SectorSize(sqlite3_file* file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}

int DeviceCharacteristics(sqlite3_file* file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, memory);
}

int ShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return Real(file)->pMethods->xShmLock(Real(file), offset, count, flags);
}

void ShmBarrier(sqlite3_file* file)
{
    Real(file)->pMethods->xShmBarrier(Real(file));
}

int ShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int size, void** memory)
{
    return Real(file)->pMethods->xFetch(Real(file), offset, size, memory);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* memory)
{
    return Real(file)->pMethods->xUnfetch(Real(file), offset, memory);
}

// Our methods at the version of the engine's file, so no method it lacks is called.
const sqlite3_io_methods* MethodsFor(int version)
{
    static const sqlite3_io_methods methods[3] = {
        {1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
         DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
         DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr},
        {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
         DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch},
    };
    // The version is clamped to the three tables: 2 gives index 1, and 4 gives the last, index 2.
    return &methods[std::max(1, std::min(3, version)) - 1];
}

// The engine passes szOsFile bytes of raw memory: our object is built at the start and the unix
// layer's file at RealOffset. pMethods is set last, since a non-null value tells the engine that
// it has a file to close.
int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    SmFile* self = new (file) SmFile();
    self->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + RealOffset);
    std::string path = name ? name : "";
    // TakeReadOnly stands last because it uses up an injected open, which journals, temporary
    // files and opens already read-only must not do. The create flag goes too, as SQLite allows it
    // only together with read-write.
    if (!path.empty() && (flags & SQLITE_OPEN_MAIN_DB) != 0 && (flags & SQLITE_OPEN_READWRITE) != 0 &&
        CmSqliteFaults::TakeReadOnly(path))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    struct stat info
    {
    };
    // Looked up before the open, because afterwards the file exists in either case.
    const bool creates = !path.empty() && (flags & SQLITE_OPEN_CREATE) != 0 && ::stat(path.c_str(), &info) != 0;
    int opened = -1;
    t_opened = &opened;
    const int result = g_unix->xOpen(g_unix, name, self->real, flags, outFlags);
    // The pointer leads to a local variable, so a later open on this thread must not find it.
    t_opened = nullptr;
    if (result != SQLITE_OK || self->real->pMethods == nullptr)
    {
        self->~SmFile();
        file->pMethods = nullptr;
        return result != SQLITE_OK ? result : SQLITE_CANTOPEN;
    }
    self->path = std::move(path);
    self->fd = opened;
    self->syncDirectory = creates;
    file->pMethods = MethodsFor(self->real->pMethods->iVersion);
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int)
{
    struct stat info
    {
    };
    // lstat looks at a link itself, so a dangling link still counts as present and is deleted. A
    // missing file gets its own result, which the engine can tell from a real failure.
    if (::lstat(name, &info) != 0 && errno == ENOENT)
        return SQLITE_IOERR_DELETE_NOENT;
    if (!DeleteFile(name))
        return GetLastError() == ErrorFileNotFound ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
    // The engine's directory sync argument is ignored: each successful delete is followed by a
    // sync.
    return SyncDirectory(DirectoryOf(name)) ? SQLITE_OK : SQLITE_IOERR_DIR_FSYNC;
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_unix->xAccess(g_unix, name, flags, result);
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_unix->xFullPathname(g_unix, name, size, out);
}

void* DlOpen(sqlite3_vfs*, const char* name)
{
    return g_unix->xDlOpen(g_unix, name);
}

void DlError(sqlite3_vfs*, int size, char* message)
{
    g_unix->xDlError(g_unix, size, message);
}

void (*DlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return g_unix->xDlSym(g_unix, library, symbol);
}

void DlClose(sqlite3_vfs*, void* library)
{
    g_unix->xDlClose(g_unix, library);
}

int Randomness(sqlite3_vfs*, int size, char* out)
{
    return g_unix->xRandomness(g_unix, size, out);
}

int SleepMicroseconds(sqlite3_vfs*, int microseconds)
{
    return g_unix->xSleep(g_unix, microseconds);
}

int CurrentTime(sqlite3_vfs*, double* days)
{
    return g_unix->xCurrentTime(g_unix, days);
}

int GetLastErrorText(sqlite3_vfs*, int size, char* out)
{
    return g_unix->xGetLastError(g_unix, size, out);
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* milliseconds)
{
    return g_unix->xCurrentTimeInt64(g_unix, milliseconds);
}

// The unix layer has one table of calls for the whole process, so a replacement also holds for
// databases opened through "unix" itself.
void Replace(const char* call, sqlite3_syscall_ptr replacement)
{
    const int result = g_unix->xSetSystemCall(g_unix, call, replacement);
    // A call the engine was built without (pwrite64 where pwrite serves) is not used either.
    if (result != SQLITE_OK && result != SQLITE_NOTFOUND)
        throw std::runtime_error(std::string("SQLite refused the file call ") + call);
}

// SQLite keeps the pointer after registration, so the object has to last as long as the process.
sqlite3_vfs g_vfs{};

void Register()
{
    g_unix = sqlite3_vfs_find("unix");
    // xSetSystemCall came with version 3 of the structure; an older one has no such field.
    if (g_unix == nullptr || g_unix->iVersion < 3)
        throw std::runtime_error("SQLite has no unix file layer");
    Replace("open", reinterpret_cast<sqlite3_syscall_ptr>(OpenCall));
    Replace("close", reinterpret_cast<sqlite3_syscall_ptr>(CloseCall));
    Replace("write", reinterpret_cast<sqlite3_syscall_ptr>(WriteCall));
    Replace("pwrite", reinterpret_cast<sqlite3_syscall_ptr>(PositionedWriteCall));
    Replace("pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(PositionedWriteCall));
    Replace("ftruncate", reinterpret_cast<sqlite3_syscall_ptr>(TruncateCall));
    Replace("fallocate", reinterpret_cast<sqlite3_syscall_ptr>(AllocateCall));
    Replace("unlink", reinterpret_cast<sqlite3_syscall_ptr>(UnlinkCall));
    // Version 2 ends with xCurrentTimeInt64, so the engine does not look at the system call
    // fields, which stay null.
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(RealOffset) + g_unix->szOsFile;
    g_vfs.mxPathname = g_unix->mxPathname;
    g_vfs.zName = "quelmark";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = SleepMicroseconds;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastErrorText;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK)
        throw std::runtime_error("SQLite refused the system's file layer");
}
} // namespace

const char* SqliteVfsName()
{
    static std::once_flag once;
    // If Register throws, the flag stays unset and the next call runs it again.
    std::call_once(once, Register);
    return g_vfs.zName;
}
} // namespace NmPlatform
