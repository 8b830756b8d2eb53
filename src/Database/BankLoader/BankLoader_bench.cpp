// Loading a bank of 1,000 tables: from its "cache.xml", and with the cache removed, when every
// table is checked and its columns opened (status 0), against du -sb walking the same tree, in
// one run. The page cache is warm for all three.
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/BankManager.h"
#include "Database/Banks/CacheController.h"
#include "Database/Banks/CacheFileWriter.h"
#include "Database/BankLoader/BankLoader.h"
#include "Database/BankLoader/IStorageBankLoader.h"
#include "Database/BankLoader/StorageLoaderTestSupport.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/Banks/StorageBankFactory.h"
#include "Database/Banks/StorageManager.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"
#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/StandardColumns.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/EventSink.h"
#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/Record.h"
#include "Database/Records/ServerParameters.h"
#include "Database/Core/ITable.h"
#include "Database/Core/ITableWriteCursor.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableFactory.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/PasswordManager.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
using NmTestSupport::BenchScratchFolder;

constexpr uint32_t Tables = 1000;
constexpr uint32_t RecordsPerTable = 20;
constexpr const char* BankId = "bench-bank";
constexpr const char* Master = "bench-master";

std::string BankPath()
{
    return (BenchScratchFolder() / "bank").string();
}

class CmAcceptingRecovery : public ImTableRecoveryActionHandler
{
public:
    bool HandleRecoveryActions(SmTableOpenInfo&, std::list<std::string>&) override { return true; }
    bool HandleRecoveryActionDelete(SmTableOpenInfo&, std::list<std::string>&) override { return false; }
    bool HandleRecoveryActionOpen(SmTableOpenInfo&, std::list<std::string>&) override { return false; }
    bool HandleRecoveryActionRemoveFolder(SmTableOpenInfo&, std::list<std::string>&) override { return false; }
    bool HandleRecoveryActionRestore(SmTableOpenInfo&, std::list<std::string>&) override { return false; }
    bool HandleRecoveryActionRename(SmTableOpenInfo&, std::list<std::string>&) override { return false; }
    bool HandleRecoveryActionConfigure(SmTableOpenInfo&, std::list<std::string>&) override { return false; }
};

class CmCountingMasterTables : public ImMasterTableRegistration
{
public:
    bool TableExists(const std::string&, bool) override { return false; }
    void AddTables(tables_t& tables) override
    {
        registered = tables.size();
        tables.clear();
    }
    size_t registered = 0;
};

std::shared_ptr<IStorageBankLoader> MakeStorageBankLoader()
{
    auto loader = std::make_shared<NmBankLoaderTest::CmFolderStorageBankLoader>();
    loader->readCacheFile = true;
    return loader;
}

const Signatures::CmCertificate& Certificate()
{
    static const Signatures::CmCertificate certificate = []
    {
        Signatures::CmCertificate made;
        made.Generate("bench", Signatures::CertificateAlgorithm::ECDSA);
        return made;
    }();
    return certificate;
}

// The bank with its cache file as the database leaves it at a clean stop, written once and
// removed at exit; the cache file is kept aside as "cache.xml.saved".
void LayOut()
{
    static const bool made = []
    {
        NmBankCacheTest::CmRecordingSink sink;
        SmServerParameters parameters;
        CmTableFactory factory(&parameters, Certificate(), 3600, &sink);
        const NmFile::CmDirectory directory(BankPath());
        CmStorageBank bank(std::make_shared<RootStorage>(false, true, &sink), directory, BankId, sink,
                           std::make_shared<CacheController>(directory, &sink), std::make_shared<PasswordManager>());
        bank.OpenNew(Master);
        const NmInterface::ImTable::column_names_t columns = GetStandardColumnNames(0x1);
        std::list<CacheFileWriter::table_source_t> sources;
        std::vector<std::shared_ptr<NmInterface::ImTable>> tables;
        for (uint32_t number = 0; number < Tables; ++number)
        {
            std::shared_ptr<NmInterface::ImTable> table =
                factory.CreateTable(bank.CreateNewTableBank("camera " + std::to_string(number), "", "", ""));
            table->CreateTableColumns(columns);
            table->Open();
            auto handle = table->OpenTableWriteCursorWithoutIntegrity();
            const std::vector<NmCommon::cistring_t> ids{table->GetColumnId(handle, *columns.begin())};
            const std::string data(200, 'v');
            for (uint32_t i = 0; i < RecordsPerTable; ++i)
            {
                const uint64_t begin = 1'000'000'000'000 + i * 10'000;
                CmRecord record(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                                    NmTimeStamp::CmTimeStamp::FromTicks(begin + 5'000), i, data.size(),
                                                    reinterpret_cast<const uint8_t*>(data.data())});
                table->AddRecords(handle, ids, {{&record, 0}}, 0);
            }
            table->CloseTableWriteCursor(handle);
            table->Close();
            sources.push_back([table] { return table->GetCacheInformation(); });
            tables.push_back(table);
        }
        CacheFileWriter::WriteCacheFile(BankId, BankPath(), sink, sources);
        std::filesystem::rename(BankPath() + "/cache.xml", BankPath() + "/cache.xml.saved");
        tables.clear();
        bank.Close();
        return true;
    }();
    (void)made;
}

// One load of the bank by a database that has just started.
size_t LoadOnce()
{
    NmBankCacheTest::CmRecordingSink sink;
    DatabaseConfiguration configuration;
    SmServerParameters parameters;
    auto banks = std::make_shared<CmBankManager>();
    auto masterTables = std::make_shared<CmCountingMasterTables>();
    TableDatabaseWrapper wrapper(sink, nullptr);
    BankLoader loader(sink, configuration, std::make_shared<TableReservations>(), banks, &wrapper,
                      std::make_shared<CmStorageManager>(),
                      std::make_shared<CmTableFactory>(&parameters, Certificate(), 3600, &sink), masterTables,
                      std::make_shared<StorageBankFactory>(), MakeStorageBankLoader(),
                      [](ImStorageBank&, ITableDatabase&, ImTableFactory&, ImEventSink&, ImBankLoaderTableActions&)
                      { return std::make_unique<CmAcceptingRecovery>(); });
    SmConfiguredBank entry;
    entry.m_directoryPath = BankPath();
    entry.m_alternateId = BankId;
    entry.m_password = Master;
    SmRepairInfo repairInfo;
    SmAddBankResult result;
    loader.AddBank(result, repairInfo, entry);
    banks->DeleteAllBanks();
    return masterTables->registered;
}

void Load(benchmark::State& state, bool withCache)
{
    LayOut();
    size_t registered = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove(BankPath() + "/cache.xml");
        if (withCache)
            std::filesystem::copy_file(BankPath() + "/cache.xml.saved", BankPath() + "/cache.xml");
        state.ResumeTiming();
        registered = LoadOnce();
    }
    if (registered != Tables)
        state.SkipWithError("not every table was loaded");
    state.counters["tables"] = static_cast<double>(registered);
}

void BM_LoadFromCacheFile(benchmark::State& state)
{
    Load(state, true);
}

void BM_LoadRebuildingTheCache(benchmark::State& state)
{
    Load(state, false);
}

void BM_DuOverTheBank(benchmark::State& state)
{
    LayOut();
    const std::string command = "du -sb '" + BankPath() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("du failed");
}

BENCHMARK(BM_LoadFromCacheFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadRebuildingTheCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuOverTheBank)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
