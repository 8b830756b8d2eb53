#include "Primitives/File/Directory.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/FileTestSupport.h"

#include "Primitives/Common/SystemError.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using NmFile::CmDirectory;
using NmFile::CmFile;
using NmFile::CmFileError;
using NmFileTest::FileErrorOf;
using NmFileTest::Quoted;
using NmFileTest::ReadBytes;
using NmFileTest::ToolOutput;
using NmFileTest::WriteBytes;
using NmPlatform::CmFileFaults;
using NmPlatform::EmFileCall;

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

template <class T> std::vector<std::string> Names(const std::list<T>& items)
{
    std::vector<std::string> names;
    for (const T& item : items)
        names.push_back(item.GetName());
    std::sort(names.begin(), names.end());
    return names;
}

// A tree with files at three depths, hidden entries, and links that lead out of the tree, to a
// file in it and nowhere.
struct SmTree
{
    NmTestSupport::CmTempDirectory temp;
    std::string root = temp / "D";
    std::string outside = temp / "outside";

    SmTree()
    {
        std::filesystem::create_directories(root + "/s/t");
        std::filesystem::create_directories(root + "/.h");
        std::filesystem::create_directories(outside);
        WriteBytes(root + "/f1", "1");
        WriteBytes(root + "/.hidden-file", "22");
        WriteBytes(root + "/s/f2", "22");
        WriteBytes(root + "/s/t/f3", "333");
        WriteBytes(root + "/.h/g", "4444");
        WriteBytes(outside + "/big", std::string(100, 'b'));
        ::symlink(outside.c_str(), (root + "/link-dir").c_str());
        ::symlink((root + "/f1").c_str(), (root + "/link-file").c_str());
        ::symlink((root + "/gone").c_str(), (root + "/s/dangling").c_str());
        // A link back up the tree: a walk that followed links would never end.
        ::symlink(root.c_str(), (root + "/s/t/loop").c_str());
    }
};
} // namespace

TEST(DirectoryPath, HoldsPathsWithoutTrailingSeparator)
{
    struct
    {
        std::string given, held;
    } const paths[] = {{"/data/", "/data"},   {"/", "/"},          {"\\", "\\"}, {"", ""},
                       {"/data//", "/data/"}, {"C:\\d\\", "C:\\d"}};
    for (const auto& p : paths)
        EXPECT_EQ(p.held, CmDirectory(p.given).GetPath()) << p.given;

    struct
    {
        std::string base, relative, held;
    } const joins[] = {{"/data", "x", "/data/x"}, {"/data/", "x/", "/data/x"}, {"", "x/", "x"}, {"", "/", ""}};
    for (const auto& j : joins)
        EXPECT_EQ(j.held, CmDirectory(j.base, j.relative).GetPath()) << j.base << " + " << j.relative;
    EXPECT_EQ("/a/b/c", (CmDirectory("/a") + CmDirectory("b/c")).GetPath());
    EXPECT_EQ("/a/f.txt", (CmDirectory("/a/") + CmFile("f.txt")).GetPath());

    struct
    {
        std::string path, parent, root;
        bool absolute;
    } const tests[] = {{"/a/b", "/a", "/", true}, {"/a", "", "/", true},      {"a/b", "a", "./", false},
                       {"a", "", "./", false},    {"a\\b", "a", "./", false}, {"\\temp", "", "./", false}};
    for (const auto& t : tests)
    {
        const CmDirectory directory(t.path);
        EXPECT_EQ(t.parent, directory.GetParentPath()) << t.path;
        EXPECT_EQ(t.root, directory.GetRoot()) << t.path;
        EXPECT_EQ(t.absolute, directory.IsAbsolute()) << t.path;
    }
    EXPECT_EQ(".", CmDirectory(CmDirectory("a/b").GetRoot()).GetPath());

    const CmDirectory deep("/a/b/c");
    EXPECT_TRUE(deep.IsSubdirectoryOf(CmDirectory("/A")));
    EXPECT_TRUE(deep.IsSubdirectoryOf(CmDirectory("/a/B")));
    EXPECT_TRUE(deep.IsSubdirectoryOf(CmDirectory("")));
    EXPECT_FALSE(deep.IsSubdirectoryOf(deep));
    EXPECT_FALSE(deep.IsSubdirectoryOf(CmDirectory("/a/bc")));
    EXPECT_FALSE(deep.IsSubdirectoryOf(CmDirectory("/x/b")));
    EXPECT_TRUE(CmDirectory("/Data") == CmDirectory("/data"));
}

