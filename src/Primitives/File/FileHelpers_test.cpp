/*
 * Checks the directory helpers on real trees in a temporary directory: walking, copying, creating
 * and deleting. Walk collects what an enumeration reports into a list, and CodeOf turns a thrown
 * file error into numbers, so that the tests compare plain values. Failures come from faults
 * injected for one call on one path. Symbolic links that lead back into a tree or out of it show
 * that neither walking, copying nor deleting goes through them.
 */
#include "Primitives/File/Directory.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/FileTestSupport.h"
#include "Primitives/File/posix/FileHelpersOS.h"

#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using NmFile::CmDirectory;
using NmFile::CmFileError;
using NmFile::CmFileHelpersOS;
using NmFileTest::ReadBytes;
using NmFileTest::WriteBytes;
using NmPlatform::CmFileFaults;
using NmPlatform::EmFileCall;

namespace
{
// One call of the walk's callback. The list keeps the calls in the order they came, which lets a
// test compare positions.
struct SmSeen
{
    std::string directory, name;
    uint64_t size;
    bool isDirectory;
};

// Runs a walk and returns its reports. The entry named stopAt is recorded before it is answered
// with false, so it is the last element when the walk ends there. The walk's own answer goes to
// result, if one is given.
std::vector<SmSeen> Walk(const std::string& path, bool recursive, bool* result = nullptr,
                         const std::string& stopAt = std::string())
{
    std::vector<SmSeen> seen;
    const bool done = CmFileHelpersOS::Enumerate(
        path, recursive,
        [&](const std::string& directory, const std::string& name, uint64_t size, bool isDirectory)
        {
            seen.push_back({directory, name, size, isDirectory});
            return name != stopAt;
        });
    if (result != nullptr)
        *result = done;
    return seen;
}

// Returns the code of the CmFileError that the action throws, or 999 when it throws nothing. In
// the chain, a link that is not a CmFileError counts as 1000. Both numbers lie outside
// FileErrorCode, which ends at 29. An exception of another type is not caught here and fails the
// test.
uint32_t CodeOf(const std::function<void()>& action, std::vector<uint32_t>* chain = nullptr)
{
    try
    {
        action();
    }
    catch (const CmFileError& error)
    {
        if (chain != nullptr)
        {
            // Starts at the caught error itself, so the chain reads from the outermost error to
            // the innermost cause.
            for (const NmError::CmError* link = &error; link != nullptr; link = link->GetInnerError())
            {
                auto file = dynamic_cast<const CmFileError*>(link);
                chain->push_back(file != nullptr ? file->GetErrorCode() : 1000);
            }
        }
        return error.GetErrorCode();
    }
    return 999;
}
} // namespace

