// A 64 MiB table file carried by a file chunk, against plain read(2) and write(2) of the same file
// into and from a buffer of its size, in one run. Both sides allocate their buffer per round, as a
// dump does per file, and go through the page cache.
#include "Database/Core/Chunk.h"
#include "Database/Core/FileChunk.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using NmTestSupport::BenchScratchFolder;

// 64 << 20 is 67,108,864 bytes. It has to stay a multiple of the 1 MiB block below, or the fill
// loop would write past it.
constexpr uint64_t FileSize = 64ull << 20;

// The source table with its one file, made once.
const std::filesystem::path& SourceTable()
{
    // The lambda runs on the first call alone, so whichever benchmark comes first pays for the
    // file, and it does so ahead of its timed loop.
    static const std::filesystem::path table = []
    {
        const std::filesystem::path path = BenchScratchFolder() / "source";
        std::filesystem::create_directories(path / "col");
        const int fd = ::open((path / "col/block0.blk").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string block(1 << 20, 'q');
        // 64 rounds of 1 MiB. A short write counts as a failure here, because the next round would
        // start from a wrong total.
        for (uint64_t written = 0; written < FileSize; written += block.size())
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                std::abort();
        ::close(fd);
        return path;
    }();
    return table;
}

// Times the whole way from path to filled chunk. The chunk is built inside the loop, so its
// construction and release count too.
void ChunkReadFromFile(benchmark::State& state)
{
    const NmFile::CmDirectory table(SourceTable().string());
    for (auto _ : state)
    {
        NmDatabase::CmChunk chunk;
        NmDatabase::CmFileChunk::ReadFromFile(chunk, table, NmFile::CmFile("col/block0.blk"));
        // Keeps the compiler from dropping work whose result nobody reads.
        benchmark::DoNotOptimize(chunk.GetBuffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}

// The baseline for ChunkReadFromFile: open, read to the full size, close.
void PlainRead(benchmark::State& state)
{
    const std::string path = (SourceTable() / "col/block0.blk").string();
    for (auto _ : state)
    {
        // The for_overwrite form leaves the bytes unset. Plain make_unique would zero 64 MiB per
        // round and charge that to the read.
        const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(FileSize);
        const int fd = ::open(path.c_str(), O_RDONLY);
        uint64_t total = 0;
        // read may return less than asked for, so the loop goes on from total. Zero (the file is
        // too short) or -1 (also after a failed open) aborts instead of looping forever.
        while (total < FileSize)
        {
            const ssize_t got = ::read(fd, buffer.get() + total, FileSize - total);
            if (got <= 0)
                std::abort();
            total += static_cast<uint64_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}

// The chunk is filled once before the loop, so the rounds time the writing and not the reading.
void ChunkWriteToFile(benchmark::State& state)
{
    NmDatabase::CmChunk chunk;
    NmDatabase::CmFileChunk::ReadFromFile(chunk, NmFile::CmDirectory(SourceTable().string()),
                                          NmFile::CmFile("col/block0.blk"));
    const NmFile::CmDirectory copy((BenchScratchFolder() / "copy").string());
    for (auto _ : state)
        NmDatabase::CmFileChunk::WriteToFile(chunk, copy);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}

void PlainWrite(benchmark::State& state)
{
    // Zeroed once outside the timed loop, so the cost of clearing does not count.
    const auto buffer = std::make_unique<uint8_t[]>(FileSize);
    std::filesystem::create_directories(BenchScratchFolder() / "plain/col");
    const std::string path = (BenchScratchFolder() / "plain/col/block0.blk").string();
    for (auto _ : state)
    {
        // O_TRUNC empties the file again, so each round writes it from the start.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        uint64_t total = 0;
        while (total < FileSize)
        {
            const ssize_t done = ::write(fd, buffer.get() + total, FileSize - total);
            if (done <= 0)
                std::abort();
            total += static_cast<uint64_t>(done);
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}
} // namespace

BENCHMARK(ChunkReadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkWriteToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);
