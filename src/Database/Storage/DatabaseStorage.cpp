/*
 * Wraps the file and directory primitives in the disk operations the database needs: probing,
 * listing, moving, removing, copying and measuring. The retrying forms hand a single operation to
 * RunWithRetry, which repeats it on failure and lets the last error through. Most other functions
 * pass errors on as they come, while a few turn them into CmDatabaseError, a false or zeros. No
 * member fields are used, so functions depend on their arguments and the state of the disk. That
 * state can change between a test and the step that follows it, which is why it matters whether a
 * test sits inside or outside the retried operation.
 */
#include "Database/Storage/DatabaseStorage.h"

#include "Database/Tasks/ArchiveProgressCallback.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/Logger.h"
#include "Database/Core/ITable.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include "Platform/Clock/Clock.h"
#include "Platform/FileSystem/FileCalls.h"

namespace NmDatabase
{
namespace
{
// Lets a caller tell a failed directory listing from the other CmDatabaseErrors raised here, which
// carry type 0.
constexpr uint32_t ListDirectoriesErrorType = 14;

// A configuration file that can be read whole and parses as an XML document.
bool IsReadableConfigurationFile(const std::string& directoryPath, const std::string& name)
{
    try
    {
        // The parsed document is discarded; only getting through both the read and the parse
        // counts.
        NmXerces::CmXmlWrapper().LoadXml(CmDatabaseStorage::ReadFile(NmFile::CmFile(directoryPath, name)));
        return true;
    }
    catch (const NmError::CmError&)
    {
        // A failed read and malformed XML give the same answer, and RecoverFromTemporaryFile
        // deletes an existing main file on it.
        return false;
    }
}
} // namespace

// Runs the operation until it succeeds or has failed RetryAttempts times. The operation may run
// several times, so it must bear being repeated after a partial failure. Only CmError is retried;
// any other exception leaves at once. A null logger makes the retries silent, but the last error
// still reaches the caller.
void CmDatabaseStorage::RunWithRetry(const std::function<void()>& operation, ILogger* logger)
{
    // The loop has no end condition of its own: it is left by the return or the rethrow. Counting
    // starts at 1 and the test is for equality, so RetryAttempts must be at least 1. With 3
    // attempts, two failures are logged as warnings and followed by a pause, and the third is
    // logged as an error and thrown.
    for (uint32_t attempt = 1;; ++attempt)
    {
        try
        {
            operation();
            return;
        }
        catch (const NmError::CmError& error)
        {
            if (attempt == RetryAttempts)
            {
                if (logger != nullptr)
                    logger->LogError("Error occurred:" + error.GetDescription() +
                                     "\r\nNo more retries, the operation will fail");
                // A bare throw keeps the original error type, which callers catching a derived
                // class such as CmFileError rely on.
                throw;
            }
            if (logger != nullptr)
                logger->LogWarning("Error occurred:" + error.GetDescription() + "\r\nThe operation will be retried");
        }
        NmPlatform::CmClock::Sleep(RetryPauseMilliseconds);
    }
}

void CmDatabaseStorage::CheckFilesWritable(const NmFile::CmDirectory& directory, const std::vector<const char*>& names)
{
    // Made for the check only, so it goes again however the check ends.
    struct SmMadeDirectory
    {
        // Null means the directory was already there, so the destructor must leave it alone.
        const NmFile::CmDirectory* directory = nullptr;
        ~SmMadeDirectory()
        {
            if (directory == nullptr)
                return;
            // Destructors are noexcept by default, so an error escaping from here would end the
            // process.
            try
            {
                directory->Remove(false, 0);
            }
            catch (const NmError::CmError&)
            {
                // Left behind; the check's own outcome is what the caller needs.
            }
        }
    } made;
    if (!DirectoryExists(directory))
    {
        directory.Make(true);
        // Set only after Make has succeeded; if Make throws, nothing is removed. The pointer
        // borrows the caller's directory, which outlives this local object.
        made.directory = &directory;
    }
    for (const char* name : names)
    {
        const NmFile::CmFile file(directory.GetPath(), name);
        CanOpenForWrite(file, !FileExists(file));
    }
}

bool CmDatabaseStorage::FileExists(const NmFile::CmFile& file)
{
    // Any status other than a file counts as absent, so false does not prove that the name is
    // free.
    return file.GetStatus() == NmFile::FileStatusFile;
}

bool CmDatabaseStorage::FileExists(const NmFile::CmDirectory& directory, const std::string& name)
{
    return FileExists(NmFile::CmFile(directory.GetPath(), name));
}

uint64_t CmDatabaseStorage::GetFileSize(const std::string& path)
{
    return NmFile::CmFile::GetSizeOfFile(path);
}

void CmDatabaseStorage::TouchFile(const NmFile::CmDirectory& directory, const std::string& name)
{
    directory.TouchFile(name);
}

// Returns true only when this call deleted the file. A missing file is no error, but a failed
// delete throws.
bool CmDatabaseStorage::RemoveFileIfExists(const NmFile::CmDirectory& directory, const std::string& name)
{
    const NmFile::CmFile file(directory.GetPath(), name);
    if (!FileExists(file))
        return false;
    file.Delete(0);
    return true;
}

void CmDatabaseStorage::RemoveFileWithRetry(const NmFile::CmFile& file)
{
    RunWithRetry([&] { file.Delete(0); }, nullptr);
}

void CmDatabaseStorage::RemoveFileIfExistsWithRetry(const std::string& directoryPath, const std::string& name)
{
    const NmFile::CmDirectory directory(directoryPath);
    // The existence test is repeated in each attempt, so a file that disappears after a failed
    // delete ends the retries as a success.
    RunWithRetry([&] { RemoveFileIfExists(directory, name); }, nullptr);
}

void CmDatabaseStorage::RenameFile(const std::string& directoryPath, const std::string& from, const std::string& to)
{
    NmFile::CmFile(directoryPath, from).Move(NmFile::CmFile(directoryPath, to));
}

// Settles a main file and its temporary twin, returning true only when the twin has taken the main
// file's place. Without a twin nothing changes. With a readable main file the twin is deleted;
// with an unreadable or absent one the twin is moved in. Any CmError on the way comes out as a
// CmDatabaseError that carries the cause.
bool CmDatabaseStorage::RecoverFromTemporaryFile(const std::string& directoryPath, const std::string& mainName,
                                                 const std::string& temporaryName)
{
    try
    {
        const NmFile::CmDirectory directory(directoryPath);
        const NmFile::CmFile temporary(directoryPath, temporaryName);
        const NmFile::CmFile main(directoryPath, mainName);
        if (!FileExists(temporary))
            return false;
        if (FileExists(main))
        {
            if (IsReadableConfigurationFile(directoryPath, mainName))
            {
                temporary.Delete(0);
                return false;
            }
            // The twin is still on disk at this point, so if the process ends before the move, the
            // next call finds no main file and completes the replacement.
            main.Delete(0);
        }
        temporary.Move(main);
        // The main file's new name must outlive a power loss: the next settling no longer sees
        // the twin it came from.
        if (!NmPlatform::SyncDirectory(directory.GetPath()))
            throw NmError::CmSystemError(QM_LOCATION, "Error syncing directory '" + directoryPath + "'!");
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error while deleting or moving the temporary config file", 0, error);
    }
}

bool CmDatabaseStorage::DirectoryExists(const NmFile::CmDirectory& directory)
{
    return directory.GetStatus() == NmFile::DirectoryStatusDirectory;
}

void CmDatabaseStorage::CreateDirectory(const NmFile::CmDirectory& directory, bool recursive)
{
    directory.Make(recursive);
}

// The result tells whether this call made the directory, so a caller can know what it may have to
// undo.
bool CmDatabaseStorage::CreateDirectoryIfMissing(const NmFile::CmDirectory& directory, bool recursive)
{
    if (DirectoryExists(directory))
        return false;
    directory.Make(recursive);
    return true;
}

void CmDatabaseStorage::CreateDirectoryWithRetry(const NmFile::CmDirectory& directory)
{
    RunWithRetry([&] { directory.Make(false); }, nullptr);
}

void CmDatabaseStorage::CreateDirectoryIfMissingWithRetry(const NmFile::CmDirectory& directory)
{
    // Because the test is part of the retried operation, a directory that someone else creates
    // after a failed attempt is accepted on the next one.
    RunWithRetry([&] { CreateDirectoryIfMissing(directory, true); }, nullptr);
}

// Makes the missing levels above the directory but never the directory itself: for D:\data\db with
// D:\data absent, only D:\data is made.
void CmDatabaseStorage::EnsureParentDirectoryExists(const NmFile::CmDirectory& directory)
{
    const std::string path = directory.GetPath();
    // Checked first, so a missing root is reported by name instead of as a failed attempt to
    // create folders.
    if (!DirectoryExists(NmFile::CmDirectory(directory.GetRoot())))
        throw CmDatabaseError(QM_LOCATION, "The root folder does not exist for " + path, 0);
    if (DirectoryExists(directory))
        return;
    const NmFile::CmDirectory parent(directory.GetParentPath());
    // An empty parent path means there is nothing above to create.
    if (parent.GetPath().empty() || DirectoryExists(parent))
        return;
    try
    {
        parent.Make(true);
    }
    catch (const NmFile::CmFileError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error ensuring that the parent directory for a storage exists.", 0, error);
    }
}

bool CmDatabaseStorage::IsSubdirectoryOf(const NmFile::CmDirectory& directory, const NmFile::CmDirectory& ancestor)
{
    return directory.IsSubdirectoryOf(ancestor);
}

std::list<NmFile::CmDirectory> CmDatabaseStorage::ListDirectories(const NmFile::CmDirectory& directory)
{
    try
    {
        // An empty path stands for the top level, where the roots are the directories to show.
        if (directory.GetPath().empty())
            return NmFile::CmDirectory::GetRoots(NmFile::DriveMaskAll);
        std::list<NmFile::CmFile> files;
        std::list<NmFile::CmDirectory> directories;
        directory.List(files, directories);
        return directories;
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error listing visible directories of database!", ListDirectoriesErrorType,
                              error);
    }
}