TEST(DirectoryDisk, MakeCreatesMissingAncestorsOnly)
{
    NmTestSupport::CmTempDirectory temp;
    const CmDirectory deep(temp / "x/y/z");
    deep.Make(true);
    EXPECT_EQ(NmFile::DirectoryStatusDirectory, deep.GetStatus());
    EXPECT_EQ("Error making new directory '" + deep.GetPath() +
                  "'! <-  : Cannot create a file when that file already exists.\r\n",
              FileErrorOf([&] { deep.Make(true); }, NmFile::FileErrorMakeDirectory));
    FileErrorOf([&] { deep.Make(false); }, NmFile::FileErrorMakeDirectory);
    // A missing parent without recursion: the directory's own creation fails.
    EXPECT_EQ(0u, FileErrorOf([&] { CmDirectory(temp / "p/q").Make(false); }, NmFile::FileErrorMakeDirectory)
                      .find("Error making new directory '" + (temp / "p/q") + "'!"));
    // An ancestor that cannot be made is the one named.
    CmFileFaults::Inject(EmFileCall::CreateDirectory, temp / "m", NmPlatform::ErrorAccessDenied);
    EXPECT_EQ(0u, FileErrorOf([&] { CmDirectory::MakeDirectory(temp / "m/n", true); }, NmFile::FileErrorMakeDirectory)
                      .find("Error making new directory '" + (temp / "m") + "'!"));
    CmFileFaults::Clear();
    EXPECT_EQ(0, NmFile::MakeSingleDirectory(temp / "single"));
    WriteBytes(temp / "plain", "x");
    EXPECT_EQ(NmFile::DirectoryStatusOther, CmDirectory::GetStatusOfPath(temp / "plain"));
    EXPECT_EQ(NmFile::DirectoryStatusNone, CmDirectory::GetStatusOfPath(temp / "none"));
}

TEST(DirectoryDisk, ListingsMatchFindAndTreatLinksAsFiles)
{
    SmTree tree;
    const CmDirectory root(tree.root);
    std::list<CmFile> files;
    std::list<CmDirectory> directories;
    root.List(files, directories);
    const std::string find = "find " + Quoted(tree.root) + " -mindepth 1 -maxdepth 1 ";
    EXPECT_EQ(Lines(ToolOutput(find + "! -type d -printf '%f\\n'")), Names(files));
    EXPECT_EQ(Lines(ToolOutput(find + "-type d -printf '%f\\n'")), Names(directories));
    for (const CmFile& file : files)
        EXPECT_EQ(tree.root + "/" + file.GetName(), file.GetPath());

    std::list<NmFile::SmFileListEntry> records;
    root.List(records, directories);
    ASSERT_EQ(files.size(), records.size());
    for (const NmFile::SmFileListEntry& record : records)
    {
        const std::string stat = ToolOutput("stat -c '%s %.3Y' " + Quoted(record.m_file.GetPath()));
        const int64_t ms = record.m_lastWriteTime.GetMilliseconds();
        EXPECT_EQ(stat, std::to_string(record.m_size) + " " + std::to_string(ms / 1000) + "." +
                            std::string(3 - std::to_string(ms % 1000).size(), '0') + std::to_string(ms % 1000) + "\n");
    }

    std::list<CmFile> all{CmFile("kept")};
    root.ListFilesRecursive(root, all, false);
    EXPECT_EQ("kept", all.front().GetPath());
    root.ListFilesRecursive(root, all, true);
    std::vector<std::string> relative;
    for (const CmFile& file : all)
        relative.push_back(file.GetPath());
    std::sort(relative.begin(), relative.end());
    EXPECT_EQ(Lines(ToolOutput("find " + Quoted(tree.root) + " ! -type d -printf '%P\\n'")), relative);

    // The total counts every file once, links by their own size, and nothing outside the tree.
    const std::string du = ToolOutput("du -sb " + Quoted(tree.root) + " | cut -f1");
    uint64_t directoryBytes = 0;
    for (const std::string& size : Lines(ToolOutput("find " + Quoted(tree.root) + " -type d -printf '%s\\n'")))
        directoryBytes += std::stoull(size);
    EXPECT_EQ(std::stoull(du) - directoryBytes, root.GetSize());
    EXPECT_EQ(root.GetSize(), CmDirectory::GetDirectorySize(tree.root));

    EXPECT_EQ(0u, FileErrorOf([&] { CmDirectory(tree.temp / "missing").List(files, directories); },
                              NmFile::FileErrorListDirectory)
                      .find("Error listing directory '" + (tree.temp / "missing") + "'! <- Error opening directory!"));
    FileErrorOf([&] { CmDirectory(tree.temp / "missing").GetSize(); }, NmFile::FileErrorDirectorySize);
}

