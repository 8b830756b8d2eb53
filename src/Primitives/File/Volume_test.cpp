/*
 * Checks the space, root and volume name queries of directories against what df and findmnt report
 * on the machine running the tests. Mount table parsing and drive kinds are instead tested on
 * literal input, so they don't depend on that machine. Checks that hold only for certain root file
 * systems, sources or mounts are guarded by a condition and skipped elsewhere.
 */
#include "Primitives/File/Directory.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/FileTestSupport.h"
#include "Primitives/File/posix/MountTable.h"
#include "Primitives/File/posix/VolNameFind.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>

using NmFile::CmDirectory;
using NmFile::CmFileError;
using NmFileTest::Quoted;
using NmFileTest::ToolOutput;

namespace
{
std::set<std::string> Targets(const std::string& findmntOptions)
{
    // A set, because several mounts can share one target and the order of findmnt is not under
    // test.
    std::set<std::string> targets;
    std::istringstream lines(ToolOutput("findmnt -rn -o TARGET " + findmntOptions));
    for (std::string line; std::getline(lines, line);)
        targets.insert(line);
    return targets;
}

std::set<std::string> Paths(const std::list<CmDirectory>& roots)
{
    // Takes the same form as Targets, so that the two compare directly.
    std::set<std::string> paths;
    for (const CmDirectory& root : roots)
        paths.insert(root.GetPath());
    return paths;
}
} // namespace

TEST(Volumes, SpaceMatchesDf)
{
    NmTestSupport::CmTempDirectory temp;
    const std::string path = temp.Path().string();
    // `-B1` makes df count in bytes, and tail drops the heading line.
    std::istringstream df(ToolOutput("df -B1 --output=size,avail " + Quoted(path) + " | tail -1"));
    uint64_t size = 0, avail = 0;
    df >> size >> avail;
    EXPECT_EQ(size, CmDirectory::GetTotalSpace(path));
    // Other writers move the free space a little between the two readings.
    const uint64_t available = CmDirectory(path).GetAvailableSpace();
    // The tolerance is 64 MiB either way; the total above must match exactly.
    EXPECT_NEAR(static_cast<double>(avail), static_cast<double>(available), 64.0 * 1024 * 1024);

    // Caught by hand rather than with EXPECT_THROW, since the code, the message and the inner
    // error are examined too.
    try
    {
        CmDirectory::GetAvailableSpace(temp / "missing");
        ADD_FAILURE();
    }
    catch (const CmFileError& error)
    {
        EXPECT_EQ(NmFile::FileErrorSpace, error.GetErrorCode());
        EXPECT_EQ("Error getting available space on file-system of '" + (temp / "missing") + "'!", error.GetMessage());
        // Position 0 means the message starts with this text; what follows it is left open.
        EXPECT_EQ(0u, error.GetInnerError()->GetMessage().find("Error getting file-system information : "));
    }
    EXPECT_THROW(CmDirectory::GetTotalSpace(temp / "missing"), CmFileError);
}

TEST(Volumes, RootsAreTheMountPoints)
{
    // An empty mask selects no kind of drive, so the list is empty.
    EXPECT_TRUE(CmDirectory::GetRoots(0).empty());
    EXPECT_EQ(Targets(""), Paths(CmDirectory::GetRoots(NmFile::DriveMaskAll)));
    EXPECT_EQ(Targets("-t tmpfs,ramfs"), Paths(CmDirectory::GetRoots(NmFile::DriveMaskRamDisk)));
    const std::set<std::string> fixed = Paths(CmDirectory::GetRoots(NmFile::DriveMaskFixed));
    const std::string rootType = ToolOutput("findmnt -n -o FSTYPE /");
    // The root is expected among the fixed drives only for these types; a machine with, say, a
    // network root skips the check. The line breaks are part of the tool's output.
    if (rootType == "ext4\n" || rootType == "xfs\n" || rootType == "btrfs\n" || rootType == "overlay\n")
    {
        EXPECT_EQ(1u, fixed.count("/"));
    }
    // Mount points carry no trailing separator, except the root, which is nothing but one.
    for (const CmDirectory& root : CmDirectory::GetRoots(NmFile::DriveMaskAll))
        EXPECT_TRUE(root.GetPath() == "/" || root.GetPath().back() != '/') << root.GetPath();
    // The set comparisons above lose the order, so it is checked on the list itself.
    const std::list<CmDirectory> sorted = CmDirectory::GetRoots(NmFile::DriveMaskAll);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                               [](const CmDirectory& a, const CmDirectory& b) { return a.GetPath() < b.GetPath(); }));
}

