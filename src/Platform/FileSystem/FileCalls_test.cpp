/*
 * Runs the file calls against real files in a temporary folder and checks three things: the
 * result, the last error and what is then on the disk. Faults are injected by call and path just
 * before the call that should meet them, and a repeated call shows that a used-up fault is gone.
 * Content is written and read back through plain standard streams, so the checks do not rest on
 * the calls under test. Cases needing a second file system use /dev/shm when it is there.
 */
#include "Platform/FileSystem/FileCalls.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace NmPlatform;

namespace
{
// Replaces any earlier content. The unnamed stream is destroyed at the end of the statement, which
// flushes and closes the file before the caller goes on.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a test expecting content fails there
// without a separate check.
std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace

TEST(FileFaults, FailTheChosenCallsAndAreUsedUp)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string path = temp / "f";
    Write(path, "x");
    // Two failures after one call let through: of four opens the first succeeds, the second and
    // third fail with the sharing violation, and the fourth succeeds again.
    CmFileFaults::Inject(EmFileCall::Open, path, ErrorSharingViolation, 2, 1);
    EXPECT_EQ(2u, CmFileFaults::Pending(EmFileCall::Open, path));
    const int first = OpenFile(path, O_RDONLY, 0);
    EXPECT_GE(first, 0);
    ::close(first);
    for (int i = 0; i < 2; ++i)
    {
        // Cleared in each round so the code checked below must come from this very open and not
        // from the one before.
        SetLastError(0);
        EXPECT_EQ(-1, OpenFile(path, O_RDONLY, 0));
        EXPECT_EQ(ErrorSharingViolation, GetLastError());
    }
    const int again = OpenFile(path, O_RDONLY, 0);
    EXPECT_GE(again, 0);
    // Other paths and other calls are not touched.
    CmFileFaults::Inject(EmFileCall::Read, temp / "other", ErrorFileOffline);
    char byte = 0;
    uint32_t done = 0;
    EXPECT_TRUE(ReadFile(again, path, &byte, 1, done));
    EXPECT_EQ(1u, done);
    CmFileFaults::Inject(EmFileCall::WriteShort, path, 1);
    ::close(again);
    // The short-write fault does not fail the call: it returns true with 2 of the 4 bytes counted,
    // and the file holds just "ab". Callers therefore have to look at the count as well as the
    // result.
    const int out = OpenFile(path, O_WRONLY | O_TRUNC, 0);
    EXPECT_TRUE(WriteFile(out, path, "abcd", 4, done));
    EXPECT_EQ(2u, done);
    ::close(out);
    EXPECT_EQ("ab", Read(path));
    CmFileFaults::SetOffline(path, true);
    EXPECT_TRUE(CmFileFaults::IsOffline(path));
    CmFileFaults::Clear();
    EXPECT_FALSE(CmFileFaults::IsOffline(path));
}

TEST(FileCalls, ReadAtAnOffsetLeavesThePositionAndAsksTheSeam)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string path = temp / "f";
    Write(path, "abcdef");
    const int fd = OpenFile(path, O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    char bytes[4] = {};
    uint32_t done = 0;
    // Three bytes from offset 2 of "abcdef" are "cde".
    EXPECT_TRUE(ReadFileAt(fd, path, bytes, 3, 2, done));
    EXPECT_EQ(3u, done);
    EXPECT_EQ("cde", std::string(bytes, 3));
    // Offset 6 is the file's length, so this read succeeds with a count of 0: the end of the file
    // is not an error.
    EXPECT_TRUE(ReadFileAt(fd, path, bytes, 4, 6, done));
    EXPECT_EQ(0u, done);
    // Still at 0 after both reads, so reads at an offset can be mixed with ordinary ones on the
    // same descriptor.
    EXPECT_EQ(0, ::lseek(fd, 0, SEEK_CUR));
    CmFileFaults::Inject(EmFileCall::Read, path, ErrorFileOffline);
    SetLastError(0);
    EXPECT_FALSE(ReadFileAt(fd, path, bytes, 1, 0, done));
    EXPECT_EQ(ErrorFileOffline, GetLastError());
    // The failed read above used up the fault, so the same call now reaches the file.
    EXPECT_TRUE(ReadFileAt(fd, path, bytes, 1, 0, done));
    EXPECT_EQ('a', bytes[0]);
    ::close(fd);
}