TEST(DirectoryDisk, RecursiveListingOrderAndSizes)
{
    NmTestSupport::CmTempDirectory temp;
    std::filesystem::create_directories(temp / "D/s/t");
    WriteBytes(temp / "D/f1", "1");
    WriteBytes(temp / "D/s/f2", "22");
    WriteBytes(temp / "D/s/t/f3", "333");
    const CmDirectory root(temp / "D");
    std::list<CmFile> files;
    root.ListFilesRecursive(root, files, true);
    std::vector<std::string> paths;
    for (const CmFile& file : files)
        paths.push_back(file.GetPath());
    EXPECT_EQ((std::vector<std::string>{"f1", "s/f2", "s/t/f3"}), paths);
    EXPECT_EQ(6u, root.GetSize());

    std::list<CmFile> none;
    std::list<CmDirectory> noDirectories;
    CmDirectory(temp / "D/s/t").ListFilter(none, noDirectories, [](const std::string&, bool) { return true; });
    EXPECT_EQ(1u, none.size());
    std::filesystem::create_directory(temp / "empty");
    CmDirectory::ListDirectory(temp / "empty", none, noDirectories);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(noDirectories.empty());
}

TEST(DirectoryDisk, FilterHiddenAndIndex)
{
    SmTree tree;
    const CmDirectory root(tree.root);
    EXPECT_EQ((std::vector<std::string>{"s"}), Names(root.ListDirectories(false)));
    EXPECT_EQ((std::vector<std::string>{".h", "s"}), Names(root.ListDirectories(true)));

    WriteBytes(tree.root + "/a.log", "");
    WriteBytes(tree.root + "/b.log", "");
    std::filesystem::create_directory(tree.root + "/dir.log");
    std::vector<std::string> asked;
    std::list<CmFile> files;
    std::list<CmDirectory> directories;
    CmDirectory::ListFilter(tree.root, files, directories,
                            [&](const std::string& name, bool isDirectory)
                            {
                                asked.push_back(name);
                                return !isDirectory && name.size() > 4 && name.substr(name.size() - 4) == ".log";
                            });
    EXPECT_EQ((std::vector<std::string>{"a.log", "b.log"}), Names(files));
    EXPECT_TRUE(directories.empty());
    EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), "."));
    EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), ".."));
    EXPECT_EQ(9u, asked.size());

    NmTestSupport::CmTempDirectory temp;
    WriteBytes(temp / "b", "333");
    WriteBytes(temp / "A", "55555");
    std::filesystem::create_directory(temp / "c");
    std::map<std::string, uint64_t> sizes;
    std::set<std::string> names{"stale"};
    CmDirectory::IndexDirectory(temp.Path().string(), sizes, names);
    EXPECT_EQ((std::map<std::string, uint64_t>{{"A", 5}, {"b", 3}}), sizes);
    EXPECT_EQ("A", sizes.begin()->first);
    EXPECT_EQ((std::set<std::string>{"c"}), names);
    EXPECT_EQ(0u, FileErrorOf([&] { CmDirectory(temp / "none").Index(sizes, names); }, NmFile::FileErrorIndexDirectory)
                      .find("Error indexing directory '"));
}

