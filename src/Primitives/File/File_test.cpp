#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/FileTestSupport.h"

#include "Primitives/Common/SystemError.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

using NmFile::CmFile;
using NmFile::CmFileError;
using NmFileTest::FileErrorOf;
using NmFileTest::ReadBytes;
using NmFileTest::WriteBytes;
using NmPlatform::CmFileFaults;
using NmPlatform::EmFileCall;

namespace
{
// The system error code at the end of an error's chain.
int32_t InnermostSystemCode(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const NmError::CmError& error)
    {
        const NmError::CmError* link = &error;
        while (link->GetInnerError() != nullptr)
            link = link->GetInnerError();
        if (auto system = dynamic_cast<const NmError::CmSystemError*>(link))
            return system->GetErrorCode();
    }
    return -1;
}
} // namespace

TEST(FilePath, JoinsAndSplitsPathText)
{
    struct
    {
        std::string directory, relative, joined;
    } const joins[] = {{"/data", "x.bin", "/data/x.bin"},
                       {"/data/", "x.bin", "/data/x.bin"},
                       {"C:\\data\\", "x.bin", "C:\\data\\x.bin"},
                       {"", "x.bin", "x.bin"},
                       {"/data", "", "/data"},
                       {"/data", "sub/", "/data/sub/"}};
    for (const auto& c : joins)
        EXPECT_EQ(c.joined, CmFile(c.directory, c.relative).GetPath()) << c.directory << " + " << c.relative;

    struct
    {
        std::string path, name, directory, extension, bare;
    } const splits[] = {{"/a/b.txt", "b.txt", "/a", "txt", "b"},
                        {"C:\\a\\b.txt", "b.txt", "C:\\a", "txt", "b"},
                        {"b.txt", "b.txt", "", "txt", "b"},
                        {"/a/", "", "/a", "", ""},
                        {"/b.txt", "b.txt", "/", "txt", "b"},
                        {"/a.d/b", "b", "/a.d", "d/b", "b"},
                        {"/x/lib.so", "lib.so", "/x", "so", "lib"},
                        {"/x/name.", "name.", "/x", "", "name"},
                        {"/x/plugin.alpha.so", "plugin.alpha.so", "/x", "so", "plugin.alpha"}};
    for (const auto& c : splits)
    {
        const CmFile file(c.path);
        EXPECT_EQ(c.name, file.GetName()) << c.path;
        EXPECT_EQ(c.directory, file.GetDirectoryPath()) << c.path;
        EXPECT_EQ(c.extension, file.GetExtension()) << c.path;
        EXPECT_EQ(c.bare, file.GetNameWithoutExtension()) << c.path;
    }
}

TEST(FilePath, ComparesWithoutLetterCase)
{
    const CmFile upper("/Data/X.BIN");
    const CmFile lower("/data/x.bin");
    EXPECT_TRUE(upper == lower);
    EXPECT_FALSE(upper != lower);
    EXPECT_FALSE(upper < lower);
    EXPECT_FALSE(lower < upper);
    EXPECT_TRUE(CmFile("/a") < CmFile("/b"));
}

