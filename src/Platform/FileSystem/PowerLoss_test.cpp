/*
 * Runs small workloads through the file calls, ends them with a simulated crash or power loss, and
 * compares what is left on disk with what was synced. Workload and WriteAt go through the
 * journaled calls and throw when one is refused, which ends the workload as a dead process would.
 * Write and Read use plain streams, so they prepare and inspect files without being journaled. The
 * seam is shared by the whole process, so each test opens a fault scope that clears it.
 */
#include "Platform/FileSystem/FileCalls.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

using namespace NmPlatform;
using NmTestSupport::CmCrashRun;

namespace
{
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every entry below the root: directories as "/", files with their content.
std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        tree[name] = entry.is_directory() ? "/" : Read(entry.path().string());
    }
    return tree;
}

// Writes `text` at `offset` through the file calls, synced or not.
void WriteAt(const std::string& path, uint64_t offset, const std::string& text, bool sync)
{
    // Opened without O_TRUNC, so the bytes around the written range stay.
    const int fd = OpenFile(path, O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        throw std::runtime_error("open failed");
    ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
    uint32_t done = 0;
    const bool written = WriteFile(fd, path, text.data(), static_cast<uint32_t>(text.size()), done);
    if (written && sync)
        SyncFile(fd, path);
    ::close(fd);
    // Thrown only after the close, so a refused write leaves no descriptor open.
    if (!written)
        throw std::runtime_error("write failed");
}

const EmPowerLoss AllModes[] = {EmPowerLoss::KeepAll, EmPowerLoss::DropUnsynced, EmPowerLoss::TearUnsynced};

void Prepare(const std::string& root)
{
    std::filesystem::create_directory(root + "/old");
    // Longer than the 1800 bytes the workload later cuts it to, so that the resize really removes
    // data.
    Write(root + "/old/a", std::string(2000, 'a'));
    Write(root + "/gone", "g");
}

// Creates, writes, resizes, renames, deletes and makes and removes directories.
void Workload(const std::string& root, bool sync)
{
    // Does nothing without `sync`, so both variants make the same changes in the same order and
    // differ only in what is durable.
    const auto syncDirectory = [&](const std::string& path)
    {
        if (sync && !SyncDirectory(path))
            throw std::runtime_error("sync failed");
    };
    const auto check = [](bool done)
    {
        if (!done)
            throw std::runtime_error("change failed");
    };
    WriteAt(root + "/new", 0, std::string(1500, 'n'), sync);
    syncDirectory(root);
    // Covers bytes 700 to 1599 and leaves the length at 2000.
    WriteAt(root + "/old/a", 700, std::string(900, 'b'), sync);
    const int fd = OpenFile(root + "/old/a", O_WRONLY, 0);
    // The cut to 1800 comes before the allocation to 4096, so the range from 1800 on must read as
    // zeros rather than as the old bytes.
    check(fd >= 0 && SetFileSize(fd, root + "/old/a", 1800) && AllocateFile(fd, root + "/old/a", 4096));
    if (sync)
        SyncFile(fd, root + "/old/a");
    ::close(fd);
    check(CreateDirectory(root + "/dir"));
    syncDirectory(root);
    check(MoveFile(root + "/new", root + "/dir/moved"));
    // The journal lists a move under the directory of its new name, so this sync is the one that
    // makes the move durable.
    syncDirectory(root + "/dir");
    syncDirectory(root);
    check(DeleteFile(root + "/gone"));
    // Leaves no trace when both changes survive; a power loss that undid only the removal would
    // leave the directory behind.
    check(CreateDirectory(root + "/empty") && RemoveDirectory(root + "/empty"));
    syncDirectory(root);
}
} // namespace