TEST(DirectoryDisk, RemoveStaysInsideTheTree)
{
    SmTree tree;
    NmPlatform::CmFileFaultScope faults;
    const CmDirectory root(tree.root);
    EXPECT_EQ(0u, FileErrorOf([&] { root.Remove(false, 0); }, NmFile::FileErrorRemoveDirectory)
                      .find("Error removing directory '" + tree.root + "'! <-  : The directory is not empty."));
    root.Remove(true, 0);
    EXPECT_EQ(NmFile::DirectoryStatusNone, root.GetStatus());
    EXPECT_EQ(std::string(100, 'b'), ReadBytes(tree.outside + "/big"));

    // A link in the directory's place: only the link goes.
    ::symlink(tree.outside.c_str(), tree.root.c_str());
    root.Remove(true, 0);
    EXPECT_EQ(NmFile::DirectoryStatusNone, CmDirectory::GetStatusOfPath(tree.root));
    EXPECT_EQ(std::string(100, 'b'), ReadBytes(tree.outside + "/big"));

    // Something that appears while the tree is emptied is taken by the second attempt.
    std::filesystem::create_directories(tree.root + "/x");
    CmFileFaults::Inject(EmFileCall::RemoveDirectory, tree.root, NmPlatform::ErrorDirNotEmpty);
    root.Remove(true, 0);
    EXPECT_EQ(NmFile::DirectoryStatusNone, root.GetStatus());

    std::filesystem::create_directories(tree.root);
    CmFileFaults::Inject(EmFileCall::RemoveDirectory, tree.root, NmPlatform::ErrorDirNotEmpty);
    CmFileFaults::Inject(EmFileCall::ShellOperation, tree.root, NmPlatform::ErrorAccessDenied);
    EXPECT_EQ("Error removing directory '" + tree.root +
                  "'. Retried the remove using the SHFileOperationW function but it failed with error code 5! <-  : "
                  "The directory is not empty.\r\n",
              FileErrorOf([&] { root.Remove(true, 0); }, NmFile::FileErrorRemoveDirectory));
    // Without recursion there is no second attempt.
    CmFileFaults::Inject(EmFileCall::RemoveDirectory, tree.root, NmPlatform::ErrorDirNotEmpty);
    FileErrorOf([&] { root.Remove(false, 0); }, NmFile::FileErrorRemoveDirectory);
    EXPECT_EQ(NmFile::DirectoryStatusDirectory, root.GetStatus());

    // A file that cannot be deleted ends the removal, wrapped in the directory's message.
    WriteBytes(tree.root + "/stuck", "x");
    CmFileFaults::Inject(EmFileCall::Delete, tree.root + "/stuck", NmPlatform::ErrorSharingViolation);
    EXPECT_EQ(0u, FileErrorOf([&] { root.Remove(true, 0); }, NmFile::FileErrorRemoveDirectory)
                      .find("Error removing directory '" + tree.root + "'! <- Error deleting file '"));
    EXPECT_EQ(0, CmDirectory::RemoveTree(tree.root));
    EXPECT_EQ(NmFile::DirectoryStatusNone, root.GetStatus());
}