void CmDatabaseStorage::ListFolder(const std::string& path, std::list<NmFile::CmFile>& files)
{
    // The listing starts its lists afresh; the caller's entries stay.
    std::list<NmFile::CmFile> found;
    std::list<NmFile::CmDirectory> directories;
    NmFile::CmDirectory::ListDirectory(path, found, directories);
    // Splicing moves the entries without copying. It happens after the listing, so a listing that
    // throws leaves the caller's list unchanged.
    files.splice(files.end(), found);
}

std::vector<std::pair<std::string, std::string>> CmDatabaseStorage::GetFixedDrives()
{
    std::vector<std::pair<std::string, std::string>> drives;
    for (const NmFile::CmDirectory& root : NmFile::CmDirectory::GetRoots(NmFile::DriveMaskFixed))
        drives.emplace_back(root.GetPath(), root.GetVolumeName());
    return drives;
}

uint64_t CmDatabaseStorage::GetAvailableSpace(const NmFile::CmDirectory& directory)
{
    return directory.GetAvailableSpace();
}

std::pair<uint64_t, uint64_t> CmDatabaseStorage::GetDiskSpace(const NmFile::CmDirectory& directory)
{
    try
    {
        const uint64_t available = directory.GetAvailableSpace();
        // The pair is available space first, then total. If either query fails both become 0, so a
        // total of 0 means unknown and must not be used as a divisor.
        return {available, NmFile::CmDirectory::GetTotalSpace(directory.GetPath())};
    }
    catch (const NmError::CmError&)
    {
        return {0, 0};
    }
}