TEST(Volumes, MountTableParsingAndKinds)
{
    // The optional fields before the lone "-" vary from "shared:1" to none, so the type can't be
    // found at a fixed column. `\040` is the octal escape for a space, and the malformed line is
    // dropped without spoiling its neighbours: four lines give three mounts.
    const std::vector<NmFile::SmMount> mounts =
        NmFile::ParseMountTable("32 2 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                                "40 32 0:41 / /mnt/with\\040space rw - tmpfs tmpfs rw\n"
                                "garbage line\n"
                                "41 32 0:50 / /mnt/share rw master:2 - cifs //server/share rw\n");
    // Stops the test here on a wrong count, as the lines below index the vector.
    ASSERT_EQ(3u, mounts.size());
    EXPECT_EQ("/", mounts[0].m_mountPoint);
    EXPECT_EQ(254u, mounts[0].m_major);
    EXPECT_EQ("/mnt/with space", mounts[1].m_mountPoint);
    EXPECT_EQ("//server/share", mounts[2].m_source);
    struct
    {
        std::string type, source;
        uint32_t kind;
    } const kinds[] = {{"nfs4", "srv:/x", NmFile::DriveRemote},  {"cifs", "//s/x", NmFile::DriveRemote},
                       {"proc", "proc", NmFile::DriveNoRootDir}, {"iso9660", "/dev/sr0", NmFile::DriveCdRom},
                       {"tmpfs", "tmpfs", NmFile::DriveRamDisk}, {"overlay", "overlay", NmFile::DriveFixed},
                       {"weirdfs", "none", NmFile::DriveUnknown}};
    for (const auto& k : kinds)
    {
        // Only type and source are filled in, so the kind has to follow from these two.
        NmFile::SmMount mount;
        mount.m_type = k.type;
        mount.m_source = k.source;
        EXPECT_EQ(k.kind, NmFile::GetDriveType(mount)) << k.type;
    }
}

TEST(Volumes, NameIsOnePerFileSystem)
{
    NmTestSupport::CmTempDirectory temp;
    std::filesystem::create_directories(temp / "a/b");
    const std::string name = CmDirectory(temp.Path().string()).GetVolumeName();
    EXPECT_FALSE(name.empty());
    // A subdirectory on the same file system gives the same name.
    EXPECT_EQ(name, CmDirectory(temp / "a/b").GetVolumeName());
    const std::string source = ToolOutput("findmnt -n -o SOURCE --target " + Quoted(temp.Path().string()));
    // Only a device-backed file system has a source to compare with. findmnt may add a
    // subdirectory in brackets, so "/dev/sda2[/home]" is cut to "/dev/sda2"; otherwise the cut
    // falls at the line break.
    if (source.rfind("/dev/", 0) == 0)
    {
        EXPECT_EQ(source.substr(0, source.find_first_of("[\n")), name);
    }
    std::string target = ToolOutput("findmnt -n -o TARGET --target " + Quoted(temp / "a/b"));
    // Removes the line break that ends the output.
    target.pop_back();
    EXPECT_EQ(target, NmFile::VolNameFind::WrapGetVolumePathName(temp / "a/b"));

    struct stat here
    {
    }, shm{};
    // Names must differ only between different file systems, so the device numbers are compared
    // first; a machine without /dev/shm skips this.
    if (::stat("/dev/shm", &shm) == 0 && ::stat(temp.Path().c_str(), &here) == 0 && here.st_dev != shm.st_dev)
    {
        EXPECT_NE(name, CmDirectory("/dev/shm").GetVolumeName());
    }

    // A missing directory must give an error of the volume name kind, with the path lookup's
    // failure kept as the inner error.
    try
    {
        CmDirectory(temp / "missing").GetVolumeName();
        ADD_FAILURE();
    }
    catch (const CmFileError& error)
    {
        EXPECT_EQ(NmFile::FileErrorVolumeName, error.GetErrorCode());
        EXPECT_EQ("Error getting volume name of directory '" + (temp / "missing") + "'!", error.GetMessage());
        EXPECT_EQ(0u, error.GetInnerError()->GetMessage().find("Unable to retrieve the full length of the path"));
    }
}