TEST(PowerLoss, AWorkloadThatSyncsEverythingSurvivesEveryMode)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string root = temp / "root";
    CmCrashRun run(root, Prepare, [&](CmCrashRun&) { Workload(root, true); });
    // Crash point 0 lets the workload finish and KeepAll undoes nothing, so this tree is the
    // reference for the other modes.
    run.Run(0, EmPowerLoss::KeepAll);
    const auto expected = Tree(root);
    EXPECT_EQ(std::string(1500, 'n'), expected.at("dir/moved"));
    EXPECT_EQ(0u, expected.count("gone"));
    EXPECT_EQ(4096u, expected.at("old/a").size());
    for (EmPowerLoss mode : AllModes)
        for (uint64_t seed = 0; seed < 8; ++seed)
        {
            run.Run(0, mode, seed);
            EXPECT_EQ(expected, Tree(root)) << static_cast<int>(mode) << " seed " << seed;
        }
}

TEST(PowerLoss, AWorkloadThatNeverSyncsLosesEverythingUnsynced)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string root = temp / "root";
    std::filesystem::create_directories(root);
    // Prepared by hand once, so the expected tree is known before any run.
    Prepare(root);
    const auto before = Tree(root);
    CmCrashRun run(root, Prepare, [&](CmCrashRun&) { Workload(root, false); });
    const uint64_t changes = run.CountChanges();
    EXPECT_GT(changes, 8u);
    // Guards against an empty proof: the workload must have changed the tree for its loss to mean
    // something.
    EXPECT_NE(before, Tree(root));
    run.Run(0, EmPowerLoss::DropUnsynced);
    EXPECT_EQ(before, Tree(root));
    // Crashed anywhere, the same: nothing was ever durable.
    for (uint64_t point = 1; point <= changes; ++point)
    {
        run.Run(point, EmPowerLoss::DropUnsynced);
        EXPECT_TRUE(run.Failed()) << point;
        EXPECT_EQ(before, Tree(root)) << point;
    }
    // A process crash keeps what reached the file system before the crash point.
    run.Run(3, EmPowerLoss::KeepAll);
    const auto kept = Tree(root);
    EXPECT_EQ(std::string(1500, 'n'), kept.at("new"));
    EXPECT_EQ(std::string(2000, 'a'), kept.at("old/a"));
}

TEST(PowerLoss, TheCrashPointRefusesEveryLaterChangeButNotReads)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string root = temp / "root";
    std::filesystem::create_directories(root);
    Write(root + "/f", "data");
    Write(temp / "outside", "x");
    CmFileFaults::RecordPowerLoss(root);
    // Set after RecordPowerLoss, which resets the crash point. The first change goes ahead and the
    // second is refused.
    CmFileFaults::CrashAt(2);
    EXPECT_TRUE(CreateDirectory(root + "/one"));
    // Cleared so that the code checked below can only come from the refused call.
    SetLastError(0);
    EXPECT_FALSE(CreateDirectory(root + "/two"));
    EXPECT_EQ(ErrorGenFailure, GetLastError());
    EXPECT_FALSE(DeleteFile(root + "/f"));
    EXPECT_FALSE(SyncDirectory(root));
    // The refusal has to come before the file is created, as the check for the name below
    // confirms.
    EXPECT_EQ(-1, OpenFile(root + "/new", O_WRONLY | O_CREAT, 0644));
    EXPECT_FALSE(std::filesystem::exists(root + "/two"));
    EXPECT_FALSE(std::filesystem::exists(root + "/new"));
    const int fd = OpenFile(root + "/f", O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    char buffer[8];
    uint32_t done = 0;
    EXPECT_TRUE(ReadFile(fd, root + "/f", buffer, sizeof buffer, done));
    EXPECT_EQ(4u, done);
    ::close(fd);
    // Outside the root nothing is refused or counted.
    EXPECT_TRUE(DeleteFile(temp / "outside"));
    // One admitted change and the one refused at the crash point; later refusals and the delete
    // outside the root add nothing.
    EXPECT_EQ(2u, CmFileFaults::JournaledChanges());
    // The scope's end (or Clear) ends the recording without touching the files.
    CmFileFaults::Clear();
    // The very call that was refused above now goes ahead.
    EXPECT_TRUE(CreateDirectory(root + "/two"));
    EXPECT_TRUE(std::filesystem::exists(root + "/one"));
}