TEST(FileCalls, WriteAtAnOffsetLeavesThePositionAndAsksTheSeam)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string path = temp / "f";
    Write(path, "abcdef");
    const int fd = OpenFile(path, O_RDWR, 0);
    ASSERT_GE(fd, 0);
    uint32_t done = 0;
    // Overwrites "de" and turns "abcdef" into "abcXYf" without changing the length.
    EXPECT_TRUE(WriteFileAt(fd, path, "XY", 2, 3, done));
    EXPECT_EQ(2u, done);
    EXPECT_EQ(0, ::lseek(fd, 0, SEEK_CUR));
    CmFileFaults::Inject(EmFileCall::Write, path, ErrorAccessDenied);
    EXPECT_FALSE(WriteFileAt(fd, path, "Z", 1, 0, done));
    EXPECT_EQ(ErrorAccessDenied, GetLastError());
    EXPECT_EQ(0u, done);
    CmFileFaults::Inject(EmFileCall::WriteShort, path, 1);
    // Starts right at the end of the six bytes and is cut to "pq", which gives the eight bytes
    // "abcXYfpq" checked below.
    EXPECT_TRUE(WriteFileAt(fd, path, "pqrs", 4, 6, done));
    EXPECT_EQ(2u, done);
    ::close(fd);
    EXPECT_EQ("abcXYfpq", Read(path));
}

