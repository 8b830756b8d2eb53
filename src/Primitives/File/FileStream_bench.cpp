// Sequential writing and reading of one file through the file streams, against dd moving the same
// bytes in the same block size between the same file and /dev/zero or /dev/null. Both go through
// the page cache; dd is timed including its start, which is small beside the transfer.
#include "Primitives/File/File.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using NmTestSupport::BenchScratchFolder;

// 256 blocks of 1 MiB make 256 MiB for each iteration, matching the bs=1M and count given to dd.
constexpr uint64_t BlockSize = 1 << 20;
constexpr uint64_t Blocks = 256;

std::string BenchFile()
{
    return (BenchScratchFolder() / "stream").string();
}

// A failed command ends the whole run, since its time would otherwise pass for a measurement.
void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        std::abort();
}

// Each iteration empties the file on opening and writes it anew, as dd does with its output file.
void StreamWrite(benchmark::State& state)
{
    const NmFile::CmFile file(BenchFile());
    const std::vector<char> block(BlockSize, 'q');
    const uint32_t implementation = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
    {
        auto stream = file.OpenOutputFileStream(NmFile::ImFileStream::open_create_always,
                                                NmFile::SmOutputFileStreamOptions(implementation, 0, 0));
        for (uint64_t i = 0; i < Blocks; ++i)
            stream->Write(block.data(), BlockSize, 0);
        // Closing the file is part of the timed work, as it is for dd.
        stream.Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Blocks * BlockSize));
    ::unlink(file.GetPath().c_str());
}

// The file is filled before the loop, so only opening, reading and closing are timed.
void StreamRead(benchmark::State& state)
{
    const NmFile::CmFile file(BenchFile());
    Run("dd if=/dev/zero of=" + file.GetPath() + " bs=1M count=" + std::to_string(Blocks) + " status=none");
    std::vector<char> block(BlockSize);
    const uint32_t implementation = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
    {
        auto stream = file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(implementation, 0, 0));
        uint64_t total = 0;
        // Read returns 0 at the end of the file. With full blocks that takes 257 calls: 256 with
        // data and one that finds the end.
        while (const uint64_t got = stream->Read(block.data(), BlockSize, 0))
            total += got;
        // Keeps the total in use, so that the compiler cannot drop the summing.
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Blocks * BlockSize));
    ::unlink(file.GetPath().c_str());
}

// Each iteration starts a shell and a new dd process, and both starts are in the measured time.
void DdWrite(benchmark::State& state)
{
    const std::string path = BenchFile();
    const std::string command =
        "dd if=/dev/zero of=" + path + " bs=1M count=" + std::to_string(Blocks) + " status=none";
    for (auto _ : state)
        Run(command);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Blocks * BlockSize));
    ::unlink(path.c_str());
}

void DdRead(benchmark::State& state)
{
    const std::string path = BenchFile();
    // The input is prepared outside the loop. The timed command writes to /dev/null, which
    // discards the bytes, so reading is the main cost.
    Run("dd if=/dev/zero of=" + path + " bs=1M count=" + std::to_string(Blocks) + " status=none");
    const std::string command = "dd if=" + path + " of=/dev/null bs=1M status=none";
    for (auto _ : state)
        Run(command);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Blocks * BlockSize));
    ::unlink(path.c_str());
}
} // namespace

// Argument: 1 the system stream, 0 the standard-library stream.
BENCHMARK(StreamWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time is needed because dd works in a child process, whose processor time is not part
// of the benchmark thread's.
BENCHMARK(DdWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DdRead)->Unit(benchmark::kMillisecond)->UseRealTime();
