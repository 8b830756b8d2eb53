// Writing through the live table handler against the table's own AddRecords, 1,000-record
// batches in one column; and a split of a table with every standard column against the bare
// renames and syncs it performs on folders of the same shape, against those with every other
// durable step of a split done bare (its rows by SQLite, its files by the system calls), against
// the empty archive table it makes and against the row writes of the table database it makes.
#include "Database/MasterTables/LiveTableHandler.h"

#include "Database/MasterTables/LiveTableTestSupport.h"
#include "Database/ArchiveTables/TableDurability.h"
#include "Database/Records/Record.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/TempDirectory.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// A file of `bytes` made and synced, or an existing one's own bytes written over it in place and
// synced, as a writer closing an index does.
void WriteSynced(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        ::fdatasync(fd) != 0)
        std::abort();
    ::close(fd);
}
void RewriteSynced(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    WriteSynced(path, std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}
void SyncFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
}

// Every durable step of a split, bare, on folders of the same shape: the table database's eight
// row writes by SQLite with the database's settings, each its own transaction; the empty archive
// folder with its settings and each column's two empty indexes, synced with their folders; the
// live table's index files written over in place and synced, as its writers close them, and its
// new columns' indexes marked open and synced, as its reopening does; the settings files; and the
// renames and syncs of BM_BareRenamesAndSyncs.
void BM_BareSplitSteps(benchmark::State& state)
{
    SmBenchWorld bench(std::make_shared<NmLiveTableTest::CmRecordingStrategy>());
    SmLiveWorld& live = *bench.live;
    uint64_t first = 1'000;
    bench.Fill(first);
    live.CloseCursor();
    const NmFile::CmDirectory bank = live.world.BankDirectory();
    const std::string a = bench.root / "bank/camera";
    const std::string temp = bench.root / "bank/camera_TEMP";
    std::vector<std::string> columns;
    for (const auto& entry : std::filesystem::directory_iterator(a))
        if (entry.is_directory())
            columns.push_back(entry.path().filename().string());
    std::ifstream configFile(a + "/config.xml", std::ios::binary);
    const std::string config((std::istreambuf_iterator<char>(configFile)), std::istreambuf_iterator<char>());
    const std::string emptyPrimary = std::string(8, '\0') + "CLOS";
    const std::string emptyCompound = std::string(4, '\xff') + std::string(4, '\0') + "CLOS";
    sqlite3* rows = nullptr;
    sqlite3_open_v2(live.world.DatabaseFile().c_str(), &rows, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(rows, "PRAGMA journal_mode = truncate; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    const std::string data(600, 'd');
    const auto row = [&](const char* sql, const std::string& name, int recoveryState)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(rows, sql, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, recoveryState);
        sqlite3_bind_text(statement, 3, data.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(statement) != SQLITE_DONE)
            state.SkipWithError("row write failed");
        sqlite3_finalize(statement);
    };
    const char* insert = "INSERT INTO Tables (Name, State, Data) VALUES (?1, ?2, ?3)";
    const char* update = "UPDATE Tables SET State = ?2, Data = ?3 WHERE Name = ?1";
    const char* remove = "DELETE FROM Tables WHERE Name = ?1 AND State <> ?2";
    uint64_t made = 0;
    for (auto _ : state)
    {
        const std::string name = std::string(LiveName) + "_LOCAL_" + std::to_string(++made);
        const std::string b = bench.root / ("bank/" + name);
        row(insert, name, 1);
        std::filesystem::create_directory(b);
        WriteSynced(b + "/config.xml", config);
        for (const std::string& column : columns)
        {
            std::filesystem::create_directory(b + "/" + column);
            WriteSynced(b + "/" + column + "/pindex.idx", emptyPrimary);
            WriteSynced(b + "/" + column + "/cindex.idx", emptyCompound);
            SyncFolder(b + "/" + column);
        }
        SyncFolder(b);
        SyncBankFolder(bank);
        row(update, name, 1);
        for (const std::string& column : columns)
        {
            for (const auto& entry : std::filesystem::directory_iterator(a + "/" + column))
                if (entry.path().extension() == ".idx")
                    RewriteSynced(entry.path().string());
            SyncFolder(a + "/" + column);
        }
        SyncTableFolder(NmFile::CmDirectory(b));
        row(insert, "camera_TEMP", 5);
        row(update, LiveName, 5);
        CmDatabaseStorage::MoveFolderWithRetry(a, temp);
        SyncBankFolder(bank);
        WriteSynced(temp + "/config.xml", config);
        SyncFolder(temp);
        CmDatabaseStorage::MoveFolderWithRetry(b, a);
        SyncBankFolder(bank);
        row(update, name, 2);
        CmDatabaseStorage::MoveFolderWithRetry(temp, b);
        SyncBankFolder(bank);
        row(remove, "camera_TEMP", -1);
        row(update, LiveName, 2);
        WriteSynced(a + "/config.xml", config);
        SyncFolder(a);
        WriteSynced(b + "/config.xml", config);
        SyncFolder(b);
        // The live table open for writing again: its columns' indexes say so on disk.
        for (const std::string& column : columns)
        {
            WriteSynced(a + "/" + column + "/pindex.idx", std::string(8, '\0') + "OPEN");
            WriteSynced(a + "/" + column + "/cindex.idx", std::string(4, '\xff') + std::string(4, '\0') + "OPEN");
        }
        row(update, name, 0);
        SyncTableFolder(NmFile::CmDirectory(b));
        state.PauseTiming();
        // Back to the start's shape: the records' folder is the live one again.
        std::filesystem::remove_all(a);
        CmDatabaseStorage::MoveFolderWithRetry(b, a);
        row(remove, name, -1);
        state.ResumeTiming();
    }
    sqlite3_close(rows);
}
BENCHMARK(BM_BareSplitSteps)->Iterations(30)->Unit(benchmark::kMillisecond);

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
