// Writing through the live table handler against the table's own AddRecords, 1,000-record
// batches in one column; and a split of a table with every standard column against the bare
// renames and syncs it performs on folders of the same shape, against the empty archive table it
// makes and against the row writes of the table database it makes.
#include "Database/MasterTables/LiveTableHandler.h"

#include "Database/MasterTables/LiveTableTestSupport.h"
#include "Database/ArchiveTables/TableDurability.h"
#include "Database/Records/Record.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/TempDirectory.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmLiveTableTest;

namespace
{
constexpr uint64_t BatchSize = 1'000;
constexpr uint32_t AllColumns = 0x3F;

// One batch of records of one column, each 1 ms long, starting at `first` milliseconds.
struct SmBatch
{
    SmBatch(NmInterface::ImTable& table, NmInterface::ImTable::write_cursor_handle_t cursor, uint64_t first)
        : ids(BatchSize, table.GetColumnId(cursor, NmCommon::cistring_t(PlainColumn)))
    {
        records.reserve(BatchSize);
        for (uint64_t i = 0; i < BatchSize; ++i)
            records.push_back(NmTableCursorTest::MakeRecord(T0 + (first + i) * Ms, T0 + (first + i + 1) * Ms, i,
                                                            std::string(64, 'r')));
        for (CmRecord& record : records)
            toAdd.push_back({&record, 0});
    }
    std::vector<CmRecord> records;
    std::vector<NmCommon::cistring_t> ids;
    std::vector<SmRecordToAdd> toAdd;
};

// A live table with every standard column in a bank with room to spare, its write cursor open.
struct SmBenchWorld
{
    explicit SmBenchWorld(std::shared_ptr<ITableSplitStrategy> strategy)
    {
        NmPlatform::CmFileFaults::SetFreeSpace(root / "bank", 1ull << 40);
        live = std::make_unique<SmLiveWorld>(root.Path().string(), true, std::move(strategy));
        live->world.creator->EnsureColumns(*live->live, AllColumns);
        live->OpenCursor();
    }
    // Four batches of records, from `first` milliseconds on.
    void Fill(uint64_t& first)
    {
        for (int batch = 0; batch < 4; ++batch, first += 1'000)
            live->Add(first, first + 1'000);
    }

    NmPlatform::CmFileFaultScope faults;
    NmTestSupport::CmTempDirectory root;
    std::unique_ptr<SmLiveWorld> live;
};

void AddRecords(benchmark::State& state, bool throughHandler)
{
    SmBenchWorld bench(std::make_shared<NoSpreadTableSplitStrategy>());
    SmLiveWorld& live = *bench.live;
    const SmTableSplitSettings settings;
    uint64_t first = 1'000;
    for (auto _ : state)
    {
        state.PauseTiming();
        SmBatch batch(*live.live, live.cursor, first);
        first += BatchSize;
        state.ResumeTiming();
        if (throughHandler)
            live.handler->AddRecords(*live.live, live.cursor, batch.toAdd, batch.ids, settings);
        else
            live.live->AddRecords(live.cursor, batch.ids, batch.toAdd, 1);
    }
    live.CloseCursor();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BatchSize));
}

void BM_AddRecordsThroughHandler(benchmark::State& state)
{
    AddRecords(state, true);
}
void BM_AddRecordsOfTable(benchmark::State& state)
{
    AddRecords(state, false);
}
BENCHMARK(BM_AddRecordsOfTable)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRecordsThroughHandler)->Iterations(400)->Unit(benchmark::kMicrosecond);

// The table split once per iteration, with records in its media and plain columns.
void BM_Split(benchmark::State& state)
{
    SmBenchWorld bench(std::make_shared<NmLiveTableTest::CmRecordingStrategy>());
    SmLiveWorld& live = *bench.live;
    uint64_t first = 1'000;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.Fill(first);
        state.ResumeTiming();
        TableReservationsScope scope(*live.world.reservations, LiveName);
        std::string name;
        live.handler->CreateLocalArchiveInternal(name, LiveName, false, true);
        if (name.empty())
            state.SkipWithError("nothing archived");
    }
    live.CloseCursor();
}
BENCHMARK(BM_Split)->Iterations(30)->Unit(benchmark::kMillisecond);

// What the split does on disk and cannot avoid: three folder renames, each made durable, and
// both table folders synced, on a table folder like the split's and an empty one.
void BM_BareRenamesAndSyncs(benchmark::State& state)
{
    SmBenchWorld bench(std::make_shared<NmLiveTableTest::CmRecordingStrategy>());
    SmLiveWorld& live = *bench.live;
    uint64_t first = 1'000;
    bench.Fill(first);
    live.CloseCursor();
    table_t other;
    live.world.creator->CreateTableInBank(other, "other", "other", live.world.BankDirectory(), "", "", AllColumns, "");
    const NmFile::CmDirectory bank = live.world.BankDirectory();
    const std::string a = bench.root / "bank/camera";
    const std::string b = bench.root / "bank/other";
    const std::string temp = bench.root / "bank/camera_TEMP";
    for (auto _ : state)
    {
        SyncTableFolder(NmFile::CmDirectory(b));
        CmDatabaseStorage::MoveFolderWithRetry(a, temp);
        SyncBankFolder(bank);
        CmDatabaseStorage::MoveFolderWithRetry(b, a);
        SyncBankFolder(bank);
        CmDatabaseStorage::MoveFolderWithRetry(temp, b);
        SyncBankFolder(bank);
        SyncTableFolder(NmFile::CmDirectory(b));
    }
}
BENCHMARK(BM_BareRenamesAndSyncs)->Iterations(30)->Unit(benchmark::kMillisecond);

// What the split must make besides: its new, empty archive table with every standard column,
// each column's folder and files written and synced, and the table's row.
void BM_EmptyArchiveTable(benchmark::State& state)
{
    SmBenchWorld bench(std::make_shared<NmLiveTableTest::CmRecordingStrategy>());
    SmLiveWorld& live = *bench.live;
    uint64_t made = 0;
    for (auto _ : state)
    {
        const std::string name = std::string(LiveName) + "_LOCAL_" + std::to_string(++made);
        TableReservationsScope scope(*live.world.reservations);
        scope.AddTable(name, false);
        table_t archive;
        live.world.creator->CreateLocalArchiveTable(archive, scope, LiveName, name, live.world.BankDirectory(), "", "",
                                                    1, AllColumns, std::string());
        state.PauseTiming();
        live.world.helper.CloseTable(archive);
        live.world.creator->DeleteReservedTable(name);
        state.ResumeTiming();
    }
    live.CloseCursor();
}
BENCHMARK(BM_EmptyArchiveTable)->Iterations(30)->Unit(benchmark::kMillisecond);

// The eight row writes of the table database that a split makes, each its own synchronous
// transaction, for comparison with the split: the new archive's two, the "_TEMP" row and the
// live row at 5, the archive's at 2, the "_TEMP" row removed, the live row's data and the
// archive's row settled.
void BM_SplitRowWrites(benchmark::State& state)
{
    SmBenchWorld bench(std::make_shared<NmLiveTableTest::CmRecordingStrategy>());
    SmLiveWorld& live = *bench.live;
    for (auto _ : state)
        for (const uint32_t action : {0u, 1u, 5u, 5u, 2u, 0u, 2u, 0u})
            live.world.wrapper->UpdateTableDatabaseState(*live.live, action);
    live.CloseCursor();
}
BENCHMARK(BM_SplitRowWrites)->Iterations(30)->Unit(benchmark::kMillisecond);
} // namespace