uint64_t CmDatabaseStorage::GetFolderSize(const std::string& path, uint64_t& folderCount)
{
    std::map<std::string, uint64_t> files;
    std::set<std::string> directories;
    NmFile::CmDirectory::IndexDirectory(path, files, directories);
    uint64_t bytes = 0;
    for (const auto& [name, size] : files)
        bytes += size;
    // Written only after indexing has succeeded; on an exception the caller's variable keeps its
    // old value.
    folderCount = directories.size();
    return bytes;
}

void CmDatabaseStorage::MoveDirectory(const NmFile::CmDirectory& directory, const NmFile::CmDirectory& target)
{
    directory.Move(target);
}

void CmDatabaseStorage::MoveDirectoryWithRetry(const NmFile::CmDirectory& directory, const NmFile::CmDirectory& target)
{
    RunWithRetry([&] { directory.Move(target); }, nullptr);
}

void CmDatabaseStorage::MoveFolderWithRetry(const std::string& path, const std::string& targetPath)
{
    RunWithRetry([&] { NmFile::CmDirectory::Move(path, targetPath); }, nullptr);
}

void CmDatabaseStorage::RemoveDirectoryContents(const std::string& path)
{
    try
    {
        std::list<NmFile::CmFile> files;
        std::list<NmFile::CmDirectory> directories;
        NmFile::CmDirectory::ListDirectory(path, files, directories);
        // Each entry gets its own full set of attempts. The first one that exhausts them ends the
        // whole pass, so the entries after it stay as well, and the caller is not told.
        for (const NmFile::CmFile& file : files)
            RemoveFileWithRetry(file);
        for (const NmFile::CmDirectory& directory : directories)
            RemoveFolderWithRetry(directory);
    }
    catch (const NmError::CmError&)
    {
        // What could not go stays; callers only want the room back where it can be had.
    }
}

