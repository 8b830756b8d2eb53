// 4 KiB writes, each made durable by fdatasync, through the file calls against the bare system
// calls on the same file: with nothing injected or recorded the seam is to cost nothing beside
// the sync. The third case records the same writes for a power loss.
#include "Platform/FileSystem/FileCalls.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using NmTestSupport::BenchScratchFolder;

// One megabyte per pass: 256 blocks of 4096 bytes.
constexpr uint32_t BlockSize = 4096;
constexpr uint32_t BlocksPerFile = 256;

// Both write functions remove this folder when they finish, so it is created anew on each call; a
// folder that already exists is no error here.
std::string BenchDirectory()
{
    const auto path = BenchScratchFolder() / "calls";
    std::filesystem::create_directories(path);
    return path.string();
}

void BareWrites(benchmark::State& state)
{
    const std::string directory = BenchDirectory();
    const std::string path = directory + "/bare";
    const std::vector<char> block(BlockSize, 'q');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    uint32_t written = 0;
    for (auto _ : state)
    {
        // The count is tested before it grows, so writes 0, 256, 512 and so on first go back to
        // the start. The file stays within 1 MiB however many iterations run, and later passes
        // overwrite blocks that exist already.
        if (written++ % BlocksPerFile == 0)
            ::lseek(fd, 0, SEEK_SET);
        // A short or failed write stops the program, since its timing would be compared as if the
        // block had reached the disk.
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) || ::fdatasync(fd) != 0)
            std::abort();
    }
    ::close(fd);
    std::filesystem::remove_all(directory);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BlockSize);
}

void SeamWrites(benchmark::State& state, bool recorded)
{
    const std::string directory = BenchDirectory();
    const std::string path = directory + (recorded ? "/recorded" : "/seam");
    // Recording begins before the file is opened, so the open that creates it is covered as well
    // as the writes.
    if (recorded)
        NmPlatform::CmFileFaults::RecordPowerLoss(directory);
    const std::vector<char> block(BlockSize, 'q');
    const int fd = NmPlatform::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    uint32_t written = 0;
    for (auto _ : state)
    {
        if (written++ % BlocksPerFile == 0)
            ::lseek(fd, 0, SEEK_SET);
        uint32_t done = 0;
        if (!NmPlatform::WriteFile(fd, path, block.data(), BlockSize, done) || !NmPlatform::SyncFile(fd, path))
            std::abort();
    }
    ::close(fd);
    // Ends the recording before the folder is removed, so neither the removal nor a later case
    // runs under it.
    NmPlatform::CmFileFaults::Clear();
    std::filesystem::remove_all(directory);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BlockSize);
}

void FileCallWrites(benchmark::State& state)
{
    SeamWrites(state, false);
}

void RecordedWrites(benchmark::State& state)
{
    SeamWrites(state, true);
}
} // namespace

BENCHMARK(BareWrites)->MinTime(2.0);
BENCHMARK(FileCallWrites)->MinTime(2.0);
BENCHMARK(RecordedWrites)->MinTime(2.0);