TEST(FileDisk, StatusSizeAndTimeStamp)
{
    NmTestSupport::CmTempDirectory temp;
    const std::string file = temp / "f.bin";
    WriteBytes(file, std::string(1234, 'x'));
    ::symlink(temp.Path().c_str(), (temp / "dirlink").c_str());
    ::symlink((temp / "gone").c_str(), (temp / "dangling").c_str());

    EXPECT_EQ(NmFile::FileStatusFile, CmFile(file).GetStatus());
    EXPECT_EQ(NmFile::FileStatusDirectory, CmFile::GetStatusOfPath(temp.Path().string()));
    EXPECT_EQ(NmFile::FileStatusNone, CmFile::GetStatusOfPath(temp / "missing"));
    EXPECT_EQ(NmFile::FileStatusDirectory, CmFile::GetStatusOfPath(temp / "dirlink"));
    EXPECT_EQ(NmFile::FileStatusFile, CmFile::GetStatusOfPath(temp / "dangling"));

    EXPECT_EQ(1234u, CmFile(file).GetSize());
    EXPECT_EQ("Failed to get file size of '" + temp.Path().string() + "'! <- File is not a regular file!",
              FileErrorOf([&] { CmFile::GetSizeOfFile(temp.Path().string()); }, NmFile::FileErrorFileSize));
    EXPECT_EQ(NmPlatform::ErrorFileNotFound, InnermostSystemCode([&] { CmFile::GetSizeOfFile(temp / "missing"); }));
    EXPECT_NE(std::string::npos,
              FileErrorOf([&] { CmFile::GetSizeOfFile(temp / "missing"); }, 2).find("CreateFile failed to open file!"));

    // 2021-11-07 01:30:00.1234567 UTC-5 is in the repeated hour of New York's change back to
    // standard time: the stamp is the UTC instant, whatever the machine's zone.
    const std::string stamped = temp / "stamped";
    WriteBytes(stamped, "x");
    const timespec times[2] = {{1636263000, 123456700}, {1636263000, 123456700}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, stamped.c_str(), times, 0));
    EXPECT_EQ(1636263000123, CmFile(stamped).GetTimeStamp().GetMilliseconds());
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(1636263000123), CmFile(stamped).GetTimeStamp());
    // The same instant as the system's own tool prints it.
    EXPECT_EQ("1636263000.123456700\n", NmFileTest::ToolOutput("stat -c %.9Y " + NmFileTest::Quoted(stamped)));
    EXPECT_EQ("Error getting time stamp of file '" + temp.Path().string() + "'! <- '" + temp.Path().string() +
                  "' is not a regular file!",
              FileErrorOf([&] { CmFile(temp.Path().string()).GetTimeStamp(); }, NmFile::FileErrorTimeStamp));
}

TEST(FileDisk, TouchCreatesAndDates)
{
    NmTestSupport::CmTempDirectory temp;
    const CmFile file(temp / "new");
    const auto start = std::chrono::system_clock::now();
    file.Touch();
    const auto end = std::chrono::system_clock::now();
    ASSERT_EQ(NmFile::FileStatusFile, file.GetStatus());
    EXPECT_EQ(0u, file.GetSize());
    struct stat info
    {
    };
    ASSERT_EQ(0, ::stat(file.GetPath().c_str(), &info));
    EXPECT_EQ(info.st_atim.tv_sec, info.st_mtim.tv_sec);
    EXPECT_EQ(info.st_atim.tv_nsec, info.st_mtim.tv_nsec);
    EXPECT_EQ(0, info.st_mtim.tv_nsec % 1000000);
    const int64_t written = file.GetTimeStamp().GetMilliseconds();
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    EXPECT_GE(written, duration_cast<milliseconds>(start.time_since_epoch()).count() - 1);
    EXPECT_LE(written, duration_cast<milliseconds>(end.time_since_epoch()).count());

    WriteBytes(file.GetPath(), "keep");
    file.Touch();
    EXPECT_EQ("keep", ReadBytes(file.GetPath()));
    EXPECT_EQ("Error touching file '" + temp.Path().string() + "'! <- '" + temp.Path().string() +
                  "' is not a regular file!",
              FileErrorOf([&] { CmFile(temp.Path().string()).Touch(); }, NmFile::FileErrorTouch));
}

