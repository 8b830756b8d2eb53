/*
 * Checks the storage operations against real files in a temporary directory. Each test gets its
 * own simulated clock, fault scope and directory from a shared fixture, so retry pauses cost no
 * real time and can be asserted as exact milliseconds. Expected files are prepared and inspected
 * through the standard library, and some answers are compared with those of system commands such
 * as df, find and findmnt. Faults are injected for one path and one kind of call just before the
 * operation they should hit. The durability tests go further: they drop or tear unsynced changes
 * and then look at what is left on disk.
 */
#include "Database/Storage/DatabaseStorage.h"

#include "Database/Tasks/ArchiveProgressTestSupport.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/Logger.h"

#include "Primitives/File/FileError.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include "TestSupport/Command.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <utility>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace NmDatabase;
using NmFile::CmDirectory;
using NmFile::CmFile;
using NmPlatform::CmFileFaults;
using NmPlatform::EmFileCall;

namespace
{
void Write(const std::string& path, const std::string& text)
{
    // The stream is a temporary that closes at the end of this statement, so the whole text is in
    // the file before the next line of a test runs. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
// must tell the two apart also ask Exists.
std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    // symlink_status does not follow links, so a dangling link still counts as existing, and a
    // removal that left one behind would be noticed.
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

uint64_t Number(const std::string& command)
{
    // stoull skips leading blanks and stops at the newline that ends the command's output. Output
    // that does not start with a number throws and so fails the test.
    return std::stoull(NmTestSupport::CommandOutput(command));
}

std::string Quoted(const std::filesystem::path& path)
{
    return NmTestSupport::ShellQuoted(path.string());
}

// Keeps warnings and errors apart and in order of arrival, so that a test can count the retried
// failures separately from the final one.
struct SmRecordingLogger : VoidLogger
{
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    void LogWarning(const std::string& text) override { warnings.push_back(text); }
    void LogError(const std::string& text) override { errors.push_back(text); }
};

using SmProgress = NmArchiveTest::SmRecordingProgress;

// Retries pause on the simulated clock, which moves at once; the pauses show as clock time.
class DatabaseStorage : public testing::Test
{
protected:
    // The time since the fixture was built, not since the last check: a test with several retried
    // operations has to expect the running sum.
    int64_t ElapsedMilliseconds() const { return (NmPlatform::CmClock::MonotonicNanoseconds() - m_start) / 1'000'000; }

    // Declared before m_start because members are initialised in this order: the start time has to
    // be read from the simulated clock.
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    int64_t m_start = NmPlatform::CmClock::MonotonicNanoseconds();
    NmPlatform::CmFileFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
};
} // namespace

// Five attempts have four gaps between them, so the time is 4 x 200 = 800 ms; no pause follows the
// last failure.
TEST_F(DatabaseStorage, RetriesFiveTimesWithFourPausesAndLogsEachFailure)
{
    SmRecordingLogger logger;
    uint32_t calls = 0;
    const auto failing = [&]
    {
        ++calls;
        throw NmError::CmError("Here", "it broke");
    };
    try
    {
        CmDatabaseStorage::RunWithRetry(failing, &logger);
        FAIL() << "the fifth failure must reach the caller";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("it broke", error.what());
    }
    EXPECT_EQ(5u, calls);
    EXPECT_EQ(800, ElapsedMilliseconds());
    // The expected text comes from a second error built with the same arguments, so the test does
    // not fix the format of the description itself.
    const std::string description = NmError::CmError("Here", "it broke").GetDescription();
    ASSERT_EQ(4u, logger.warnings.size());
    for (const std::string& warning : logger.warnings)
        EXPECT_EQ("Error occurred:" + description + "\r\nThe operation will be retried", warning);
    ASSERT_EQ(1u, logger.errors.size());
    EXPECT_EQ("Error occurred:" + description + "\r\nNo more retries, the operation will fail", logger.errors[0]);

    // Without a logger nothing is written and the policy is the same; success on the fifth
    // attempt is success.
    calls = 0;
    // The counter reaches 5 on the last permitted attempt, where the lambda returns normally; the
    // four errors before it must not reach the caller.
    CmDatabaseStorage::RunWithRetry(
        [&]
        {
            if (++calls < 5)
                throw NmError::CmError("Here", "busy");
        },
        nullptr);
    EXPECT_EQ(5u, calls);

    // Other exceptions pass at once.
    calls = 0;
    // bad_alloc is not a CmError, so the policy must neither repeat the operation nor log it. The
    // single call and the unchanged four warnings from the first part show both.
    EXPECT_THROW(CmDatabaseStorage::RunWithRetry(
                     [&]
                     {
                         ++calls;
                         throw std::bad_alloc();
                     },
                     &logger),
                 std::bad_alloc);
    EXPECT_EQ(1u, calls);
    EXPECT_EQ(4u, logger.warnings.size());
}

TEST_F(DatabaseStorage, RetriedRemovalSucceedsOnTheFifthAttemptOrPassesTheFifthFailure)
{
    const std::string path = m_temp / "locked";
    Write(path, "x");
    // Four refusals use up attempts one to four and the fifth deletes the file, again after 800 ms
    // of pauses.
    CmFileFaults::Inject(EmFileCall::Delete, path, NmPlatform::ErrorSharingViolation, 4);
    CmDatabaseStorage::RemoveFileWithRetry(CmFile(path));
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(800, ElapsedMilliseconds());

    Write(path, "x");
    // One more refusal than before covers all five attempts, so the error comes out and the file
    // stays.
    CmFileFaults::Inject(EmFileCall::Delete, path, NmPlatform::ErrorSharingViolation, 5);
    EXPECT_THROW(CmDatabaseStorage::RemoveFileWithRetry(CmFile(path)), NmFile::CmFileError);
    EXPECT_TRUE(Exists(path));
    // The clock runs on from the first removal: 800 ms there and 800 ms here.
    EXPECT_EQ(1600, ElapsedMilliseconds());

    // The same policy for directories.
    const CmDirectory made(m_temp / "made");
    // Four refusals again leave just the fifth attempt to make the directory.
    CmFileFaults::Inject(EmFileCall::CreateDirectory, made.GetPath(), NmPlatform::ErrorAccessDenied, 4);
    CmDatabaseStorage::CreateDirectoryWithRetry(made);
    EXPECT_TRUE(CmDatabaseStorage::DirectoryExists(made));
}

TEST_F(DatabaseStorage, ReadsAndWritesWholeFiles)
{
    const CmFile file(m_temp / "data.bin");
    // The explicit length of 6 is needed because the text holds a zero byte, at which a plain
    // literal would end after \"a\". The line ending and the 0xff byte show that nothing is
    // translated on the way.
    const std::string content("a\0b\r\n\xff", 6);
    EXPECT_EQ(6u, CmDatabaseStorage::WriteFile(file, content));
    EXPECT_EQ(content, Read(file.GetPath()));
    EXPECT_EQ(content, CmDatabaseStorage::ReadFile(file));
    // An empty string truncates, and an empty file reads as nothing.
    EXPECT_EQ(0u, CmDatabaseStorage::WriteFile(file, ""));
    EXPECT_EQ(0u, std::filesystem::file_size(file.GetPath()));
    EXPECT_EQ("", CmDatabaseStorage::ReadFile(file));
    // Opening waits out five refusals.
    CmFileFaults::Inject(EmFileCall::Open, file.GetPath(), NmPlatform::ErrorSharingViolation, 5);
    EXPECT_EQ(3u, CmDatabaseStorage::WriteFile(file, "abc"));
    CmFileFaults::Inject(EmFileCall::Open, file.GetPath(), NmPlatform::ErrorSharingViolation, 5);
    EXPECT_EQ("abc", CmDatabaseStorage::ReadFile(file));
    // Each of the two operations waited five times: 2 x 5 x 200 = 2000 ms.
    EXPECT_EQ(2000, ElapsedMilliseconds());
}

TEST_F(DatabaseStorage, WholeFileFailuresCarryTheirCodes)
{
    // Runs the operation and returns the code of its CmFileError, with the message on request. An
    // operation that succeeds gives ~0u, which matches none of the expected codes; an exception of
    // another type passes through and fails the test.
    const auto codeOf = [](const std::function<void()>& operation, std::string* message = nullptr)
    {
        try
        {
            operation();
        }
        catch (const NmFile::CmFileError& error)
        {
            if (message != nullptr)
                *message = error.GetMessage();
            return error.GetErrorCode();
        }
        return ~0u;
    };
    const CmFile missing(m_temp / "missing");
    std::string message;
    // A missing file is not given up at once: it takes the same six openings as a locked one, with
    // five pauses of 200 ms between them.
    EXPECT_EQ(NmFile::FileErrorOpen, codeOf([&] { CmDatabaseStorage::ReadFile(missing); }, &message));
    EXPECT_EQ("Error reading file '" + missing.GetPath() + "'!", message);
    EXPECT_EQ(1000, ElapsedMilliseconds()); // six openings

    const CmFile file(m_temp / "f");
    Write(file.GetPath(), "old");
    // Six refusals exhaust the openings. The old content must survive, since the file may be
    // emptied only once it has been opened.
    CmFileFaults::Inject(EmFileCall::Open, file.GetPath(), NmPlatform::ErrorSharingViolation, 6);
    EXPECT_EQ(NmFile::FileErrorOpen, codeOf([&] { CmDatabaseStorage::WriteFile(file, "new"); }, &message));
    EXPECT_EQ("Error writing file '" + file.GetPath() + "'!", message);
    EXPECT_EQ("old", Read(file.GetPath()));

    CmFileFaults::Inject(EmFileCall::Write, file.GetPath(), NmPlatform::ErrorDiskFull);
    EXPECT_EQ(NmFile::FileErrorWrite, codeOf([&] { CmDatabaseStorage::WriteFile(file, "new"); }, &message));
    // This text has two spaces before the quoted path where the message for a failed opening has
    // one, so the comparison also tells which of the two steps failed.
    EXPECT_EQ("Error writing file  '" + file.GetPath() + "'!", message);
    // The write itself goes through here and only the sync is refused; it still counts as a failed
    // write, because WriteFile promises durable content.
    CmFileFaults::Inject(EmFileCall::Sync, file.GetPath(), NmPlatform::ErrorDiskFull);
    EXPECT_EQ(NmFile::FileErrorWrite, codeOf([&] { CmDatabaseStorage::WriteFile(file, "new"); }));

    CmFileFaults::Inject(EmFileCall::Read, file.GetPath(), NmPlatform::ErrorFileOffline);
    EXPECT_EQ(NmFile::FileErrorRead, codeOf([&] { CmDatabaseStorage::ReadFile(file); }));
    // A file too large to hold whole is refused before anything is allocated.
    std::filesystem::resize_file(file.GetPath(), CmDatabaseStorage::MaximumReadFileSize + 1);
    EXPECT_EQ(NmFile::FileErrorRead, codeOf([&] { CmDatabaseStorage::ReadFile(file); }));
}

// Covers both uses of the probe: a name that was missing must be missing again afterwards, and a
// file that was there must keep its content.
TEST_F(DatabaseStorage, WritabilityProbesLeaveNothingBehindAndKeepWhatExists)
{
    const CmFile probe(m_temp / "probe.txt");
    CanOpenForWrite(probe, true);
    EXPECT_FALSE(Exists(probe.GetPath()));
    // A file that is there (another writer's) is probed and kept, even when asked to delete.
    Write(probe.GetPath(), "theirs");
    CanOpenForWrite(probe, true);
    CanOpenForWrite(probe, false);
    EXPECT_EQ("theirs", Read(probe.GetPath()));

    const CmFile missing(m_temp / "none/x");
    try
    {
        // Without createAndDelete the file has to exist already, so the probe fails here instead
        // of making one.
        CanOpenForWrite(missing, false);
        FAIL();
    }
    catch (const NmError::CmError& error)
    {
        // Compares the exact type, because the catch clause would also accept a derived error such
        // as CmFileError.
        EXPECT_EQ(typeid(NmError::CmError), typeid(error));
        EXPECT_EQ("While checking " + missing.GetPath() + " for writability:No such file or directory",
                  std::string(error.what()));
        EXPECT_NE(std::string::npos, error.GetLocation().find("NmDatabase::CanOpenForWrite"));
    }
    EXPECT_EQ(200, ElapsedMilliseconds()); // one more attempt

    // A directory made for the check goes again; names that exist stay.
    const CmDirectory fresh(m_temp / "a/b");
    // The directory is missing at this point, so the check has to make it, probe both names in it
    // and take it away again.
    CmDatabaseStorage::CheckFilesWritable(fresh, {"one.txt", "two.txt"});
    EXPECT_FALSE(Exists(fresh.GetPath()));
    Write(m_temp / "kept.txt", "k");
    // Here the directory exists beforehand and must stay, along with the file that was in it; only
    // the probe for the missing name is deleted.
    CmDatabaseStorage::CheckFilesWritable(CmDirectory(m_temp.Path().string()), {"kept.txt", "new.txt"});
    EXPECT_EQ("k", Read(m_temp / "kept.txt"));
    EXPECT_FALSE(Exists(m_temp / "new.txt"));
    // The first failure ends the check, and the directory made for it still goes.
    CmFileFaults::Inject(EmFileCall::Open, fresh.GetPath() + "/bad", NmPlatform::ErrorAccessDenied, 2);
    EXPECT_THROW(CmDatabaseStorage::CheckFilesWritable(fresh, {"bad"}), NmError::CmError);
    EXPECT_FALSE(Exists(fresh.GetPath()));
}

TEST_F(DatabaseStorage, ProbesAndSimpleOperations)
{
    const CmDirectory root(m_temp.Path().string());
    std::filesystem::create_directory(m_temp / "dir");
    Write(m_temp / "file", "12345");
    EXPECT_TRUE(CmDatabaseStorage::FileExists(root, "file"));
    // A directory that bears the name does not count as a file, and the reverse holds for
    // DirectoryExists below.
    EXPECT_FALSE(CmDatabaseStorage::FileExists(root, "dir"));
    EXPECT_FALSE(CmDatabaseStorage::FileExists(CmFile(m_temp / "gone")));
    EXPECT_TRUE(CmDatabaseStorage::DirectoryExists(CmDirectory(m_temp / "dir")));
    EXPECT_FALSE(CmDatabaseStorage::DirectoryExists(CmDirectory(m_temp / "file")));
    EXPECT_EQ(5u, CmDatabaseStorage::GetFileSize(m_temp / "file"));
    EXPECT_THROW(CmDatabaseStorage::GetFileSize(m_temp / "gone"), NmFile::CmFileError);

    // A directory of the name is no file to remove.
    EXPECT_FALSE(CmDatabaseStorage::RemoveFileIfExists(root, "dir"));
    EXPECT_TRUE(Exists(m_temp / "dir"));
    EXPECT_FALSE(CmDatabaseStorage::RemoveFileIfExists(root, "gone"));
    CmDatabaseStorage::TouchFile(root, "touched");
    EXPECT_TRUE(CmDatabaseStorage::RemoveFileIfExists(root, "touched"));
    EXPECT_FALSE(Exists(m_temp / "touched"));

    CmDatabaseStorage::RenameFile(root.GetPath(), "file", "renamed");
    EXPECT_EQ("12345", Read(m_temp / "renamed"));
    CmDatabaseStorage::RemoveFileIfExistsWithRetry(root.GetPath(), "renamed");
    EXPECT_FALSE(Exists(m_temp / "renamed"));

    // The result tells whether a directory was made: false for the one that exists, true for the
    // missing pair p/q.
    EXPECT_FALSE(CmDatabaseStorage::CreateDirectoryIfMissing(CmDirectory(m_temp / "dir"), false));
    EXPECT_TRUE(CmDatabaseStorage::CreateDirectoryIfMissing(CmDirectory(m_temp / "p/q"), true));
    CmDatabaseStorage::CreateDirectoryIfMissingWithRetry(CmDirectory(m_temp / "p/q"));
    // Both r and r/s are missing, so this form has to make the parent as well, though it takes no
    // recursive argument.
    CmDatabaseStorage::CreateDirectoryIfMissingWithRetry(CmDirectory(m_temp / "r/s"));
    EXPECT_TRUE(Exists(m_temp / "r/s"));

    // The parent of a storage is made, the storage itself is not.
    CmDatabaseStorage::EnsureParentDirectoryExists(CmDirectory(m_temp / "banks/deep/bank1"));
    EXPECT_TRUE(Exists(m_temp / "banks/deep"));
    EXPECT_FALSE(Exists(m_temp / "banks/deep/bank1"));
    // The parent \"locked\" does not exist yet, so the call has to create it and meets the
    // refusal.
    CmFileFaults::Inject(EmFileCall::CreateDirectory, m_temp / "locked", NmPlatform::ErrorAccessDenied);
    try
    {
        CmDatabaseStorage::EnsureParentDirectoryExists(CmDirectory(m_temp / "locked/bank"));
        FAIL();
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_STREQ("Error ensuring that the parent directory for a storage exists.", error.what());
        // The file error is kept as the inner error, so a caller can still find the cause. The
        // cast gives null if the inner error is missing or of another type.
        EXPECT_NE(nullptr, dynamic_cast<const NmFile::CmFileError*>(error.GetInnerError()));
    }

    CmDatabaseStorage::MoveDirectoryWithRetry(CmDirectory(m_temp / "r"), CmDirectory(m_temp / "r2"));
    CmDatabaseStorage::MoveFolderWithRetry(m_temp / "r2", m_temp / "r3");
    EXPECT_TRUE(Exists(m_temp / "r3/s"));
    CmDatabaseStorage::RemoveFolderIfExistsWithRetry(m_temp / "r3");
    // The second removal finds nothing and must pass quietly, unlike a removal that requires the
    // folder.
    CmDatabaseStorage::RemoveFolderIfExistsWithRetry(m_temp / "r3");
    EXPECT_FALSE(Exists(m_temp / "r3"));
    EXPECT_TRUE(CmDatabaseStorage::IsSubdirectoryOf(CmDirectory(m_temp / "p/q"), root));
    // A directory is not its own sub-directory: the relation is strict.
    EXPECT_FALSE(CmDatabaseStorage::IsSubdirectoryOf(root, root));
}

TEST_F(DatabaseStorage, ListsDirectoriesAndDrives)
{
    std::filesystem::create_directories(m_temp / "sub/below");
    std::filesystem::create_directory(m_temp / ".hidden");
    Write(m_temp / "file", "x");
    // A set makes the comparison independent of the order in which the file system lists entries.
    // Hidden directories belong to the result; files and deeper levels do not.
    std::set<std::string> names;
    for (const CmDirectory& directory : CmDatabaseStorage::ListDirectories(CmDirectory(m_temp.Path().string())))
        names.insert(directory.GetName());
    EXPECT_EQ((std::set<std::string>{".hidden", "sub"}), names);

    // An empty path lists the roots of the mounts, not the working directory's contents.
    std::set<std::string> roots;
    for (const CmDirectory& directory : CmDatabaseStorage::ListDirectories(CmDirectory("")))
        roots.insert(directory.GetPath());
    EXPECT_EQ(1u, roots.count("/"));
    // These mounts are expected only where the paths exist, so that the test also runs on systems
    // without them.
    for (const char* point : {"/proc", "/sys"})
    {
        if (Exists(point))
        {
            EXPECT_EQ(1u, roots.count(point)) << point;
        }
    }

    try
    {
        CmDatabaseStorage::ListDirectories(CmDirectory(m_temp / "missing"));
        FAIL();
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_EQ(14u, error.GetErrorType());
        EXPECT_STREQ("Error listing visible directories of database!", error.what());
        EXPECT_NE(nullptr, error.GetInnerError());
    }

    // The list starts with an entry of its own to show that ListFolder appends. Two entries at the
    // end are that one and \"file\"; the two directories are left out.
    std::list<CmFile> files{CmFile("already")};
    CmDatabaseStorage::ListFolder(m_temp.Path().string(), files);
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ("file", files.back().GetName());

    // Fixed drives: the block-device mounts the system's own table lists.
    std::set<std::string> fixed;
    for (const auto& [root, volume] : CmDatabaseStorage::GetFixedDrives())
    {
        fixed.insert(root);
        EXPECT_FALSE(volume.empty()) << root;
    }
    std::istringstream mounts(NmTestSupport::CommandOutput("findmnt -rn -o TARGET,SOURCE"));
    std::set<std::string> expected;
    // findmnt may add a path in brackets to a source, as in /dev/sda1[/home]. Cutting at the
    // bracket leaves /dev/sda1 to be tested as a block device; without a bracket, find returns
    // npos and substr keeps the whole text.
    for (std::string target, source; mounts >> target >> source;)
        if (source.rfind("/dev/", 0) == 0 && std::filesystem::is_block_file(source.substr(0, source.find('['))))
            expected.insert(target);
    // Checked in one direction only: each mount found here must be among the drives, while further
    // drives do not fail the test.
    for (const std::string& root : expected)
        EXPECT_EQ(1u, fixed.count(root)) << root;
}

TEST_F(DatabaseStorage, MeasuresSpaceAndFolders)
{
    const CmDirectory root(m_temp.Path().string());
    // Free space is read before and after the call, because it can change while the test runs; the
    // answer is held against the lower and the higher reading.
    const uint64_t before = Number("df -B1 --output=avail " + Quoted(m_temp.Path()) + " | tail -1");
    const uint64_t available = CmDatabaseStorage::GetAvailableSpace(root);
    const uint64_t after = Number("df -B1 --output=avail " + Quoted(m_temp.Path()) + " | tail -1");
    // Others write on this volume meanwhile: the answer lies near df's, within 64 MiB.
    EXPECT_LE(std::min(before, after), available + (64u << 20));
    EXPECT_GE(std::max(before, after) + (64u << 20), available);
    const auto [free, total] = CmDatabaseStorage::GetDiskSpace(root);
    EXPECT_GT(free, 0u);
    EXPECT_GE(total, free);
    // A directory that does not exist gives two zeros instead of an error.
    EXPECT_EQ((std::pair<uint64_t, uint64_t>{0, 0}), CmDatabaseStorage::GetDiskSpace(CmDirectory(m_temp / "none")));

    Write(m_temp / "a", std::string(1000, 'a'));
    Write(m_temp / "b", std::string(24, 'b'));
    std::filesystem::create_directories(m_temp / "d1/deeper");
    std::filesystem::create_directory(m_temp / "d2");
    Write(m_temp / "d1/inner", std::string(5000, 'c'));
    uint64_t folders = 0;
    const uint64_t bytes = CmDatabaseStorage::GetFolderSize(root.GetPath(), folders);
    EXPECT_EQ(Number("find " + Quoted(m_temp.Path()) +
                     " -mindepth 1 -maxdepth 1 -type f -printf '%s\\n' | awk '{s+=$1} END {print s+0}'"),
              bytes);
    // 1000 + 24 = 1024 bytes from the two files directly inside. The 5000 bytes in d1/inner are
    // not counted, and neither is d1/deeper among the two folders.
    EXPECT_EQ(1024u, bytes);
    EXPECT_EQ(2u, folders);
}

TEST_F(DatabaseStorage, CopiesTableDirectoriesWithProgress)
{
    const std::filesystem::path source = m_temp.Path() / "table";
    std::filesystem::create_directories(source / "col1");
    std::filesystem::create_directories(source / "col2" / "empty");
    // Four files make each copied file worth 25 percent, which gives the steps 25, 50, 75 and 100
    // below. The empty folder adds nothing to the count.
    for (const char* name : {"config.xml", "col1/pindex.idx", "col1/block0.blk", "col2/pindex.idx"})
        Write((source / name).string(), name);
    const uint64_t count = CmDatabaseStorage::CountTableDirectoryFiles(CmDirectory(source.string()));
    EXPECT_EQ(Number("find " + Quoted(source) + " -type f | wc -l"), count);

    SmProgress progress;
    EXPECT_TRUE(CmDatabaseStorage::CopyTableDirectory(CmDirectory(source.string()), CmDirectory(m_temp / "copy"),
                                                      progress, [] { return true; }));
    EXPECT_EQ((std::vector<double>{25.0, 50.0, 75.0, 100.0}), progress.reported);
    EXPECT_EQ(count, Number("find " + Quoted(m_temp.Path() / "copy") + " -type f | wc -l"));
    EXPECT_EQ("col1/pindex.idx", Read(m_temp / "copy/col1/pindex.idx"));

    // A table that stops being active, or a run that is to stop, ends the copy with false.
    uint32_t asked = 0;
    SmProgress stopped;
    // The table counts as active for the first two questions and as inactive from the third, so
    // the copy ends before all four files are reported.
    EXPECT_FALSE(CmDatabaseStorage::CopyTableDirectory(CmDirectory(source.string()), CmDirectory(m_temp / "copy2"),
                                                       stopped, [&] { return ++asked < 3; }));
    EXPECT_LT(stopped.reported.size(), 4u);
    SmProgress cancel;
    cancel.stopAfter = 1;
    EXPECT_FALSE(CmDatabaseStorage::CopyTableDirectory(CmDirectory(source.string()), CmDirectory(m_temp / "copy3"),
                                                       cancel, [] { return true; }));
    EXPECT_EQ(1u, cancel.reported.size());

    // No files at all: nothing to report, and the folders are copied.
    std::filesystem::create_directories(m_temp / "bare/only");
    SmProgress none;
    EXPECT_TRUE(CmDatabaseStorage::CopyTableDirectory(CmDirectory(m_temp / "bare"), CmDirectory(m_temp / "bare2"), none,
                                                      [] { return true; }));
    EXPECT_TRUE(none.reported.empty());
    EXPECT_TRUE(Exists(m_temp / "bare2/only"));
    // A file that comes after the count found none is reported against a count of one: its
    // progress is 100 %, not a division by zero.
    std::filesystem::create_directories(m_temp / "late/only");
    SmProgress late;
    bool written = false;
    // The callback serves as a hook into the running copy. Its first call comes after the files
    // were counted and before \"only\" is listed, so the new file is copied though the count was
    // zero. exchange returns the old flag, so the file is written just once.
    EXPECT_TRUE(CmDatabaseStorage::CopyTableDirectory(CmDirectory(m_temp / "late"), CmDirectory(m_temp / "late2"), late,
                                                      [&]
                                                      {
                                                          if (!std::exchange(written, true))
                                                              Write(m_temp / "late/only/block0.blk", "late");
                                                          return true;
                                                      }));
    EXPECT_EQ((std::vector<double>{100.0}), late.reported);
    EXPECT_EQ("late", Read(m_temp / "late2/only/block0.blk"));
}

// Files written through the file layer and never synced are gone after a power loss unless
// the tree was synced; a synced tree keeps every file, folder and byte.
TEST_F(DatabaseStorage, SyncedTableDirectorySurvivesAPowerLoss)
{
    const std::filesystem::path table = m_temp.Path() / "table";
    for (const bool synced : {false, true})
    {
        SCOPED_TRACE(synced ? "synced" : "not synced");
        std::filesystem::remove_all(table);
        std::filesystem::create_directories(table);
        // Recording starts when the table directory is already there, so the folder and the files
        // made below are what the power loss can take.
        CmFileFaults::RecordPowerLoss(m_temp.Path().string());
        // Made through the storage, and the files through CmFile, because the loss applies to
        // changes that pass through the file layer.
        CmDatabaseStorage::CreateDirectory(CmDirectory((table / "col").string()), false);
        for (const char* name : {"config.xml", "col/block0.blk"})
        {
            const auto stream =
                CmFile((table / name).string()).OpenOutputFileStream(NmFile::ImFileStream::open_create_always);
            const std::string text = std::string(3000, 'x') + name;
            stream->Write(text.data(), text.size(), NmCommon::ImStreamTypes::mode_default);
        }
        if (synced)
            CmDatabaseStorage::SyncTableDirectory(CmDirectory(table.string()));
        CmFileFaults::ApplyPowerLoss(NmPlatform::EmPowerLoss::DropUnsynced, 0);
        EXPECT_EQ(synced, Exists((table / "col/block0.blk").string()));
        // Read gives an empty string for a missing and for an empty file alike, so the unsynced
        // case accepts either outcome.
        EXPECT_EQ(synced ? std::string(3000, 'x') + "config.xml" : "", Read((table / "config.xml").string()));
    }
    // The last pass of the loop was the synced one, so the table still stands here and config.xml
    // is there to be synced.
    CmFileFaults::Inject(EmFileCall::Sync, (table / "config.xml").string(), 5);
    try
    {
        CmDatabaseStorage::SyncTableDirectory(CmDirectory(table.string()));
        ADD_FAILURE() << "a failed sync passed";
    }
    catch (const NmFile::CmFileError& error)
    {
        EXPECT_EQ(uint32_t(NmFile::FileErrorWrite), error.GetErrorCode());
    }
}

TEST_F(DatabaseStorage, RemovesContentsAndTableDirectories)
{
    const std::filesystem::path dir = m_temp.Path() / "bank";
    std::filesystem::create_directories(dir / "t1" / "c");
    Write((dir / "t1" / "c" / "f").string(), "x");
    Write((dir / "cache.xml").string(), "x");
    Write((dir / "stuck").string(), "x");
    // Five refusals use up the tries for this one item. The others must still be removed, and the
    // next call finds the fault spent and clears the rest.
    CmFileFaults::Inject(EmFileCall::Delete, (dir / "stuck").string(), NmPlatform::ErrorSharingViolation, 5);
    CmDatabaseStorage::RemoveDirectoryContents(dir.string()); // never fails
    EXPECT_TRUE(Exists(dir.string()));
    EXPECT_TRUE(Exists((dir / "stuck").string()));
    CmDatabaseStorage::RemoveDirectoryContents(dir.string());
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // A missing directory is not an error either.
    CmDatabaseStorage::RemoveDirectoryContents((dir / "missing").string());

    std::filesystem::create_directories(dir / "t2" / "c");
    CmDatabaseStorage::RemoveTableDirectory(CmDirectory((dir / "t2").string()));
    EXPECT_FALSE(Exists((dir / "t2").string()));
}

// A main file counts as readable when its XML is complete: \"<config><a>\" leaves its elements
// open, so the twin replaces it, while a complete one wins even over a newer twin.
TEST_F(DatabaseStorage, RecoversFromTemporaryConfigurationFiles)
{
    const std::string valid = "<?xml version=\"1.0\"?><config><a/></config>";
    const struct
    {
        const char* name;
        // Null and the empty string are different cases: no file at all, and a file of zero bytes.
        // Both lose to the twin.
        const char* main; // null: no main file
        const char* temporary;
        bool replaced;
        std::string expected; // main file's content afterwards
    } cases[] = {
        {"no twin", "<x/>", nullptr, false, "<x/>"},
        {"valid main wins", valid.c_str(), "<new/>", false, valid},
        {"damaged main", "<config><a>", "<new/>", true, "<new/>"},
        {"empty main", "", "<new/>", true, "<new/>"},
        {"no main", nullptr, "<new/>", true, "<new/>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = m_temp.Path() / c.name;
        std::filesystem::create_directory(dir);
        if (c.main != nullptr)
            Write((dir / "config.xml").string(), c.main);
        if (c.temporary != nullptr)
            Write((dir / "config.xml.tmp").string(), c.temporary);
        EXPECT_EQ(c.replaced,
                  CmDatabaseStorage::RecoverFromTemporaryFile(dir.string(), "config.xml", "config.xml.tmp"));
        EXPECT_EQ(c.expected, Read((dir / "config.xml").string()));
        EXPECT_FALSE(Exists((dir / "config.xml.tmp").string()));
    }

    // Reuses the directory of the first case, whose main file is now overwritten with text that is
    // not XML, so that recovery has to take the route through the move.
    const std::filesystem::path dir = m_temp.Path() / "no twin";
    Write((dir / "config.xml.tmp").string(), "<new/>");
    Write((dir / "config.xml").string(), "broken");
    // The refusal is set on the twin's path, the source of the move. It comes out as a
    // CmDatabaseError with the file error inside.
    CmFileFaults::Inject(EmFileCall::Move, (dir / "config.xml.tmp").string(), NmPlatform::ErrorAccessDenied);
    try
    {
        CmDatabaseStorage::RecoverFromTemporaryFile(dir.string(), "config.xml", "config.xml.tmp");
        FAIL();
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_STREQ("Error while deleting or moving the temporary config file", error.what());
        EXPECT_NE(nullptr, error.GetInnerError());
    }
}

// Cuts the recovery off at each of its changes, applies a kind of power loss and recovers again.
// Neither starting state has a readable main file, so the twin's content is the only right result
// at any point.
TEST_F(DatabaseStorage, SettlingSurvivesAPowerLossAtEveryChange)
{
    const std::string root = m_temp / "bank";
    const std::string written = "<?xml version=\"1.0\"?>\n<config><tables count=\"2\"/></config>\n";
    // The empty string here means that there is no main file, because prepare skips writing it; in
    // the table of the test above it stands for an empty file.
    for (const char* main : {"<config><tab", ""})
    {
        SCOPED_TRACE(main);
        const auto prepare = [&](const std::string& directory)
        {
            if (*main != '\0')
                Write(directory + "/config.xml", main);
            Write(directory + "/config.xml.tmp", written);
        };
        NmTestSupport::CmCrashRun run(
            root, prepare,
            [&](NmTestSupport::CmCrashRun&)
            { CmDatabaseStorage::RecoverFromTemporaryFile(root, "config.xml", "config.xml.tmp"); });
        // The number of changes is measured instead of fixed, so the loop still covers each crash
        // point when the recovery takes more or fewer steps. At least one is required, or the loop
        // would test nothing.
        const uint64_t changes = run.CountChanges();
        EXPECT_GE(changes, 1u);
        // Points up to the count interrupt a change; the one after it lets the recovery return
        // first. With 3 changes that makes 4 points x 3 modes x 4 seeds = 48 runs for each
        // starting state.
        for (uint64_t point = 1; point <= changes + 1; ++point)
            for (NmPlatform::EmPowerLoss mode :
                 {NmPlatform::EmPowerLoss::KeepAll, NmPlatform::EmPowerLoss::DropUnsynced,
                  NmPlatform::EmPowerLoss::TearUnsynced})
                for (uint64_t seed = 0; seed < 4; ++seed)
                {
                    run.Run(point, mode, seed);
                    // A settling that returned is durable: the twin's content is the main file.
                    if (point > changes)
                    {
                        // Checked before the second recovery, which would otherwise hide a rename
                        // that had returned without being durable.
                        EXPECT_EQ(written, Read(root + "/config.xml")) << static_cast<int>(mode);
                    }
                    // The next start settles again; the bank then has a configuration to read.
                    CmDatabaseStorage::RecoverFromTemporaryFile(root, "config.xml", "config.xml.tmp");
                    // Starts at a value that means failure, so the check below passes only if a
                    // zero exit status was really stored.
                    int status = -1;
                    NmTestSupport::CommandOutput(
                        "xmllint --noout " + NmTestSupport::ShellQuoted(root + "/config.xml") + " 2>&1", &status);
                    EXPECT_EQ(0, status) << "crash point " << point << " mode " << static_cast<int>(mode);
                    EXPECT_EQ(written, Read(root + "/config.xml"));
                    // No twin may be left after the second recovery, whichever side of the rename
                    // the crash fell on.
                    EXPECT_FALSE(Exists(root + "/config.xml.tmp"));
                }
    }
}