TEST(PowerLoss, TornWritesKeepSyncedBytesAndCutUnsyncedOnesAtSectors)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string root = temp / "root";
    const std::string synced(3000, 's');
    const std::string unsynced(1500, 'u');
    // The second write covers 1000 to 2499, wholly inside the 3000 synced bytes, so the length
    // stays the same whatever becomes of it.
    const uint64_t offset = 1000;
    // The file already exists when the recording starts, so its name needs no directory sync to
    // survive.
    CmCrashRun run(
        root, [](const std::string& r) { Write(r + "/f", ""); },
        [&](CmCrashRun& crashRun)
        {
            WriteAt(root + "/f", 0, synced, true);
            // Reported only once the synced write has returned, so it stands for data that must
            // survive.
            crashRun.Acknowledge(synced);
            WriteAt(root + "/f", offset, unsynced, false);
        });
    std::set<size_t> seen;
    for (uint64_t seed = 0; seed < 64; ++seed)
    {
        run.Run(0, EmPowerLoss::TearUnsynced, seed);
        const std::string content = Read(root + "/f");
        ASSERT_EQ(synced.size(), content.size()) << seed;
        // The unsynced write's kept bytes are a prefix of it ending on a sector boundary, or all.
        size_t kept = 0;
        // The possible counts are 0 for a dropped write, 24, 536 or 1048 for one cut at 1024, 1536
        // or 2048, and 1500 for a whole one.
        while (kept < unsynced.size() && content[offset + kept] == 'u')
            ++kept;
        EXPECT_TRUE(kept == 0 || kept == unsynced.size() || (offset + kept) % 512 == 0) << kept;
        EXPECT_EQ(synced.substr(0, offset), content.substr(0, offset));
        // Past the cut the older synced bytes must show through, not zeros.
        EXPECT_EQ(synced.substr(offset + kept), content.substr(offset + kept));
        seen.insert(kept);
    }
    // All three outcomes occur over the seeds.
    EXPECT_EQ(1u, seen.count(0));
    EXPECT_EQ(1u, seen.count(unsynced.size()));
    // A third value can only come from a torn write.
    EXPECT_GT(seen.size(), 2u);
    // One entry after 64 runs: the list does not add up over the runs.
    EXPECT_EQ(std::vector<std::string>{synced}, run.Acknowledged());
}

// A positioned write is journaled at its own offset, wherever the descriptor stands.
TEST(PowerLoss, PositionedWritesAreJournaledAtTheirOffset)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string root = temp / "root";
    const auto positioned = [](const std::string& path, uint64_t offset, const std::string& text, bool sync)
    {
        // The descriptor stays at position 0, so a journal that went by the position would record
        // both writes at the wrong place.
        const int fd = OpenFile(path, O_WRONLY, 0);
        uint32_t done = 0;
        const bool written =
            fd >= 0 && WriteFileAt(fd, path, text.data(), static_cast<uint32_t>(text.size()), offset, done);
        if (written && sync)
            SyncFile(fd, path);
        if (fd >= 0)
            ::close(fd);
        if (!written)
            throw std::runtime_error("write failed");
    };
    CmCrashRun run(
        root, [](const std::string& r) { Write(r + "/f", "0123456789"); },
        [&](CmCrashRun&)
        {
            positioned(root + "/f", 2, "ab", true);
            positioned(root + "/f", 6, "cd", false);
        });
    run.Run(0, EmPowerLoss::KeepAll);
    EXPECT_EQ("01ab45cd89", Read(root + "/f"));
    // KeepAll leaves the disk as it is, so only this rebuilt file shows the offset the journal
    // holds. "ab" at 2 was synced and stays, while "cd" at 6 gives way to the old "67".
    run.Run(0, EmPowerLoss::DropUnsynced);
    EXPECT_EQ("01ab456789", Read(root + "/f"));
}

