// The table database's two bulk paths against the same statements on the bare engine in one run:
// AddBulk of 100,000 rows against one prepared insert bound and stepped in a transaction, and
// GetTables over those rows against one prepared select whose columns are copied out.
#include "Database/Metadata/TableDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace
{
// Shared by the filling, the loops and the item counts, so the rates reported for both sides refer
// to the same number of rows.
constexpr int Rows = 100'000;
// The bare engine is given the same two settings in OpenBare; different syncing would make the
// comparison meaningless.
const NmDatabase::SQLite3::PragmaMap Pragmas{{"journal_mode", "truncate"}, {"synchronous", "FULL"}};

// A directory of its own with storage "S1" created and registered, removed at the end.
struct SmStorage
{
    // The members below are initialised before this body runs, so the directory exists when the
    // file is created in it.
    SmStorage()
    {
        database.Create("S1", "/banks/one");
        database.Register("S1");
    }
    ~SmStorage()
    {
        // The storage is unregistered before its directory is deleted, so no counted connection
        // still has the file open.
        database.UnregisterAllStorages();
        std::error_code ignored;
        // The overload with an error code is used because an exception must not leave a
        // destructor.
        std::filesystem::remove_all(directory, ignored);
    }

    static std::string MakeDirectory()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // then holds the final path. A failure gives an empty string.
        std::string pattern = (std::filesystem::temp_directory_path() / "table-database-bench-XXXXXX").string();
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }

    // Has to be declared before the database, whose initialiser reads it.
    std::string directory = MakeDirectory();
    NmDatabase::TableDatabase database{directory, Pragmas};
};

std::string Name(int i)
{
    return "table " + std::to_string(i);
}

// Opens the file as the main database and attaches it again as S1, so that statements can name the
// schema as the table database's do. Without the create flag the file must already exist, so an
// SmStorage has to be built first.
sqlite3* OpenBare(const std::string& directory)
{
    const std::string path = directory + "/S1.sqlite3";
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(handle, "PRAGMA journal_mode = truncate; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    const std::string attach = "ATTACH DATABASE '" + path + "' AS S1";
    sqlite3_exec(handle, attach.c_str(), nullptr, nullptr, nullptr);
    return handle;
}

void Empty(NmDatabase::TableDatabase& database)
{
    database.Truncate("S1");
}

void BM_AddBulk(benchmark::State& state)
{
    SmStorage storage;
    const std::string data(200, 'd');
    for (auto _ : state)
    {
        // Starts again at zero for each iteration, so each one inserts the same names.
        int next = 0;
        storage.database.AddBulk(
            "S1",
            [&]
            {
                // Read before the increment below, since the evaluation order of function
                // arguments is unspecified. Numbers 0 to 99,999 are rows; the call at 100,000
                // returns false and ends the insert.
                const bool more = next < Rows;
                return std::make_pair(more, NmDatabase::ITableDatabase::TableData{Name(next++), 2, data});
            });
        // Emptying the table is kept off the clock. It can't be left out, because names are unique
        // and the next iteration adds the same ones.
        state.PauseTiming();
        Empty(storage.database);
        state.ResumeTiming();
    }
    // Lets the library report rows per second rather than iterations.
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_AddBulkBareEngine(benchmark::State& state)
{
    SmStorage storage;
    const std::string data(200, 'd');
    sqlite3* handle = OpenBare(storage.directory);
    for (auto _ : state)
    {
        // One transaction around all rows, as otherwise each insert would commit and sync by
        // itself.
        sqlite3_exec(handle, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO \"S1\".Tables (Name, State, Data) VALUES (?1, ?2, ?3)", -1, &insert,
                           nullptr);
        for (int i = 0; i < Rows; ++i)
        {
            // SQLITE_STATIC makes the engine keep the pointer without copying. The name therefore
            // has to live until the step is done, and it is bound anew before the next one.
            const std::string name = Name(i);
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, 2);
            sqlite3_bind_text(insert, 3, data.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(insert);
            // A stepped statement must be reset before it accepts new bindings.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        // Runs on another connection, so the transaction above has to be committed first or its
        // lock would stand in the way.
        Empty(storage.database);
        state.ResumeTiming();
    }
    // The handle is closed before the storage's destructor deletes the file. This works because
    // the statement was finalized in each iteration; sqlite3_close refuses while one is open.
    sqlite3_close(handle);
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Writes the rows both reading benchmarks use, each with 200 bytes of data, before their timed
// loops begin.
void Fill(NmDatabase::TableDatabase& database)
{
    int next = 0;
    database.AddBulk(
        "S1",
        [&]
        {
            const bool more = next < Rows;
            return std::make_pair(more, NmDatabase::ITableDatabase::TableData{Name(next++), 2, std::string(200, 'd')});
        });
}

void BM_GetTables(benchmark::State& state)
{
    SmStorage storage;
    Fill(storage.database);
    for (auto _ : state)
    {
        // The sum uses every row, and handing it to DoNotOptimize keeps the compiler from dropping
        // the work.
        size_t bytes = 0;
        storage.database.GetTables("S1",
                                   [&](const NmDatabase::ITableDatabase::TableData& row)
                                   {
                                       bytes += row.name.size() + row.data.size();
                                       // True asks for the next row; false would end the reading
                                       // early.
                                       return true;
                                   });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_GetTablesBareEngine(benchmark::State& state)
{
    SmStorage storage;
    Fill(storage.database);
    sqlite3* handle = OpenBare(storage.directory);
    for (auto _ : state)
    {
        size_t bytes = 0;
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(handle, "SELECT Name, State, Data FROM \"S1\".Tables", -1, &select, nullptr);
        // Declared outside the row loop so that its strings keep their capacity from one row to
        // the next.
        NmDatabase::ITableDatabase::TableData row;
        while (sqlite3_step(select) == SQLITE_ROW)
        {
            // The text is copied because SQLite's pointer is valid only until the next step. The
            // byte count is passed along, so the length isn't searched for.
            row.name.assign(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(select, 0)));
            row.state = static_cast<uint32_t>(sqlite3_column_int(select, 1));
            row.data.assign(reinterpret_cast<const char*>(sqlite3_column_text(select, 2)),
                            static_cast<size_t>(sqlite3_column_bytes(select, 2)));
            bytes += row.name.size() + row.data.size();
        }
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(handle);
    state.SetItemsProcessed(state.iterations() * Rows);
}
} // namespace

// Each operation is followed by its bare counterpart, so the two times to compare stand next to
// each other in the output.
BENCHMARK(BM_AddBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddBulkBareEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTablesBareEngine)->Unit(benchmark::kMillisecond);
