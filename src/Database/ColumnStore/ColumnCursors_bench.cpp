// The column's main road against tools it did not write, in one run each: appending through the
// write cursor against fio and dd writing the same bytes, and reading by time through the read
// cursor against SQLite and against a binary search over an in-memory array plus one pread.
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/RecordingTableTestSupport.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/Logger.h"
#include "Database/Records/Record.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
using NmTestSupport::BenchScratchFolder;

// Both the folder name that CreateNew makes under the bench folder and the one the bank is then
// opened on, so the two calls in SmColumn must use the same constant.
const std::string ColumnName = "2df16e48-06be-11e1-a0ff-e1314924019b";
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 1'000'000'000;
// 268,435,456 bytes per iteration, shared by the cursor, fio and dd so that their byte rates
// compare.
constexpr uint64_t AppendBytes = 256ull << 20;
constexpr uint64_t ReadRecords = 1'000'000;
constexpr uint64_t ReadSize = 1024;
// Distance in ticks between the begins of neighbouring records. Append ends a record after half of
// it, so a gap of 200,000 ticks follows and records never overlap.
constexpr uint64_t Step = 400'000;

// Lets a bank run without a surrounding table: the space and time range callbacks do nothing, so
// their cost stays out of the measurements.
struct SmParent : ImColumnBankParent
{
    void GetEncryption(SmTableEncryption& encryption) override { encryption.m_encryptionAlgorithm = 0; }
    void RecalculateTimeRange() override {}
    void FreeFileSpace(uint64_t) override {}
    void AllocateFileSpace(uint64_t, bool) override {}
    void ExtendTimeRange(const NmTimeStamp::CmTimeSlice&) override {}
};

// A column bank and table column in the bench folder, made afresh when asked.
struct SmColumn
{
    // The lock, parent, logger, table and settings are handed to the bank or the column, so they
    // are declared first and destroyed last.
    NmThread::CmCriticalSection lock;
    SmParent parent;
    VoidLogger logger;
    NmColumnStoreTest::SmRecordingTable table;
    SmServerParameters settings;
    std::unique_ptr<CmColumnBank> bank;
    std::unique_ptr<CmTableColumn> column;

    // With fresh false the directory must already hold a column written by an earlier SmColumn of
    // the same name, as SmReadData arranges. Either way the column is open when the constructor
    // returns.
    SmColumn(const std::string& directory, bool fresh)
    {
        const auto path = BenchScratchFolder() / directory;
        if (fresh)
        {
            // Leftovers of an earlier iteration or run are cleared first, so CreateNew starts in
            // an empty folder.
            std::filesystem::remove_all(path);
            std::filesystem::create_directories(path);
            CmColumnBank::CreateNew(NmFile::CmDirectory(path.string()), ColumnName, lock, parent, true, settings);
        }
        bank = std::make_unique<CmColumnBank>(NmFile::CmDirectory((path / ColumnName).string()), lock, parent, true);
        bank->Open(true, logger);
        column =
            std::make_unique<CmTableColumn>(&table, *bank, *bank, &settings, bank.get(), NmTimeStamp::CmTimeSpan());
        column->Open();
    }
    // The column was built on the bank, so it has to go before it. Closing is left to the caller:
    // the append benchmark does it explicitly.
    ~SmColumn() { column.reset(); }
};

// Record i begins at T0 + i * Step and carries i as its metadata. The records share one data
// buffer, which outlives the loop. The column must be open, and the write cursor is closed before
// returning.
void Append(CmTableColumn& column, uint64_t size, uint64_t count, uint64_t flushEvery)
{
    const std::string data(size, 'a');
    CmWriteCursor* cursor = column.OpenWriteCursor();
    for (uint64_t i = 0; i < count; ++i)
    {
        // Record 1, for example, covers T0 + 400,000 to T0 + 600,000, and record 2 begins at T0 +
        // 800,000.
        CmRecord record(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * Step),
                                            NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * Step + Step / 2), i, size,
                                            reinterpret_cast<const uint8_t*>(data.data())});
        cursor->AddRecord(record, false, false, 0, true);
        // Zero is tested first, which also keeps it out of the modulo. With 30, flushes follow i =
        // 29, 59 and so on; records after the last full group are left to CloseWriteCursor.
        if (flushEvery != 0 && (i + 1) % flushEvery == 0)
            cursor->Flush();
    }
    column.CloseWriteCursor(cursor);
}

// Arguments: record size, flush every n records (0: never).
void BM_WriteCursorAppend(benchmark::State& state)
{
    const auto size = static_cast<uint64_t>(state.range(0));
    const auto flushEvery = static_cast<uint64_t>(state.range(1));
    // The records' stored form: header and data, no padding at these sizes.
    const uint64_t count = AppendBytes / (size + CmRecord::HeaderSize);
    for (auto _ : state)
    {
        // Creating, opening, closing and destroying the column all fall inside the timed loop, as
        // file creation and process start do for fio and dd.
        SmColumn column("append", true);
        Append(*column.column, size, count, flushEvery);
        column.column->Close();
    }
    // Uses the nominal total; the division above rounds down, so the bytes written fall short of
    // it by less than one record per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * AppendBytes));
}