TEST(FileHelpers, EnumerateWalksWithoutFollowingLinks)
{
    // The link sub/up made below points back at the root: a walk that followed it would meet the
    // same tree again inside itself.
    NmTestSupport::CmTempDirectory temp;
    const std::string root = temp / "w";
    std::filesystem::create_directories(root + "/sub/deeper");
    WriteBytes(root + "/a", "12345");
    WriteBytes(root + "/sub/deeper/b", "12");
    ::symlink(root.c_str(), (root + "/sub/up").c_str());

    bool result = false;
    // A directory without entries makes no callback, and the walk still counts as completed.
    std::filesystem::create_directory(temp / "empty");
    EXPECT_TRUE(Walk(temp / "empty", true, &result).empty());
    EXPECT_TRUE(result);

    const std::vector<SmSeen> all = Walk(root, true, &result);
    EXPECT_TRUE(result);
    // The five are a, sub, sub/deeper, sub/deeper/b and the link sub/up.
    ASSERT_EQ(5u, all.size());
    // The test assumes no order among siblings, so it looks the positions up by name.
    size_t subAt = all.size(), deeperAt = all.size(), bAt = all.size();
    for (size_t i = 0; i < all.size(); ++i)
    {
        const SmSeen& s = all[i];
        if (s.name == "a")
        {
            EXPECT_EQ(5u, s.size);
        }
        if (s.name == "sub")
            subAt = i;
        if (s.name == "deeper")
            deeperAt = i;
        if (s.name == "b")
        {
            bAt = i;
            EXPECT_EQ(root + "/sub/deeper", s.directory);
        }
        if (s.name == "up")
        {
            // The link's target is a directory, but the report is about the link itself.
            EXPECT_FALSE(s.isDirectory);
        }
        EXPECT_EQ(s.isDirectory, s.name == "sub" || s.name == "deeper") << s.name;
    }
    // A directory is reported before its contents.
    EXPECT_LT(subAt, deeperAt);
    EXPECT_LT(deeperAt, bAt);
    // Without recursion only the root's own entries, a and sub, are reported.
    EXPECT_EQ(2u, Walk(root, false).size());

    // A false deep inside ends every level; a directory answered with false is not entered.
    const std::vector<SmSeen> stopped = Walk(root, true, &result, "b");
    EXPECT_FALSE(result);
    EXPECT_EQ("b", stopped.back().name);
    const std::vector<SmSeen> notEntered = Walk(root, true, &result, "sub");
    EXPECT_FALSE(result);
    EXPECT_EQ("sub", notEntered.back().name);

    std::vector<uint32_t> chain;
    EXPECT_EQ(NmFile::FileErrorListDirectory, CodeOf([&] { Walk(temp / "missing", true); }, &chain));
    // The outer error is the walk's own; the refused system call sits inside it as an error of
    // another type.
    EXPECT_EQ((std::vector<uint32_t>{16, 1000}), chain);
    EXPECT_TRUE(CmDirectory::Enumerate(root, false, [](auto&&...) { return true; }));
}

TEST(FileHelpers, CopyMergesCancelsAndKeepsLinks)
{
    NmTestSupport::CmTempDirectory temp;
    NmPlatform::CmFileFaultScope faults;
    const std::string source = temp / "src";
    const std::string target = temp / "dst";
    std::filesystem::create_directories(source + "/l1/l2");
    std::filesystem::create_directories(temp / "outside");
    WriteBytes(temp / "outside/secret", "not copied");
    WriteBytes(source + "/same", "new");
    WriteBytes(source + "/l1/l2/deep", "deep");
    ::symlink((temp / "outside").c_str(), (source + "/l1/out").c_str());
    // The target already exists: its file same is to be overwritten, while other has no
    // counterpart in the source and must survive the merge.
    std::filesystem::create_directory(target);
    WriteBytes(target + "/same", "old");
    WriteBytes(target + "/other", "kept");

    int directories = 0, files = 0;
    EXPECT_TRUE(CmDirectory::Copy(source, target,
                                  [&](bool directory)
                                  {
                                      // The conditional yields the variable itself, so the
                                      // increment lands on the counter it picks.
                                      ++(directory ? directories : files);
                                      return true;
                                  }));
    // The directories are l1 and l1/l2; the source root is not announced. The files are same, deep
    // and the link out, which counts as a file.
    EXPECT_EQ(2, directories);
    EXPECT_EQ(3, files);
    EXPECT_EQ("new", ReadBytes(target + "/same"));
    EXPECT_EQ("kept", ReadBytes(target + "/other"));
    EXPECT_EQ("deep", ReadBytes(target + "/l1/l2/deep"));
    // The link is copied as a link: the tree outside is not pulled in.
    EXPECT_EQ(temp / "outside", std::filesystem::read_symlink(target + "/l1/out").string());

    const std::string second = temp / "second";
    WriteBytes(source + "/zz", "z");
    // The callback accepts directories and refuses the first file, so the copy must answer false
    // after a single file call.
    int fileCalls = 0;
    EXPECT_FALSE(CmFileHelpersOS::CopyDirectory(source, second,
                                                [&](bool directory)
                                                {
                                                    fileCalls += directory ? 0 : 1;
                                                    return directory;
                                                }));
    EXPECT_EQ(1, fileCalls);
    size_t copied = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(second))
        copied += entry.is_directory() ? 0 : 1;
    EXPECT_EQ(1u, copied);

    // A failed file copy: code 21 around the walk's 16 around the system error.
    CmFileFaults::Inject(EmFileCall::CopyFile, source + "/same", NmPlatform::ErrorDiskFull);
    std::vector<uint32_t> chain;
    EXPECT_EQ(NmFile::FileErrorCopyDirectory,
              CodeOf([&] { CmDirectory::Copy(source, temp / "third", [](bool) { return true; }); }, &chain));
    EXPECT_EQ((std::vector<uint32_t>{21, 16, 1000}), chain);

    // A FIFO in the tree is refused rather than read forever.
    ::mkfifo((source + "/fifo").c_str(), 0600);
    EXPECT_EQ(NmFile::FileErrorCopyDirectory,
              CodeOf([&] { CmDirectory::Copy(source, temp / "fourth", [](bool) { return true; }); }));
}

