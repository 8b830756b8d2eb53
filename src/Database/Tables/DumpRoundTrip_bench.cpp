// A table of DumpTableBytes (1 GiB by default, as 64 block files of 16 MiB in four columns with
// small index files) dumped through the dump reader and rebuilt through the dump writer in
// another directory, against `cp -r` of the same directory, in one run. Both go through the
// page cache; the target is emptied outside the timed part.
#include "Database/Core/Chunk.h"
#include "Database/Tables/DumpReader.h"
#include "Database/Tables/DumpWriter.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
using NmTestSupport::BenchScratchFolder;

constexpr uint64_t BlockSize = 16ull << 20;
constexpr uint64_t DumpTableBytes = 1ull << 30;
constexpr uint64_t Columns = 4;

void WriteFile(const std::filesystem::path& path, uint64_t size, char fill)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string piece(1 << 20, fill);
    for (uint64_t written = 0; written < size;)
    {
        const uint64_t now = std::min<uint64_t>(piece.size(), size - written);
        if (::write(fd, piece.data(), now) != static_cast<ssize_t>(now))
            std::abort();
        written += now;
    }
    ::close(fd);
}

// The source table, made once; removed with the bench directory at exit.
const std::filesystem::path& SourceTable()
{
    static const std::filesystem::path table = []
    {
        const std::filesystem::path path = BenchScratchFolder() / "source";
        for (uint64_t column = 0; column < Columns; ++column)
        {
            const std::filesystem::path directory = path / ("column" + std::to_string(column));
            std::filesystem::create_directories(directory);
            WriteFile(directory / "pindex.idx", 4096, 'p');
            WriteFile(directory / "cindex.idx", 512, 'c');
            for (uint64_t block = 0; block < DumpTableBytes / BlockSize / Columns; ++block)
                WriteFile(directory / ("block" + std::to_string(block) + ".blk"), BlockSize, char('a' + block % 26));
        }
        WriteFile(path / "config.xml", 900, 'x');
        return path;
    }();
    return table;
}

std::filesystem::path EmptyTarget()
{
    const std::filesystem::path target = BenchScratchFolder() / "target";
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    ::sync();
    return target;
}

std::filesystem::path EmptyTargetUntimed(benchmark::State& state)
{
    state.PauseTiming();
    const std::filesystem::path target = EmptyTarget();
    state.ResumeTiming();
    return target;
}

void DumpOnce(const std::filesystem::path& target)
{
    const NmDatabase::SmServerParameters settings;
    NmDatabase::CmDumpReader reader(settings, NmFile::CmDirectory(SourceTable().string()), "TablePasswordEncrypted",
                                    "");
    NmDatabase::CmDumpWriter writer(settings, NmFile::CmDirectory(target.string()));
    NmDatabase::CmChunk chunk;
    while (reader.GetNextChunk(chunk))
        writer.PutNextChunk(chunk);
    writer.Close();
    reader.Close();
}

void CopyOnce()
{
    const std::string command =
        "cp -r '" + SourceTable().string() + "/.' '" + (BenchScratchFolder() / "target").string() + "'";
    if (std::system(command.c_str()) != 0)
        std::abort();
}

// Each benchmark copies once before it is timed: the first writes into memory the system has
// not handed out since it started cost far more, and would fall on whichever runs first.
void DumpAndRebuild(benchmark::State& state)
{
    DumpOnce(EmptyTarget());
    for (auto _ : state)
        DumpOnce(EmptyTargetUntimed(state));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DumpTableBytes));
}

void CopyRecursively(benchmark::State& state)
{
    EmptyTarget();
    CopyOnce();
    for (auto _ : state)
    {
        EmptyTargetUntimed(state);
        CopyOnce();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DumpTableBytes));
}
} // namespace

BENCHMARK(DumpAndRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CopyRecursively)->Unit(benchmark::kMillisecond)->Iterations(5);