TEST(FileDisk, TruncateGrowsShrinksAndChecksRoom)
{
    NmTestSupport::CmTempDirectory temp;
    NmPlatform::CmFileFaultScope faults;
    const CmFile file(temp / "t.bin");
    WriteBytes(file.GetPath(), "0123456789");
    file.Truncate(4, 0);
    EXPECT_EQ("0123", ReadBytes(file.GetPath()));
    file.Truncate(6, 0);
    EXPECT_EQ(std::string("0123\0\0", 6), ReadBytes(file.GetPath()));

    // Growing needs more room than the growth on the file's volume.
    const std::string tooBig = FileErrorOf([&] { file.Truncate(uint64_t{1} << 62, 0); }, NmFile::FileErrorTruncate);
    EXPECT_EQ("Error truncating file '" + file.GetPath() + "'! <- File too big '" + file.GetPath() + "'!", tooBig);
    EXPECT_EQ(6u, file.GetSize());

    EXPECT_EQ("Error truncating file '" + temp.Path().string() + "/missing'! <- Error opening file for write!",
              FileErrorOf([&] { CmFile(temp / "missing").Truncate(0, 0); }, NmFile::FileErrorTruncate));

    // With passes the bytes cut off are overwritten before the cut: stopping the cut (the third
    // open, after the size query and the overwrite) shows the third pattern, a random block.
    WriteBytes(file.GetPath(), std::string(40, 'x'));
    CmFileFaults::Inject(EmFileCall::Open, file.GetPath(), NmPlatform::ErrorSharingViolation, 1, 2);
    FileErrorOf([&] { file.Truncate(8, 3); }, NmFile::FileErrorTruncate);
    const std::string content = ReadBytes(file.GetPath());
    ASSERT_EQ(40u, content.size());
    EXPECT_EQ(std::string(8, 'x'), content.substr(0, 8));
    for (size_t i = 8; i < 40; ++i)
    {
        EXPECT_NE('\xFF', content[i]);
        EXPECT_EQ(content[8 + (i - 8) % 16], content[i]) << i;
    }
    file.Truncate(8, 3);
    EXPECT_EQ(std::string(8, 'x'), ReadBytes(file.GetPath()));
}

TEST(FileDisk, OverwriteRunsThePatternCycle)
{
    NmTestSupport::CmTempDirectory temp;
    const CmFile file(temp / "o.bin");
    struct
    {
        size_t size;
        int32_t passes;
        std::function<bool(const std::string&)> lastPattern;
    } const cases[] = {
        {4096, 1, [](const std::string& s) { return s.find_first_not_of('\0', 100) == std::string::npos; }},
        {4096, 2, [](const std::string& s) { return s.find_first_not_of('\xFF', 100) == std::string::npos; }},
        {4096, 5, [](const std::string& s) { return s.substr(100, 4) == std::string("\0\xFF\0\xFF", 4); }},
        {4096, 6, [](const std::string& s) { return s.substr(100, 4) == std::string("\xFF\0\xFF\0", 4); }},
        // Nine passes over more than the 1 MiB buffer: the cycle of seven, then zeros and ones again.
        {1024 * 1024 + 5, 9,
         [](const std::string& s) { return s.find_first_not_of('\xFF', 100) == std::string::npos; }},
    };
    for (const auto& c : cases)
    {
        WriteBytes(file.GetPath(), std::string(c.size, 'x'));
        file.Overwrite(100, c.passes);
        const std::string content = ReadBytes(file.GetPath());
        ASSERT_EQ(c.size, content.size());
        EXPECT_EQ(std::string(100, 'x'), content.substr(0, 100)) << c.passes;
        EXPECT_TRUE(c.lastPattern(content)) << c.passes;
    }
    WriteBytes(file.GetPath(), "abc");
    file.Overwrite(3, 9);
    file.Overwrite(0, 0);
    EXPECT_EQ("abc", ReadBytes(file.GetPath()));
    EXPECT_EQ(0u, FileErrorOf([&] { CmFile(temp / "missing").Overwrite(0, 1); }, NmFile::FileErrorOverwrite)
                      .find("Error overwriting file '" + (temp / "missing") + "'! <-  : The system cannot find"));
}

TEST(FileDisk, DeleteRemovesFilesAndLinksOnly)
{
    NmTestSupport::CmTempDirectory temp;
    NmPlatform::CmFileFaultScope faults;
    WriteBytes(temp / "f", "x");
    CmFile(temp / "f").Delete(0);
    EXPECT_EQ(NmFile::FileStatusNone, CmFile::GetStatusOfPath(temp / "f"));

    EXPECT_EQ(NmPlatform::ErrorFileNotFound, InnermostSystemCode([&] { CmFile(temp / "f").Delete(0); }));
    EXPECT_EQ("Error deleting file '" + temp.Path().string() + "'! <- '" + temp.Path().string() +
                  "' is not a regular file!",
              FileErrorOf([&] { CmFile(temp.Path().string()).Delete(0); }, NmFile::FileErrorDelete));

    // A link to a directory is deleted itself; what it points to stays whole.
    std::filesystem::create_directory(temp / "target");
    WriteBytes(temp / "target/inside", "keep");
    ::symlink((temp / "target").c_str(), (temp / "link").c_str());
    CmFile(temp / "link").Delete(3);
    EXPECT_EQ(NmFile::FileStatusNone, CmFile::GetStatusOfPath(temp / "link"));
    EXPECT_EQ("keep", ReadBytes(temp / "target/inside"));

    WriteBytes(temp / "busy", "x");
    CmFileFaults::Inject(EmFileCall::Delete, temp / "busy", NmPlatform::ErrorBusy);
    EXPECT_EQ(NmPlatform::ErrorBusy, InnermostSystemCode([&] { CmFile(temp / "busy").Delete(0); }));
    CmFile(temp / "busy").Delete(1);
    EXPECT_EQ(NmFile::FileStatusNone, CmFile::GetStatusOfPath(temp / "busy"));
}