TEST(DirectoryDisk, MoveRetriesOnceThroughTheShell)
{
    NmTestSupport::CmTempDirectory temp;
    NmPlatform::CmFileFaultScope faults;
    std::filesystem::create_directories(temp / "a/in");
    std::filesystem::create_directories(temp / "taken");
    CmDirectory(temp / "a").Move(CmDirectory(temp / "b"));
    EXPECT_EQ(NmFile::DirectoryStatusDirectory, CmDirectory::GetStatusOfPath(temp / "b/in"));
    EXPECT_EQ(NmFile::DirectoryStatusNone, CmDirectory::GetStatusOfPath(temp / "a"));

    EXPECT_EQ(0u, FileErrorOf([&] { CmDirectory::Move(temp / "b", temp / "taken"); }, NmFile::FileErrorMoveDirectory)
                      .find("Error moving directory '" + (temp / "b") + "' to '" + (temp / "taken") + "'!"));
    WriteBytes(temp / "file", "x");
    EXPECT_EQ("Error moving directory '" + (temp / "file") + "' to '" + (temp / "c") + "'! <- '" + (temp / "file") +
                  "' is not a directory!",
              FileErrorOf([&] { CmDirectory::Move(temp / "file", temp / "c"); }, NmFile::FileErrorMoveDirectory));

    CmFileFaults::Inject(EmFileCall::Move, temp / "b", NmPlatform::ErrorAccessDenied);
    CmDirectory::Move(temp / "b", temp / "c");
    EXPECT_EQ(NmFile::DirectoryStatusDirectory, CmDirectory::GetStatusOfPath(temp / "c/in"));

    CmFileFaults::Inject(EmFileCall::Move, temp / "c", NmPlatform::ErrorAccessDenied);
    CmFileFaults::Inject(EmFileCall::ShellOperation, temp / "c", NmPlatform::ErrorSharingViolation);
    EXPECT_EQ("Error moving directory '" + (temp / "c") + "' to '" + (temp / "d") +
                  "'! <- Retried the move using the SHFileOperationW function but it failed with error code 32! <-  : "
                  "Access is denied.\r\n",
              FileErrorOf([&] { CmDirectory::Move(temp / "c", temp / "d"); }, NmFile::FileErrorMoveDirectory));
    // Another refusal gets no second attempt.
    CmFileFaults::Inject(EmFileCall::Move, temp / "c", NmPlatform::ErrorSharingViolation);
    FileErrorOf([&] { CmDirectory::Move(temp / "c", temp / "d"); }, NmFile::FileErrorMoveDirectory);
    EXPECT_EQ(NmFile::DirectoryStatusDirectory, CmDirectory::GetStatusOfPath(temp / "c"));
}

TEST(DirectoryDisk, DisplayNameWritesDesktopIni)
{
    NmTestSupport::CmTempDirectory temp;
    const CmDirectory folder(temp.Path().string());
    const std::string ini = temp / "desktop.ini";
    EXPECT_EQ(134, folder.SetDisplayName("Bank 1"));
    EXPECT_EQ(134u, CmFile(ini).GetSize());
    // Read back by a decoder of its own: UTF-16 with its order mark.
    EXPECT_EQ("'[.ShellClassInfo]\\r\\nConfirmFileOp=0\\r\\nLocalizedResourceName=Bank 1\\r\\n'\n",
              ToolOutput(NmTestSupport::PythonCommand() +
                         " -c \"import sys; print(repr(open(sys.argv[1], encoding='utf-16', newline='').read()))\" " +
                         Quoted(ini)));
    EXPECT_EQ(0, folder.SetDisplayName("Bank 1"));
    EXPECT_EQ(2, folder.SetDisplayName("Bank 12"));
    EXPECT_EQ(-136, folder.SetDisplayName(""));
    EXPECT_EQ(NmFile::FileStatusNone, CmFile::GetStatusOfPath(ini));
    EXPECT_EQ(0, folder.SetDisplayName(""));
    EXPECT_EQ(0u, FileErrorOf([&] { CmDirectory(temp / "missing").SetDisplayName("x"); }, NmFile::FileErrorDisplayName)
                      .find("Error setting display name of folder '" + (temp / "missing") +
                            "'! <- Error creating file '" + (temp / "missing/desktop.ini") + "'!"));
}

TEST(DirectoryDisk, TemporaryDirectoryAndTouch)
{
    NmTestSupport::CmTempDirectory temp;
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", (temp.Path().string() + "/").c_str(), 1);
    EXPECT_EQ(temp.Path().string(), CmDirectory(NmFile::DirectoryConstantTemporary).GetPath());
    CmDirectory other("/kept");
    other.InitFromConstant(1);
    EXPECT_EQ("/kept", other.GetPath());
    ::setenv("TMPDIR", (temp / "missing").c_str(), 1);
    FileErrorOf([] { CmDirectory unused(NmFile::DirectoryConstantTemporary); }, NmFile::FileErrorTemporaryDirectory);
    if (previous != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    CmDirectory(temp.Path().string()).TouchFile("touched");
    EXPECT_EQ(NmFile::FileStatusFile, CmFile::GetStatusOfPath(temp / "touched"));
}
