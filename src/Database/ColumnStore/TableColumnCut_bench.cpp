// Cutting records out of a column, each beside the plain file operation it amounts to, in one
// run: compacting a 16 MiB block that keeps every second record against dd copying the kept
// bytes (both synced), and removing an hour of outdated buffered records at the column's end
// (45 whole blocks with their 45 secondary indexes) against rm of those files and a sync of
// their directory, as the removal makes the deletions durable.
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/RecordingTableTestSupport.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/Logger.h"
#include "Database/Records/Record.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace NmDatabase;

namespace
{
using NmTestSupport::BenchScratchFolder;

// Names both the directory of the pristine column and that of its working copy, so a copied column
// still lies under the name it was created with.
const std::string ColumnName = "2df16e48-06be-11e1-a0ff-e1314924019b";
constexpr uint64_t T0 = 116444736000000000ull + 9'000'000'000ull;

// A parent for the bank that ignores the accounting of space and time ranges, so none of that is
// part of the measured time.
struct SmParent : ImColumnBankParent
{
    void GetEncryption(SmTableEncryption& encryption) override { encryption.m_encryptionAlgorithm = 0; }
    void RecalculateTimeRange() override {}
    void FreeFileSpace(uint64_t) override {}
    void AllocateFileSpace(uint64_t, bool) override {}
    void ExtendTimeRange(const NmTimeStamp::CmTimeSlice&) override {}
};

// A column over a directory, open, with its runs set by `committed` (record index -> kind).
class CmOpenColumn
{
public:
    // The members are built in the order they are declared below, not in the order written here:
    // the lock and the parent exist before the bank that refers to them, and the settings before
    // the column that takes their address. Destruction runs the other way, so the column goes
    // before its bank. Keep that order when adding members.
    CmOpenColumn(const std::filesystem::path& directory, const SmServerParameters& settings)
        : m_bank(NmFile::CmDirectory(directory.string()), m_lock, m_parent, true)
        , m_settings(settings)
    {
        m_bank.Open(true, m_logger);
        m_column =
            std::make_unique<CmTableColumn>(&m_table, m_bank, m_bank, &m_settings, &m_bank, NmTimeStamp::CmTimeSpan());
        m_column->Open();
    }
    CmTableColumn& operator*() { return *m_column; }
    CmTableColumn* operator->() { return m_column.get(); }

    // Replays the records as bare time slices without data into a separate set of runs and swaps
    // it into the column. No record is written here, so count, step and length must match what
    // Pristine wrote; both callers pass half a step as the length, as Pristine does.
    template <class Committed> void SetRuns(uint64_t count, uint64_t step, uint64_t length, const Committed& committed)
    {
        CmTableColumnSlices runs(0, NmTimeStamp::CmTimeSpan());
        runs.BeginBuffering();
        for (uint64_t i = 0; i < count; ++i)
        {
            const CmRecord record(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * step),
                                                      NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * step + length), i, 0,
                                                      nullptr});
            runs.AddRecord(record, committed(i), 0);
        }
        m_column->SwapTimeSlices(runs);
    }

private:
    NmThread::CmCriticalSection m_lock;
    SmParent m_parent;
    VoidLogger m_logger;
    NmColumnStoreTest::SmRecordingTable m_table;
    CmColumnBank m_bank;
    SmServerParameters m_settings;
    std::unique_ptr<CmTableColumn> m_column;
};

// A column directory written once: `count` records `step` ticks apart, each `size` bytes of data.
std::filesystem::path Pristine(const std::string& what, uint64_t count, uint64_t step, uint64_t size,
                               const SmServerParameters& settings)
{
    const std::filesystem::path table = BenchScratchFolder() / what;
    const std::filesystem::path column = table / ColumnName;
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so the costly writing is done only once. The check looks at the directory alone:
    // calls that share a name must also share count, step, size and settings, as the two that use
    // "hour" do.
    if (std::filesystem::exists(column))
        return column;
    std::filesystem::create_directories(table);
    NmThread::CmCriticalSection lock;
    SmParent parent;
    CmColumnBank::CreateNew(NmFile::CmDirectory(table.string()), ColumnName, lock, parent, true, settings);
    CmOpenColumn open(column, settings);
    CmWriteCursor* cursor = open->OpenPlainWriteCursor();
    // Each record points into this one string instead of owning its data, so the string has to
    // outlive the loop.
    const std::string data(size, 'd');
    for (uint64_t i = 0; i < count; ++i)
    {
        CmRecord record(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * step),
                                            NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * step + step / 2), i,
                                            data.size(), reinterpret_cast<const uint8_t*>(data.data())});
        cursor->AddRecord(record, false, false, 0, false);
    }
    open->CloseWriteCursor(cursor);
    open->Close();
    return column;
}

// Gives each iteration an untouched column, since a cut changes the files. The previous copy is
// deleted first, so a column opened on it must be gone by then; the benchmarks see to that with an
// inner scope.
std::filesystem::path Fresh(const std::filesystem::path& pristine)
{
    const std::filesystem::path work = BenchScratchFolder() / "work" / ColumnName;
    std::filesystem::remove_all(work.parent_path());
    // Only the parent is created: the recursive copy makes the column directory itself.
    std::filesystem::create_directories(work.parent_path());
    std::filesystem::copy(pristine, work, std::filesystem::copy_options::recursive);
    return work;
}

