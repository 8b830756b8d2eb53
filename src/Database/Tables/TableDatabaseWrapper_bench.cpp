// Filling a storage's table database from its loaded tables against the bare engine in one run:
// PopulateTableDatabase of 10,000 tables (each table's cache information serialised on the way)
// against one prepared insert of the same rows, already serialised, in one transaction; and the
// serialisation alone, which is the difference between the two.
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableManagerTestSupport.h"
#include "Database/Metadata/TableDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using NmDatabase::NmTableManagerTest::SmManagedTable;

constexpr int Tables = 10'000;
const NmDatabase::SQLite3::PragmaMap Pragmas{{"journal_mode", "truncate"}, {"synchronous", "FULL"}};

// A directory of its own with storage "S1" created and registered, and the loaded tables.
struct SmStorage
{
    SmStorage()
    {
        database->Create("S1", "/banks/one");
        database->Register("S1");
        for (int i = 0; i < Tables; ++i)
        {
            const std::string name = "Camera " + std::to_string(i);
            auto table = std::make_shared<SmManagedTable>(name, "/banks/one");
            table->cache.m_info.m_group = "Building " + std::to_string(i % 17);
            table->cache.m_info.m_metaData["location"] = "Floor " + std::to_string(i % 5);
            tables[name] = table;
        }
    }
    ~SmStorage()
    {
        database->UnregisterAllStorages();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    static std::string MakeDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "table-wrapper-bench-XXXXXX").string();
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }

    std::string directory = MakeDirectory();
    std::shared_ptr<NmDatabase::TableDatabase> database =
        std::make_shared<NmDatabase::TableDatabase>(directory, Pragmas);
    NmDatabase::NmTableManagerTest::SmRecordingSink sink;
    NmDatabase::TableDatabaseWrapper::tables_t tables;
};

void BM_PopulateTableDatabase(benchmark::State& state)
{
    SmStorage storage;
    const NmDatabase::TableDatabaseWrapper wrapper(storage.sink, storage.database);
    for (auto _ : state)
    {
        wrapper.PopulateTableDatabase("S1", storage.tables, {});
        state.PauseTiming();
        storage.database->Truncate("S1");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Tables);
}

void BM_PopulateBareEngine(benchmark::State& state)
{
    SmStorage storage;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [name, table] : storage.tables)
        rows.emplace_back(name.str(),
                          NmDatabase::ConfigurationSerializer::GetTableCacheXml(table->GetCacheInformation()));
    const std::string path = storage.directory + "/S1.sqlite3";
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(handle, "PRAGMA journal_mode = truncate; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    for (auto _ : state)
    {
        sqlite3_exec(handle, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO Tables (Name, State, Data) VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
        for (const auto& [name, data] : rows)
        {
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, 0);
            sqlite3_bind_text(insert, 3, data.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(handle, "DELETE FROM Tables", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_close(handle);
    state.SetItemsProcessed(state.iterations() * Tables);
}
void BM_SerializeOnly(benchmark::State& state)
{
    SmStorage storage;
    for (auto _ : state)
        for (const auto& [name, table] : storage.tables)
            benchmark::DoNotOptimize(NmDatabase::TableDatabaseWrapper::SerializeTableData(*table));
    state.SetItemsProcessed(state.iterations() * Tables);
}

} // namespace

BENCHMARK(BM_SerializeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopulateTableDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopulateBareEngine)->Unit(benchmark::kMillisecond);
