// A file-copy archive of a table of ArchiveTableBytes (1 GiB, as records of 1 MiB in 16 MiB
// block files) from one bank into another, against `cp -r` of the table's folder followed by
// `sync`, in one run. Before each iteration the banks are restored from a copy made once and
// the disk is synced, outside the timed part, so both start from the same page cache and
// neither pays for the other's writes.
#include "Database/MasterTables/ArchiveExecutionTestSupport.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace NmDatabase::NmArchiveExecutionTest
{
namespace
{
using NmTestSupport::BenchScratchFolder;

constexpr uint64_t RecordBytes = 1ull << 20;
constexpr uint64_t ArchiveTableBytes = 1ull << 30;

void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        std::abort();
}

// The banks with the live table "cam1" and its archive "cam1_LOCAL" of ArchiveTableBytes, made
// once; removed with the bench folder at exit.
const std::filesystem::path& MadeBanks()
{
    static const std::filesystem::path made = []
    {
        const std::filesystem::path path = BenchScratchFolder() / "made";
        {
            SmArchiveWorld world(path.string(), true);
            world.MakeTable(world.source, "cam1", T0 + ArchiveTableBytes / RecordBytes * Second, 1);
            const table_t table = world.MakeTable(world.source, "cam1_LOCAL", T0, 0, "cam1");
            const std::string payload(RecordBytes, 'm');
            table->Open();
            const auto handle = table->OpenTableWriteCursor();
            const std::vector<NmCommon::cistring_t> ids{table->GetColumnId(handle, NmCommon::cistring_t(MediaName))};
            for (uint64_t i = 0; i < ArchiveTableBytes / RecordBytes; ++i)
            {
                CmRecord record = MakeRecord(T0 + i * Second, T0 + (i + 1) * Second, i, payload);
                table->AddRecords(handle, ids, {{&record, 0}}, 0);
            }
            table->CloseTableWriteCursor(handle);
            table->Close();
            table->WriteCacheInformation();
            world.wrapper->UpdateTableDatabase(*table, 0);
        }
        return path;
    }();
    return made;
}

// The made banks copied afresh into the run folder and the disk synced; returns the run folder.
std::string Restore()
{
    const std::filesystem::path run = BenchScratchFolder() / "run";
    std::filesystem::remove_all(run);
    std::filesystem::copy(MadeBanks(), run, std::filesystem::copy_options::recursive);
    Run("sync");
    return run.string();
}

void ArchiveByFileCopy(benchmark::State& state)
{
    MadeBanks();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<SmArchiveWorld>(Restore(), false);
        world->Load(world->source, "cam1");
        world->Load(world->source, "cam1_LOCAL", "cam1");
        state.ResumeTiming();
        if (world->execution->Archive(world->progress, world->Task()) != ArchiveExecution::Archived)
            std::abort();
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ArchiveTableBytes));
}

void CopyFolderAndSync(benchmark::State& state)
{
    MadeBanks();
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string root = Restore();
        state.ResumeTiming();
        Run("cp -r '" + root + "/source/cam1_LOCAL' '" + root + "/archive/copy' && sync");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ArchiveTableBytes));
}

BENCHMARK(ArchiveByFileCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CopyFolderAndSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
} // namespace NmDatabase::NmArchiveExecutionTest