// One block of 2000 records of 8356 bytes stored: 16 MiB.
constexpr uint64_t BlockRecords = 2000;
// 16 MiB over 2000 records is 8388 bytes each, rounded down; less 32 that leaves 8356 bytes of
// data.
constexpr uint64_t BlockRecordData = (16ull << 20) / BlockRecords - 32;

// The number of records to a block keeps its default, and the block layouts described here rest on
// it.
SmServerParameters Settings()
{
    SmServerParameters settings;
    settings.m_preallocateBlockFiles = false;
    return settings;
}

void BM_CompactBlockKeepingEverySecondRecord(benchmark::State& state)
{
    const SmServerParameters settings = Settings();
    const std::filesystem::path pristine = Pristine("compact", BlockRecords, 1000, BlockRecordData, settings);
    for (auto _ : state)
    {
        // The timer is running when an iteration begins, so it is stopped for copying and opening.
        // The inner scope then closes the column while the timer is stopped again, and it is
        // restarted before the loop goes on.
        state.PauseTiming();
        {
            CmOpenColumn column(Fresh(pristine), settings);
            // Even records are committed and odd ones buffered, so neighbours never share a kind
            // and the cut has to pick out every other record of the block.
            column.SetRuns(BlockRecords, 1000, 500, [](uint64_t i) { return i % 2 == 0; });
            state.ResumeTiming();
            // The slice spans the whole range of ticks, so only the flags choose: buffered records
            // go, committed ones stay. That leaves 1000 of 2000.
            column->RemoveRecordsInTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(0),
                                             NmTimeStamp::CmTimeStamp::FromTicks(~uint64_t{0}), true, false, false);
            state.PauseTiming();
            if (column->GetNumberOfRecords(true) != BlockRecords / 2)
                state.SkipWithError("the cut left the wrong records");
        }
        state.ResumeTiming();
    }
    // Counts the 8 MiB that are kept, half of the block, so the rate can be set beside that of dd.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (8ull << 20)));
}

void BM_DdCopiesTheKeptBytes(benchmark::State& state)
{
    const std::filesystem::path kept = BenchScratchFolder() / "kept.bin";
    std::filesystem::create_directories(BenchScratchFolder());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // dd reads it.
    std::ofstream(kept, std::ios::binary) << std::string(8ull << 20, 'k');
    // With conv=fsync dd syncs its output before it exits, so the wait for the disk is inside the
    // measured time.
    const std::string command = "dd if='" + kept.string() + "' of='" + (BenchScratchFolder() / "copy.bin").string() +
                                "' bs=1M conv=fsync status=none";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("dd failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (8ull << 20)));
}

// An hour at 25 records a second, 100 bytes each, 2000 to a block: 45 blocks after one block of
// committed records.
constexpr uint64_t HourRecords = 3600 * 25;
// 25 records a second are 40 ms apart, which makes 400,000 ticks of 100 ns.
constexpr uint64_t HourStep = 400'000;

void BM_RemoveAnHourOfOutdatedBufferedRecords(benchmark::State& state)
{
    const SmServerParameters settings = Settings();
    const std::filesystem::path pristine = Pristine("hour", BlockRecords + HourRecords, HourStep, 100, settings);
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            CmOpenColumn column(Fresh(pristine), settings);
            // The first 2000 records form a committed run that fills block 0; the 90,000 after it
            // form one buffered run, 45 blocks of 2000.
            column.SetRuns(BlockRecords + HourRecords, HourStep, HourStep / 2,
                           [](uint64_t i) { return i < BlockRecords; });
            state.ResumeTiming();
            // The limit is the largest signed 64-bit number, later than any record here, so the
            // whole buffered run counts as outdated.
            column->RemoveOutdatedBufferedRecords(NmTimeStamp::CmTimeStamp::FromTicks(~uint64_t{0} >> 1));
            state.PauseTiming();
            if (column->GetNumberOfRecords(true) != BlockRecords)
                state.SkipWithError("the removal left the wrong records");
        }
        state.ResumeTiming();
    }
}

void BM_RmTheRemovedFiles(benchmark::State& state)
{
    const SmServerParameters settings = Settings();
    const std::filesystem::path pristine = Pristine("hour", BlockRecords + HourRecords, HourStep, 100, settings);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The patterns ask for a first digit from 1 to 9, so block10 matches but block0 and
        // sindex0 stay, as they do in the removal. The sync runs only if rm succeeded, and the dot
        // is the column directory because of the cd.
        const std::string command =
            "cd '" + Fresh(pristine).string() + "' && rm block[1-9]*.blk sindex[1-9]*.idx && sync .";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("rm failed");
    }
}

// Wall time is what counts: dd and rm run in child processes, whose work the CPU time of this
// process would miss, and a sync mostly waits.
BENCHMARK(BM_CompactBlockKeepingEverySecondRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DdCopiesTheKeptBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoveAnHourOfOutdatedBufferedRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RmTheRemovedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