TEST(FileHelpers, CreateAndDeleteTrees)
{
    NmTestSupport::CmTempDirectory temp;
    NmPlatform::CmFileFaultScope faults;
    const std::string deep = temp / "a/b/c";
    CmFileHelpersOS::CreateFolder(deep, true);
    EXPECT_TRUE(CmFileHelpersOS::IsDirectory(deep));
    // Without the flag, a folder that already exists is an error, and so is a missing parent, here
    // x.
    EXPECT_EQ(NmFile::FileErrorMakeDirectory, CodeOf([&] { CmFileHelpersOS::CreateFolder(deep, false); }));
    EXPECT_EQ(NmFile::FileErrorMakeDirectory, CodeOf([&] { CmFileHelpersOS::CreateFolder(temp / "x/y", false); }));

    std::filesystem::create_directories(temp / "outside");
    WriteBytes(temp / "outside/keep", "k");
    WriteBytes(temp / "a/one", "1");
    WriteBytes(temp / "a/b/two", "2");
    ::symlink((temp / "outside").c_str(), (temp / "a/b/c/out").c_str());

    // A file that cannot be deleted stops the deletion at that file.
    CmFileFaults::Inject(EmFileCall::Delete, temp / "a/b/two", NmPlatform::ErrorAccessDenied);
    std::vector<uint32_t> chain;
    EXPECT_EQ(NmFile::FileErrorListDirectory, CodeOf([&] { CmFileHelpersOS::DeleteDirectory(temp / "a"); }, &chain));
    // The failure happens in a/b, one level below the tree's root, and arrives wrapped twice in
    // the list-directory code.
    EXPECT_EQ((std::vector<uint32_t>{16, 16, 1000}), chain);
    EXPECT_TRUE(CmFileHelpersOS::IsDirectory(temp / "a"));

    // The injected fault was used up by the first attempt, so the same call now gets through. The
    // link in a/b/c goes with the tree, and the file behind it stays.
    CmFileHelpersOS::DeleteDirectory(temp / "a");
    EXPECT_FALSE(CmFileHelpersOS::IsDirectory(temp / "a"));
    EXPECT_EQ("k", ReadBytes(temp / "outside/keep"));

    // A link named as the tree: the link goes, its target stays.
    ::symlink((temp / "outside").c_str(), (temp / "l").c_str());
    CmFileHelpersOS::DeleteDirectory(temp / "l");
    EXPECT_EQ("k", ReadBytes(temp / "outside/keep"));
    // Only the contents go. The directory must remain, because is_empty throws for a path that
    // does not exist.
    CmFileHelpersOS::DeleteDirectoryContents(temp / "outside");
    EXPECT_TRUE(std::filesystem::is_empty(temp / "outside"));
}
