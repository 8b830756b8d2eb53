#pragma once

#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
class ILogger;
class ImArchiveProgressCallback;
namespace NmInterface
{
class ImTable;
}

// The one way the database reads and writes whole files, probes files and directories, and
// removes, moves and counts table directories. No state and no locks: callers serialise work
// on one path. Removing, moving and creating is tried five times, 200 ms apart, where the name
// says so; only NmError::CmError is retried and the fifth failure reaches the caller unchanged.
// Failures are errors of the NmError::CmError family; a bool result tells that something
// existed or was made, never that the operation failed.
class CmDatabaseStorage
{
public:
    static constexpr uint32_t RetryAttempts = 5;
    static constexpr uint32_t RetryPauseMilliseconds = 200;
    // ReadFile refuses larger files rather than holding them whole in memory.
    static constexpr uint64_t MaximumReadFileSize = 256ull << 20;

    // Runs `operation` under the retry policy; with a logger each failure is logged, the last
    // at error level.
    static void RunWithRetry(const std::function<void()>& operation, ILogger* logger);

    // The whole content; CmFileError code 6 when the file cannot be opened in six attempts, 14
    // when it cannot be read or is larger than MaximumReadFileSize.
    static std::string ReadFile(const NmFile::CmFile& file);
    // Replaces the whole content and makes it durable; returns the bytes written. CmFileError
    // code 6 when the file cannot be opened in six attempts, 15 when writing or syncing fails.
    static uint64_t WriteFile(const NmFile::CmFile& file, const std::string& content);
    // Replaces the whole content through a temporary twin beside it ("." + name + ".tmp"): the
    // twin is written and synced, renamed over the file and the directory synced, so that a
    // crash leaves the old content or the new, never a part. WriteFile's errors, CmFileError
    // code 8 when the rename fails; the twin does not stay behind a failure.
    static void ReplaceFileContent(const NmFile::CmFile& file, const std::string& content);
    // CanOpenForWrite for each name, in order; a missing directory is made for the check and
    // removed again.
    static void CheckFilesWritable(const NmFile::CmDirectory& directory, const std::vector<const char*>& names);

    static bool FileExists(const NmFile::CmFile& file);
    static bool FileExists(const NmFile::CmDirectory& directory, const std::string& name);
    static uint64_t GetFileSize(const std::string& path);
    static void TouchFile(const NmFile::CmDirectory& directory, const std::string& name);
    // True when the name existed as a file (and is now deleted); a directory is left alone.
    static bool RemoveFileIfExists(const NmFile::CmDirectory& directory, const std::string& name);
    static void RemoveFileWithRetry(const NmFile::CmFile& file);
    static void RemoveFileIfExistsWithRetry(const std::string& directoryPath, const std::string& name);
    static void RenameFile(const std::string& directoryPath, const std::string& from, const std::string& to);
    // Settles a main file and the temporary twin an interrupted replace left: a readable main
    // file wins and the twin goes (false); otherwise the twin takes the main file's place
    // (true), durably. False when there is no twin.
    static bool RecoverFromTemporaryFile(const std::string& directoryPath, const std::string& mainName,
                                         const std::string& temporaryName);