void BM_FioWrite(benchmark::State& state)
{
    const auto size = static_cast<uint64_t>(state.range(0));
    const auto flushEvery = static_cast<uint64_t>(state.range(1));
    const std::string file = (BenchScratchFolder() / "fio.dat").string();
    // The block size is a record's data plus its header, so one fio write matches one stored
    // record. Without periodic flushes a single sync at the end is still timed, because closing
    // the write cursor syncs too.
    const std::string command = "fio --name=append --rw=write --fallocate=posix --ioengine=psync --bs=" +
                                std::to_string(size + CmRecord::HeaderSize) + " --size=" + std::to_string(AppendBytes) +
                                // The cursor's flush syncs with fdatasync, so fio syncs the same way.
                                (flushEvery != 0 ? " --fdatasync=" + std::to_string(flushEvery) : " --end_fsync=1") +
                                " --filename='" + file + "' --output=/dev/null";
    for (auto _ : state)
    {
        // Removing the file makes each iteration allocate it anew instead of overwriting blocks
        // already in place.
        std::filesystem::remove(file);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("fio failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * AppendBytes));
}

void BM_DdWrite(benchmark::State& state)
{
    // Unlike in the fio benchmark, size already includes the header here. The second argument is
    // not read, since conv=fdatasync syncs just once, after the last block.
    const auto size = static_cast<uint64_t>(state.range(0)) + CmRecord::HeaderSize;
    const std::string file = (BenchScratchFolder() / "dd.dat").string();
    const std::string command = "dd if=/dev/zero of='" + file + "' bs=" + std::to_string(size) +
                                " count=" + std::to_string(AppendBytes / size) + " conv=fdatasync status=none";
    for (auto _ : state)
    {
        std::filesystem::remove(file);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("dd failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * AppendBytes));
}

// The million records of the read benchmarks: in a column, in SQLite, and in a flat file whose
// begins are kept in memory.
struct SmReadData
{
    std::unique_ptr<SmColumn> column;
    sqlite3* database = nullptr;
    std::vector<uint64_t> begins;
    int flat = -1;

    SmReadData()
    {
        {
            // The writing column is closed and destroyed at the end of this scope, before the same
            // directory is opened again for reading.
            SmColumn writing("read", true);
            Append(*writing.column, ReadSize, ReadRecords, 0);
            writing.column->Close();
        }
        column = std::make_unique<SmColumn>("read", false);
        const std::string data(ReadSize, 'a');
        sqlite3_open((BenchScratchFolder() / "read.sqlite").string().c_str(), &database);
        // An INTEGER PRIMARY KEY is the table's own row key, so a search by begin needs no second
        // index. The single transaction and the disabled journal only shorten the load.
        sqlite3_exec(database, "PRAGMA journal_mode=OFF; CREATE TABLE r (begin INTEGER PRIMARY KEY, data BLOB); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database, "INSERT INTO r VALUES (?, ?)", -1, &insert, nullptr);
        std::ofstream out(BenchScratchFolder() / "flat.dat", std::ios::binary);
        for (uint64_t i = 0; i < ReadRecords; ++i)
        {
            const uint64_t begin = T0 + i * Step;
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(begin));
            // SQLITE_STATIC makes SQLite use the buffer without copying it, which holds because
            // data outlives the statement.
            sqlite3_bind_blob(insert, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            // Begins are appended in ascending order, as the binary search requires, and position
            // i matches byte offset i * ReadSize in the flat file: record 3 starts at 3072.
            begins.push_back(begin);
            out << data;
        }
        sqlite3_finalize(insert);
        sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
        // Closing writes out what the stream still buffers before the file is opened for pread.
        out.close();
        flat = ::open((BenchScratchFolder() / "flat.dat").c_str(), O_RDONLY);
    }
    ~SmReadData()
    {
        sqlite3_close(database);
        ::close(flat);
    }
    static SmReadData& Get()
    {
        // Built on the first call and shared by the read benchmarks until the process exits. They
        // call Get before their loops, so the long load is not timed.
        static SmReadData data;
        return data;
    }
};

uint64_t RandomTime(std::mt19937_64& random)
{
    // Spans 400,000,000,000 ticks, more than 32 bits hold, hence the 64-bit generator. The result
    // is never before T0, so a record beginning at or before it always exists; about half the
    // times fall in gaps between records.
    return T0 + random() % (ReadRecords * Step);
}

void BM_ReadCursorRandomNearest(benchmark::State& state)
{
    SmReadData& data = SmReadData::Get();
    CmReadCursor* cursor = data.column->column->OpenReadCursor(true);
    // The random read benchmarks share this seed, so they look up the same sequence of times.
    std::mt19937_64 random(1);
    // Starts null and is passed back in on each read, so one variable carries the record through
    // the loop; what it holds at the end is deleted below.
    CmRecord* record = nullptr;
    for (auto _ : state)
    {
        cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(RandomTime(random)), Nearest);
        cursor->GetRecordReplacing(record);
        benchmark::DoNotOptimize(record->GetData());
    }
    delete record;
    data.column->column->CloseReadCursor(cursor);
}

void BM_ReadCursorSequential(benchmark::State& state)
{
    SmReadData& data = SmReadData::Get();
    CmReadCursor* cursor = data.column->column->OpenReadCursor(true);
    cursor->MoveFirst();
    CmRecord* record = nullptr;
    for (auto _ : state)
    {
        // Wraps to the first record at the end, so the iteration count may exceed the number of
        // records. The first timed read is the second record, as MoveFirst ran before the loop.
        if (!cursor->MoveNext())
            cursor->MoveFirst();
        cursor->GetRecordReplacing(record);
        benchmark::DoNotOptimize(record->GetData());
    }
    delete record;
    data.column->column->CloseReadCursor(cursor);
}

void BM_SqliteRandomNearest(benchmark::State& state)
{
    SmReadData& data = SmReadData::Get();
    sqlite3_stmt* query = nullptr;
    // Picks the greatest begin not after the given time: T0 + 1,000,000 finds record 2, which
    // begins at T0 + 800,000.
    sqlite3_prepare_v2(data.database, "SELECT begin, data FROM r WHERE begin <= ? ORDER BY begin DESC LIMIT 1", -1,
                       &query, nullptr);
    std::mt19937_64 random(1);
    for (auto _ : state)
    {
        sqlite3_bind_int64(query, 1, static_cast<sqlite3_int64>(RandomTime(random)));
        if (sqlite3_step(query) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_blob(query, 1));
        // A statement must be reset before it can be bound again. The reset also ends the life of
        // the blob pointer, so it comes after the pointer's use.
        sqlite3_reset(query);
    }
    sqlite3_finalize(query);
}

void BM_SqliteSequential(benchmark::State& state)
{
    SmReadData& data = SmReadData::Get();
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(data.database, "SELECT begin, data FROM r ORDER BY begin", -1, &query, nullptr);
    for (auto _ : state)
    {
        // Past the last row the statement is reset and stepped once more, which lands on the first
        // row again, like the wrap in the cursor's sequential benchmark.
        if (sqlite3_step(query) != SQLITE_ROW)
        {
            sqlite3_reset(query);
            sqlite3_step(query);
        }
        benchmark::DoNotOptimize(sqlite3_column_blob(query, 1));
    }
    sqlite3_finalize(query);
}

void BM_ArrayLowerBoundAndPread(benchmark::State& state)
{
    SmReadData& data = SmReadData::Get();
    std::mt19937_64 random(1);
    std::vector<char> buffer(ReadSize);
    for (auto _ : state)
    {
        const uint64_t t = RandomTime(random);
        auto at = std::upper_bound(data.begins.begin(), data.begins.end(), t);
        // upper_bound gives the first begin after t, so the record wanted is one before it. For t
        // = T0 + 1,000,000 that is position 3, giving index 2 and file offset 2048. The test for
        // the front keeps the index from wrapping below zero.
        const auto index = static_cast<uint64_t>(at - data.begins.begin()) - (at == data.begins.begin() ? 0 : 1);
        if (::pread(data.flat, buffer.data(), ReadSize, static_cast<off_t>(index * ReadSize)) < 0)
            state.SkipWithError("pread failed");
        benchmark::DoNotOptimize(buffer.data());
    }
}

// Flushing every 30 records means about 2 MB between syncs at the large size but about 30 KB at
// the small one. Wall time is used because much of the cost is waiting for the disk.
BENCHMARK(BM_WriteCursorAppend)
    ->Args({65536, 0})
    ->Args({1024, 0})
    ->Args({65536, 30})
    ->Args({1024, 30})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Wall time is essential here: fio runs as a child process, whose work the benchmark's own CPU
// time would miss. The same goes for dd.
BENCHMARK(BM_FioWrite)
    ->Args({65536, 0})
    ->Args({1024, 0})
    ->Args({65536, 30})
    ->Args({1024, 30})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DdWrite)->Args({65536, 0})->Args({1024, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCursorRandomNearest);
BENCHMARK(BM_SqliteRandomNearest);
BENCHMARK(BM_ArrayLowerBoundAndPread);
BENCHMARK(BM_ReadCursorSequential);
BENCHMARK(BM_SqliteSequential);
} // namespace