TEST(PowerLoss, FreeSpaceCanBeSetPerPath)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    struct statvfs info
    {
    };
    ASSERT_TRUE(QueryFileSystem(temp.Path().string(), info));
    // f_bavail counts units of f_frsize, so ten of them must read back as 10.
    CmFileFaults::SetFreeSpace(temp.Path().string(), 10 * info.f_frsize);
    ASSERT_TRUE(QueryFileSystem(temp.Path().string(), info));
    EXPECT_EQ(10u, info.f_bavail);
    EXPECT_FALSE(QueryFileSystem(temp / "missing", info));
}

// The preparation runs once; every run starts from what it left, whatever the run before did,
// a preallocated file with its length and its zeros included.
TEST(PowerLoss, EveryRunStartsFromTheOnePreparation)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string root = temp / "root";
    int preparations = 0;
    std::vector<std::map<std::string, std::string>> starts;
    CmCrashRun run(
        root,
        [&](const std::string& where)
        {
            ++preparations;
            Prepare(where);
            const int fd = OpenFile(where + "/old/preallocated", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            // 65536 bytes are reserved and only the first 4 are written below, so the other 65532
            // must come back as zeros at the start of each run.
            EXPECT_TRUE(AllocateFile(fd, where + "/old/preallocated", 1 << 16));
            ::close(fd);
            WriteAt(where + "/old/preallocated", 0, "head", true);
        },
        [&](CmCrashRun&)
        {
            // Taken before the workload touches anything, so each entry shows what its run started
            // from.
            starts.push_back(Tree(root));
            Workload(root, false);
        });
    const uint64_t changes = run.CountChanges();
    // CountChanges was the first run, so the front entry is the state straight after the
    // preparation.
    const std::map<std::string, std::string> prepared = starts.front();
    EXPECT_EQ("head" + std::string((1 << 16) - 4, '\0'), prepared.at("old/preallocated"));
    // The point one past the last change is never reached, which adds runs that finish. The point
    // also serves as the seed.
    for (uint64_t point = 1; point <= changes + 1; ++point)
        for (EmPowerLoss mode : AllModes)
            run.Run(point, mode, point);
    EXPECT_EQ(1, preparations);
    // The counting run plus three modes at each point: 10 changes would give 1 + 3 * 11 = 34
    // starts.
    ASSERT_EQ(1 + 3 * (changes + 1), starts.size());
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(prepared, starts[i]) << "run " << i;
}

// Inside a crash run's root a sync leaves the disk alone (a closed descriptor is never asked),
// an injected sync fault still fails it, and outside the root the disk is asked as ever.
TEST(PowerLoss, SyncsUnderASkippedRootLeaveTheDiskAloneButKeepTheirFaults)
{
    NmTestSupport::CmTempDirectory temp;
    CmFileFaultScope scope;
    const std::string root = temp / "root";
    const std::string file = root + "/f";
    // The trailing slash is dropped when the root is stored; with it kept, the paths below would
    // not match.
    CmFileFaults::SkipDiskSyncs(root + "/");
    // Descriptor -1 and a missing directory would fail if the disk were asked, so success shows
    // that it was not.
    EXPECT_TRUE(SyncFile(-1, file));
    EXPECT_TRUE(SyncDirectory(root + "/missing"));
    EXPECT_FALSE(SyncFile(-1, temp / "outside"));
    // Faults are matched by exact path and have to be looked at before the skip, or these two
    // syncs would succeed.
    CmFileFaults::Inject(EmFileCall::Sync, file, EIO);
    CmFileFaults::Inject(EmFileCall::SyncDirectory, root, EIO);
    EXPECT_FALSE(SyncFile(-1, file));
    EXPECT_FALSE(SyncDirectory(root));
    CmFileFaults::Clear();
    // Clear also ends the skipping, so the bad descriptor reaches the disk call again and fails
    // with no fault injected.
    EXPECT_FALSE(SyncFile(-1, file));
}