TEST(FileCalls, OpenRefusesDirectoriesAndNeverWaitsForAPeer)
{
    NmTestSupport::CmTempDirectory temp;
    EXPECT_EQ(-1, OpenFile(temp.Path().string(), O_RDONLY, 0));
    EXPECT_EQ(ErrorAccessDenied, GetLastError());
    EXPECT_EQ(-1, OpenFile(temp / "missing", O_RDONLY, 0));
    EXPECT_EQ(ErrorFileNotFound, GetLastError());
    const std::string fifo = temp / "fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // No writer has the FIFO open, so a plain blocking open for reading would hang the test here.
    const int fd = OpenFile(fifo, O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(CopyFile(fifo, temp / "copy"));
    EXPECT_EQ(ErrorNotSupported, GetLastError());
}

TEST(FileCalls, MoveNeverReplacesAndCopyKeepsModeTimeAndLinks)
{
    NmTestSupport::CmTempDirectory temp;
    Write(temp / "a", "a");
    Write(temp / "b", "b");
    // The refusal must leave the target's content alone, which is why "b" is read back;
    // ReplaceFile then does succeed on the same pair.
    EXPECT_FALSE(MoveFile(temp / "a", temp / "b"));
    EXPECT_EQ(ErrorAlreadyExists, GetLastError());
    EXPECT_EQ("b", Read(temp / "b"));
    EXPECT_TRUE(ReplaceFile(temp / "a", temp / "b"));
    EXPECT_EQ("a", Read(temp / "b"));

    ::chmod((temp / "b").c_str(), 0640);
    // The quarter second in the write time shows whether the copy keeps the part below a second,
    // not just whole seconds.
    const timespec times[2] = {{1500000000, 0}, {1500000000, 250000000}};
    ::utimensat(AT_FDCWD, (temp / "b").c_str(), times, 0);
    // Longer than the one byte copied over it, so any old bytes left behind would show up in the
    // comparison.
    Write(temp / "c", "old content, longer");
    ASSERT_TRUE(CopyFile(temp / "b", temp / "c"));
    struct stat info
    {
    };
    ::stat((temp / "c").c_str(), &info);
    EXPECT_EQ("a", Read(temp / "c"));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ(1500000000, info.st_mtim.tv_sec);
    EXPECT_EQ(250000000, info.st_mtim.tv_nsec);

    ::symlink("b", (temp / "link").c_str());
    // The new link holds the same text "b"; it is not a copy of the file the link leads to.
    ASSERT_TRUE(CopyFile(temp / "link", temp / "link2"));
    EXPECT_EQ("b", std::filesystem::read_symlink(temp / "link2").string());
    // A link in the target's place is replaced, not written through.
    ::symlink("c", (temp / "through").c_str());
    ASSERT_TRUE(CopyFile(temp / "b", temp / "through"));
    EXPECT_FALSE(std::filesystem::is_symlink(temp / "through"));
    EXPECT_EQ("a", Read(temp / "c"));
}

// A copy has every byte of its source, whichever way the kernel lets it copy: within one file
// system, from another one, and from a file that reports no size.
TEST(FileCalls, CopyTakesEveryByteWhateverTheSource)
{
    NmTestSupport::CmTempDirectory temp;
    std::string big(3u << 20, '\0');
    // A pattern of 23 letters does not line up with blocks of a power of two, so a block that is
    // missing, repeated or misplaced changes the content. With the tail the length is 3 MiB and 5
    // bytes, not a whole number of blocks.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    big += "tail!";
    Write(temp / "big", big);
    std::vector<std::string> sources{temp / "big", "/proc/version"};
    if (std::filesystem::is_directory("/dev/shm"))
    {
        sources.push_back("/dev/shm/qm-copy-" + std::to_string(::getpid()));
        Write(sources.back(), big);
    }
    for (const std::string& source : sources)
    {
        SCOPED_TRACE(source);
        // Each round copies over the result of the last, so the short /proc/version has to replace
        // the 3 MiB copy completely.
        ASSERT_TRUE(CopyFile(source, temp / "copy"));
        const std::string expected = Read(source);
        // Without this, a source that could not be read would compare equal to an empty copy.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(expected, Read(temp / "copy"));
    }
    if (sources.size() > 2)
        std::filesystem::remove(sources.back());
}

TEST(FileCalls, MoveAcrossFileSystemsTakesTheWholeTree)
{
    NmTestSupport::CmTempDirectory temp;
    struct stat here
    {
    }, shm{};
    // Equal device numbers mean a single file system, where a rename would do and the copying path
    // would not be exercised.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(temp.Path().c_str(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    std::filesystem::create_directories(temp / "tree/sub");
    Write(temp / "tree/sub/f", "f");
    ::symlink("sub/f", (temp / "tree/l").c_str());
    // The process id keeps test runs going on at the same time from sharing a target.
    const std::string target = "/dev/shm/qm-move-" + std::to_string(::getpid());
    ASSERT_TRUE(MoveFile(temp / "tree", target));
    EXPECT_FALSE(std::filesystem::exists(temp / "tree"));
    EXPECT_EQ("f", Read(target + "/sub/f"));
    // The link arrives with its relative text unchanged, so it leads to the moved file inside the
    // new tree.
    EXPECT_EQ("sub/f", std::filesystem::read_symlink(target + "/l").string());
    // Not over an existing target, and nothing is left half-made.
    std::filesystem::create_directory(temp / "again");
    EXPECT_FALSE(MoveFile(temp / "again", target));
    EXPECT_EQ(ErrorAlreadyExists, GetLastError());
    EXPECT_TRUE(std::filesystem::exists(temp / "again"));
    std::filesystem::remove_all(target);
}

TEST(FileCalls, SyncsFilesAndDirectoriesAndTakeFaults)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string path = temp / "f";
    const int fd = OpenFile(path, O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(SyncFile(fd, path));
    EXPECT_TRUE(SyncDirectory(temp.Path().string()));
    CmFileFaults::Inject(EmFileCall::Sync, path, ErrorFileOffline);
    CmFileFaults::Inject(EmFileCall::SyncDirectory, temp.Path().string(), ErrorAccessDenied);
    SetLastError(0);
    EXPECT_FALSE(SyncFile(fd, path));
    EXPECT_EQ(ErrorFileOffline, GetLastError());
    EXPECT_FALSE(SyncDirectory(temp.Path().string()));
    EXPECT_EQ(ErrorAccessDenied, GetLastError());
    // A descriptor that is not open and a directory that is missing fail with the system's code.
    ::close(fd);
    EXPECT_FALSE(SyncFile(fd, path));
    EXPECT_NE(0u, GetLastError());
    EXPECT_FALSE(SyncDirectory(temp / "missing"));
    EXPECT_EQ(ErrorFileNotFound, GetLastError());
}