TEST(FileDisk, MoveNeverReplaces)
{
    NmTestSupport::CmTempDirectory temp;
    WriteBytes(temp / "a", "first");
    WriteBytes(temp / "b", "second");
    CmFile(temp / "a").Move(CmFile(temp / "c"));
    EXPECT_EQ("first", ReadBytes(temp / "c"));
    EXPECT_EQ(NmFile::FileStatusNone, CmFile::GetStatusOfPath(temp / "a"));

    EXPECT_EQ(0u, FileErrorOf([&] { CmFile(temp / "c").Move(CmFile(temp / "b")); }, NmFile::FileErrorMoveFile)
                      .find("Error moving file '" + (temp / "c") + "' to file '" + (temp / "b") + "'! <-  : "));
    EXPECT_EQ(NmPlatform::ErrorAlreadyExists,
              InnermostSystemCode([&] { CmFile(temp / "c").Move(CmFile(temp / "b")); }));
    EXPECT_EQ("second", ReadBytes(temp / "b"));
    EXPECT_EQ("first", ReadBytes(temp / "c"));
    FileErrorOf([&] { CmFile(temp.Path().string()).Move(CmFile(temp / "d")); }, NmFile::FileErrorMoveFile);
}

TEST(FileDisk, MoveAcrossFileSystemsCopiesThenRemoves)
{
    struct stat here
    {
    }, shm{};
    NmTestSupport::CmTempDirectory temp;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(temp.Path().c_str(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    const std::string source = temp / "moved";
    const std::string target = "/dev/shm/qm-file-move-" + std::to_string(::getpid());
    WriteBytes(source, "content");
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, source.c_str(), times, 0);
    CmFile(source).Move(CmFile(target));
    EXPECT_EQ(NmFile::FileStatusNone, CmFile::GetStatusOfPath(source));
    EXPECT_EQ("content", ReadBytes(target));
    EXPECT_EQ(1600000000000, CmFile(target).GetTimeStamp().GetMilliseconds());
    ::unlink(target.c_str());
}

TEST(FileDisk, AccessRightsAreTheGroupBits)
{
    NmTestSupport::CmTempDirectory temp;
    const CmFile file(temp / "r");
    WriteBytes(file.GetPath(), "x");
    const std::string stat = "stat -c %A " + NmFileTest::Quoted(file.GetPath());
    ::chmod(file.GetPath().c_str(), 0600);
    struct
    {
        bool allow, read, write, execute;
        std::string mode;
    } const steps[] = {{true, true, true, true, "-rwxrwx---\n"},
                       {false, false, true, false, "-rwxr-x---\n"},
                       {false, true, false, true, "-rwx------\n"},
                       {true, true, false, false, "-rwxr-----\n"},
                       {true, false, false, false, "-rwxr-----\n"}};
    ::chmod(file.GetPath().c_str(), 0700);
    for (const auto& s : steps)
    {
        file.ModifyAccessRights(s.allow, s.read, s.write, s.execute);
        EXPECT_EQ(s.mode, NmFileTest::ToolOutput(stat)) << s.allow << s.read << s.write << s.execute;
    }
    EXPECT_EQ("Error modifying access rights of file '" + temp.Path().string() +
                  "/missing'! <- Error getting pointer to existing DACL of object! : The system cannot find the file "
                  "specified.\r\n",
              FileErrorOf([&] { CmFile(temp / "missing").ModifyAccessRights(true, true, true, true); },
                          NmFile::FileErrorAccessRights));
}