    static bool DirectoryExists(const NmFile::CmDirectory& directory);
    static void CreateDirectory(const NmFile::CmDirectory& directory, bool recursive);
    static bool CreateDirectoryIfMissing(const NmFile::CmDirectory& directory, bool recursive);
    static void CreateDirectoryWithRetry(const NmFile::CmDirectory& directory);
    static void CreateDirectoryIfMissingWithRetry(const NmFile::CmDirectory& directory);
    // Makes the parent of a storage directory (not the directory itself) when it is missing;
    // CmDatabaseError when the volume root is missing or the parent cannot be made.
    static void EnsureParentDirectoryExists(const NmFile::CmDirectory& directory);
    static bool IsSubdirectoryOf(const NmFile::CmDirectory& directory, const NmFile::CmDirectory& ancestor);
    // The sub-directories; for an empty path the roots of every mount. CmDatabaseError type 14.
    static std::list<NmFile::CmDirectory> ListDirectories(const NmFile::CmDirectory& directory);
    // Appends the regular files directly inside the directory.
    static void ListFolder(const std::string& path, std::list<NmFile::CmFile>& files);
    // Each fixed drive's root with its volume name.
    static std::vector<std::pair<std::string, std::string>> GetFixedDrives();
    static uint64_t GetAvailableSpace(const NmFile::CmDirectory& directory);
    // (available, total); (0, 0) when the volume cannot be asked.
    static std::pair<uint64_t, uint64_t> GetDiskSpace(const NmFile::CmDirectory& directory);
    // The bytes of the regular files directly inside; `folderCount` gets the number of
    // sub-directories.
    static uint64_t GetFolderSize(const std::string& path, uint64_t& folderCount);
    static void MoveDirectory(const NmFile::CmDirectory& directory, const NmFile::CmDirectory& target);
    static void MoveDirectoryWithRetry(const NmFile::CmDirectory& directory, const NmFile::CmDirectory& target);
    static void MoveFolderWithRetry(const std::string& path, const std::string& targetPath);
    // Deletes what the directory holds, each item tried five times; never fails, and the
    // directory itself stays.
    static void RemoveDirectoryContents(const std::string& path);

    static void RemoveTableDirectory(const NmFile::CmDirectory& directory);
    static void RemoveFolderWithRetry(const NmFile::CmDirectory& directory);
    static void RemoveFolderIfExistsWithRetry(const std::string& path);
    // The files (not directories) in the whole tree.
    static uint64_t CountTableDirectoryFiles(const NmFile::CmDirectory& directory);
    // Copies the tree, reporting the percent of files copied; false when the table stopped
    // being active or the progress callback asked to stop.
    static bool CopyTableDirectory(const NmFile::CmDirectory& source, const NmFile::CmDirectory& target,
                                   ImArchiveProgressCallback& progress, NmInterface::ImTable& table);
    // The same copy, asking `isActive` where the table would be asked.
    static bool CopyTableDirectory(const NmFile::CmDirectory& source, const NmFile::CmDirectory& target,
                                   ImArchiveProgressCallback& progress, const std::function<bool()>& isActive);
    // Makes every file of the tree and every name in it durable, so that a marker removed next
    // never leaves a table whose files a power loss can still take back. CmFileError code 15.
    static void SyncTableDirectory(const NmFile::CmDirectory& directory);
    // Makes the file's bytes and length durable. CmFileError code 15.
    static void SyncFile(const NmFile::CmFile& file);

    // The marker files of bank and table directories. The table markers are durable once the
    // calls return: "temporary.txt" decides at load whether a table is a rewrite that never
    // completed, "repair.txt" whether it waits for repair.
    static constexpr const char* BankProbeFileName = "bankchk.txt";
    static constexpr const char* TemporaryMarkerFileName = "temporary.txt";
    static constexpr const char* RepairMarkerFileName = "repair.txt";

    // Makes and deletes the probe file; a directory that only lists counts too. False when
    // neither works; never throws for file errors.
    static bool IsDirectoryAccessible(const NmFile::CmDirectory& directory);
    static void MarkTableTemporary(const NmFile::CmDirectory& directory);
    static void MarkTableTemporaryWithRetry(const NmFile::CmDirectory& directory);
    // The caller has closed (synced) the table's files first: the marker's removal says they
    // are complete.
    static void UnmarkTableTemporary(const NmFile::CmDirectory& directory);
    static void UnmarkTableTemporaryWithRetry(const NmFile::CmDirectory& directory);
    static bool HasRepairFile(const NmFile::CmDirectory& directory);
    static std::string ReadRepairFile(const NmFile::CmDirectory& directory);
    static uint64_t WriteRepairFile(const NmFile::CmDirectory& directory, const std::string& text);
    // The size of "repair.txt", which is then deleted; fails when it is missing.
    static uint64_t TakeRepairFile(const NmFile::CmDirectory& directory);

private:
    static void SyncDirectoryNames(const NmFile::CmDirectory& directory);
};

// Proves that the file can be opened for writing: with createAndDelete a missing file is made
// and deleted again (an existing one is probed and kept); without, the file must exist. A plain
// NmError::CmError quoting the system's text when it cannot be opened in two attempts.
void CanOpenForWrite(const NmFile::CmFile& file, bool createAndDelete);
} // namespace NmDatabase
