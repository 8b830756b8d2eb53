// Loading a bank of 10,000 tables from its cache file, from its table database and from its
// table folders, against a bare SELECT of the same rows through SQLite, in one run. The folders
// come twice: bare (one empty column folder each) and as recorded tables keep them (six column
// folders of four block files each, the files empty to spare the disk).
#include "Database/BankLoader/LoaderTestSupport.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/TableConfigFile.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmLoaderTest;

namespace
{
using NmTestSupport::BenchScratchFolder;

// Also the number of entries or rows a run must return; any other count marks the benchmark as
// failed.
constexpr uint32_t Tables = 10000;
// The one column of each record and of each bare table folder; it is also the first of the
// recorded columns.
const char* const Column = "7ea9b53b-749e-420b-891b-43b238f6144e";
const char* const RecordedColumns[] = {"7ea9b53b-749e-420b-891b-43b238f6144e", "8b742df9-5ba1-49df-ace1-66e54f5dc295",
                                       "908d3e34-3510-4372-9e3f-20c53b92490a", "f3f39289-0372-410d-8936-802b1e627567",
                                       "2df16e48-06be-11e1-a0ff-e1314924019b", "a127be95-b3ed-4f0b-999b-07efe8d16f9f"};
// With six columns and 10,000 tables this makes 60,000 column folders and 240,000 block files in
// the "recorded" bank.
constexpr uint32_t BlocksPerColumn = 4;

std::string Root()
{
    return BenchScratchFolder().string();
}

// Depends on the number alone, so the banks hold the same tables whichever way they are laid out.
// Record(5) is "table5" with size 1005, and the last one, Record(9999), is "table9999" with size
// 10999.
SmTableBankCacheInformation Record(uint32_t number)
{
    SmTableBankCacheInformation record;
    record.m_name = "table" + std::to_string(number);
    record.m_size = 1000 + number;
    record.m_info.m_description = "camera";
    SmColumnCacheInformation column;
    column.m_name = Column;
    record.m_columns.push_back(column);
    return record;
}

// Creates the bank's folder first, since the stream does not create missing directories. Storage
// version 4 is the newest the loader accepts, and the list of passwords is empty.
void WriteBankConfiguration(const std::string& bank)
{
    std::filesystem::create_directories(bank);
    std::ofstream(bank + "/config.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><bank id=\"b\" version=\"1.2\" "
           "storageversion=\"4\"><passwords></passwords><password_encryption>AES256</password_encryption></bank>";
}

// Four banks of the same tables: "cache" with its cache file, "rows" with its table database
// rows only, "folders" and "recorded" with the table folders only. Each is written when a
// benchmark first asks for it, so a run of one benchmark pays for its own bank only; all are
// removed at exit.
void LayOutCacheFile()
{
    WriteBankConfiguration(Root() + "/cache");
    uint32_t next = 0;
    XML::CmXmlCacheConfigHandler::WriteStorageBankCacheFile(NmFile::CmFile(Root() + "/cache/cache.xml"),
                                                            [&](SmTableBankCacheInformation& record)
                                                            {
                                                                // The writer pulls records until it is told false,
                                                                // so the callback fills tables 0 to 9999 and ends on
                                                                // the call after the last one.
                                                                if (next == Tables)
                                                                    return false;
                                                                record = Record(next++);
                                                                return true;
                                                            });
}

// Leaves the rows in tables/rows.sqlite3, the file that `BM_BareSelectOfTheRows` opens directly.
// The bank's own folder holds nothing but its configuration, so neither a cache file nor table
// folders can answer in place of the rows.
void LayOutRows()
{
    WriteBankConfiguration(Root() + "/rows");
    std::filesystem::create_directories(Root() + "/tables");
    TableDatabase database(Root() + "/tables", Pragmas);
    database.Register("rows");
    database.Create("rows", Root() + "/rows");
    uint32_t row = 0;
    database.AddBulk("rows",
                     [&]
                     {
                         ITableDatabase::TableData data;
                         // The false in the pair ends the bulk insert, and the empty data beside
                         // it is no row.
                         if (row == Tables)
                             return std::make_pair(false, data);
                         const SmTableBankCacheInformation record = Record(row++);
                         data.name = record.m_name;
                         // The same document form that `BM_ReadRowDocuments` parses, so the two
                         // timings can be set against each other.
                         data.data = ConfigurationSerializer::GetTableCacheXml(record);
                         return std::make_pair(true, data);
                     });
    database.UnregisterAllStorages();
}

void LayOutFolders()
{
    WriteBankConfiguration(Root() + "/folders");
    for (uint32_t table = 0; table < Tables; ++table)
    {
        const SmTableBankCacheInformation record = Record(table);
        const std::string folder = Root() + "/folders/" + record.m_name;
        // Makes the table folder and its column folder in one call; the configuration file written
        // next needs the table folder to exist.
        std::filesystem::create_directories(folder + "/" + Column);
        ConfigurationSerializer::WriteTableConfigFile(NmFile::CmFile(folder + "/config.xml"), record.m_info);
    }
}

void LayOutRecordedFolders()
{
    WriteBankConfiguration(Root() + "/recorded");
    for (uint32_t table = 0; table < Tables; ++table)
    {
        const SmTableBankCacheInformation record = Record(table);
        const std::string recorded = Root() + "/recorded/" + record.m_name;
        for (const char* column : RecordedColumns)
        {
            std::filesystem::create_directories(recorded + "/" + column);
            // The temporary stream creates the file and closes it at once, so no handles pile up.
            for (uint32_t block = 0; block < BlocksPerColumn; ++block)
                std::ofstream(recorded + "/" + column + "/block" + std::to_string(block) + ".blk");
        }
        ConfigurationSerializer::WriteTableConfigFile(NmFile::CmFile(recorded + "/config.xml"), record.m_info);
    }
}

// The benchmark library may call one benchmark function several times while it settles the
// iteration count; the static set makes the second and later calls return at once.
void LayOut(const std::string& bank)
{
    static std::set<std::string> made;
    if (!made.insert(bank).second)
        return;
    if (bank == "cache")
        LayOutCacheFile();
    else if (bank == "rows")
        LayOutRows();
    else if (bank == "folders")
        LayOutFolders();
    else
        LayOutRecordedFolders();
}

// The layout is done ahead of the loop and so stays out of the timing. Each iteration builds a new
// world, because a bank that is already open refuses to open again.
void Load(benchmark::State& state, const std::string& bank, bool withDatabase, uint32_t status)
{
    LayOut(bank);
    for (auto _ : state)
    {
        SmLoadWorld world(Root(), bank, withDatabase);
        const storageloadinfo_t result = world.Load();
        // The status shows which source answered. Without this check a load that fell back from a
        // broken cache file to another source would be timed under the wrong name.
        if (result.status != status || result.entries.size() != Tables)
            state.SkipWithError("wrong load");
    }
}

void BM_LoadFromCacheFile(benchmark::State& state)
{
    Load(state, "cache", false, storageloadinfo_t::FromCacheFile);
}

void BM_LoadFromTableDatabase(benchmark::State& state)
{
    Load(state, "rows", true, storageloadinfo_t::FromTableDatabase);
}

void BM_LoadFromFolders(benchmark::State& state)
{
    Load(state, "folders", false, storageloadinfo_t::FromFolders);
}

void BM_LoadFromRecordedFolders(benchmark::State& state)
{
    Load(state, "recorded", false, storageloadinfo_t::FromFolders);
}

// The lower bound for the table database path: opening the file, stepping through the rows and
// fetching their columns, without parsing a document or building an entry.
void BM_BareSelectOfTheRows(benchmark::State& state)
{
    LayOut("rows");
    for (auto _ : state)
    {
        sqlite3* handle = nullptr;
        sqlite3_open_v2((Root() + "/tables/rows.sqlite3").c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, "SELECT Name, State, Data FROM Tables", -1, &statement, nullptr);
        // An open or prepare that fails yields no rows, so the count compared after the loop
        // reports that as well.
        uint64_t rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            // Fetching the columns is part of the measured work; DoNotOptimize keeps the results
            // in use.
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
            benchmark::DoNotOptimize(sqlite3_column_int(statement, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 2));
            ++rows;
        }
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        if (rows != Tables)
            state.SkipWithError("wrong rows");
    }
}

// The share of the table-database path that reading the rows' documents takes.
void BM_ReadRowDocuments(benchmark::State& state)
{
    // The documents are built before the timed loop, so only parsing counts. One iteration reads
    // all 10,000, the same number as one load from the table database.
    std::vector<std::string> documents;
    for (uint32_t table = 0; table < Tables; ++table)
        documents.push_back(ConfigurationSerializer::GetTableCacheXml(Record(table)));
    for (auto _ : state)
        for (const std::string& document : documents)
        {
            SmTableBankCacheInformation record;
            XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(document, record);
            benchmark::DoNotOptimize(record.m_size);
        }
}

// Wall-clock time is reported, since waiting for the disk does not show up in CPU time.
BENCHMARK(BM_LoadFromCacheFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFromTableDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFromFolders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFromRecordedFolders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSelectOfTheRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRowDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
