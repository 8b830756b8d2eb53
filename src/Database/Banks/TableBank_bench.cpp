// Opening every table of a bank of 1,000 table directories (6 columns of 20 files each) with the
// page cache warm, against du -sb counting the same tree, in one run.
#include "Database/Banks/TableBank.h"
#include "Database/Banks/TableStorage.h"
#include "Database/BankDocuments/TableConfigFile.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace NmDatabase;

namespace
{
using NmTestSupport::BenchScratchFolder;

constexpr uint32_t Tables = 1000;
constexpr uint32_t FilesPerColumn = 20;
const char* const Columns[] = {"7ea9b53b-749e-420b-891b-43b238f6144e", "8b742df9-5ba1-49df-ace1-66e54f5dc295",
                               "908d3e34-3510-4372-9e3f-20c53b92490a", "f3f39289-0372-410d-8936-802b1e627567",
                               "2df16e48-06be-11e1-a0ff-e1314924019b", "a127be95-b3ed-4f0b-999b-07efe8d16f9f"};

std::filesystem::path Bank()
{
    return BenchScratchFolder() / "bank";
}

std::string TableName(uint32_t number)
{
    return "table" + std::to_string(number);
}

// The bank, written once and removed at exit.
void LayOut()
{
    // The initialiser of a static runs once per process, so the first benchmark to call this
    // writes the tree and both measure the same one. The calls stand before the timing loops,
    // which keeps the writing out of the results.
    static const bool made = []
    {
        SmTableBankSettings settings;
        settings.m_description = "camera";
        // 1,000 tables with 6 columns of 20 files make 120,000 block files, or 120,000,000 bytes
        // besides the configurations.
        const std::string content(1000, 'x');
        for (uint32_t table = 0; table < Tables; ++table)
        {
            const std::filesystem::path directory = Bank() / TableName(table);
            std::filesystem::create_directories(directory);
            ConfigurationSerializer::WriteTableConfigFile(NmFile::CmFile((directory / "config.xml").string()),
                                                          settings);
            for (const char* column : Columns)
            {
                std::filesystem::create_directory(directory / column);
                for (uint32_t file = 0; file < FilesPerColumn; ++file)
                    std::ofstream(directory / column / ("block" + std::to_string(file) + ".blk"), std::ios::binary)
                        << content;
            }
        }
        return true;
    }();
    (void)made;
}

void BM_OpenExistingEveryTable(benchmark::State& state)
{
    LayOut();
    NmThread::CmCriticalSection lock;
    const SmRepairInfo repair;
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        // Reset for each iteration, so the counter shows the bytes of one pass and does not grow
        // with the number of iterations.
        bytes = 0;
        for (uint32_t table = 0; table < Tables; ++table)
        {
            // A new object for each table, as a bank that is already open refuses to be opened
            // again. It gets no parent storage bank.
            CmTableBank bank(NmFile::CmDirectory((Bank() / TableName(table)).string()), lock, nullptr,
                             std::make_shared<TableStorage>(false, false));
            bank.OpenExisting(false, repair, nullptr, nullptr);
            bytes += bank.GetSize();
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Each iteration starts a shell and du, so the cost of starting them is part of the time measured.
void BM_DuOverTheBank(benchmark::State& state)
{
    LayOut();
    // The single quotes make the shell take the path literally, which requires that the path
    // itself contains none.
    const std::string command = "du -sb '" + Bank().string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("du failed");
}

// Wall-clock time, because du works in a child process whose processor time would not show in this
// one's.
BENCHMARK(BM_OpenExistingEveryTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuOverTheBank)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