void CmDatabaseStorage::RemoveTableDirectory(const NmFile::CmDirectory& directory)
{
    RemoveFolderWithRetry(directory);
}

void CmDatabaseStorage::RemoveFolderWithRetry(const NmFile::CmDirectory& directory)
{
    RunWithRetry([&] { directory.Remove(true, 0); }, nullptr);
}

void CmDatabaseStorage::RemoveFolderIfExistsWithRetry(const std::string& path)
{
    const NmFile::CmDirectory directory(path);
    // Tested once, outside the retries, unlike in RemoveFileIfExistsWithRetry.
    if (DirectoryExists(directory))
        RemoveFolderWithRetry(directory);
}

uint64_t CmDatabaseStorage::CountTableDirectoryFiles(const NmFile::CmDirectory& directory)
{
    uint64_t count = 0;
    NmFile::CmDirectory::Enumerate(directory.GetPath(), true,
                                   [&](const std::string&, const std::string&, uint64_t, bool isDirectory)
                                   {
                                       if (!isDirectory)
                                           ++count;
                                       return true;
                                   });
    return count;
}

bool CmDatabaseStorage::CopyTableDirectory(const NmFile::CmDirectory& source, const NmFile::CmDirectory& target,
                                           ImArchiveProgressCallback& progress, NmInterface::ImTable& table)
{
    // The table is asked again at each callback, so one that becomes inactive during the copy is
    // noticed midway. The lambda holds a reference, so the table must outlive this call.
    return CopyTableDirectory(source, target, progress, [&table] { return table.IsActive(); });
}

bool CmDatabaseStorage::CopyTableDirectory(const NmFile::CmDirectory& source, const NmFile::CmDirectory& target,
                                           ImArchiveProgressCallback& progress, const std::function<bool()>& isActive)
{
    // Counted in a separate pass before copying, as the percentage needs a total; it is not
    // refreshed if files come or go meanwhile.
    const uint64_t total = CountTableDirectoryFiles(source);
    // Keeps the divisor nonzero for a source without files.
    const double divisor = total == 0 ? 1.0 : static_cast<double>(total);
    uint64_t copied = 0;
    return NmFile::CmDirectory::Copy(source.GetPath(), target.GetPath(),
                                     [&](bool isDirectory)
                                     {
                                         if (!isActive())
                                             return false;
                                         // Directories are not in the total, so they must not
                                         // advance the progress either.
                                         if (isDirectory)
                                             return true;
                                         ++copied;
                                         // With 4 files the reported values are 25, 50, 75 and
                                         // 100. The callback's own answer is handed back to the
                                         // copy, so progress can refuse to continue just as an
                                         // inactive table does.
                                         return progress.SetProgress(static_cast<double>(copied) * 100.0 / divisor);
                                     });
}
} // namespace NmDatabase
