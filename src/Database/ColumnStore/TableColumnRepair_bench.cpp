// Repair of a 1 GiB column (64 blocks of 16 MiB, 2000 records each) with the page cache warm: the
// thorough repair, which reads every block whole, against dd reading the same files, in one
// run; and the repair that reuses valid secondary indexes, which reads one header per record.
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/Logger.h"
#include "Database/Records/Record.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace NmDatabase;

namespace
{
using NmTestSupport::BenchScratchFolder;

constexpr uint32_t Blocks = 64;
constexpr uint32_t RecordsPerBlock = 2000;
constexpr uint64_t BlockSize = 16ull << 20;
constexpr uint64_t RecordSize = BlockSize / RecordsPerBlock;
constexpr uint64_t ColumnBytes = uint64_t{Blocks} * BlockSize;
const std::string ColumnName = "2df16e48-06be-11e1-a0ff-e1314924019b";

struct SmParent : ImColumnBankParent
{
    void GetEncryption(SmTableEncryption& encryption) override { encryption.m_encryptionAlgorithm = 0; }
    void RecalculateTimeRange() override {}
    void FreeFileSpace(uint64_t) override {}
    void AllocateFileSpace(uint64_t, bool) override {}
    void ExtendTimeRange(const NmTimeStamp::CmTimeSlice&) override {}
};

std::filesystem::path Column()
{
    return BenchScratchFolder() / ColumnName;
}

// The block files, written once and removed at exit; each record is its header and zero bytes.
void LayOut()
{
    static const bool made = []
    {
        std::filesystem::create_directories(Column());
        std::string block(BlockSize, '\0');
        for (uint32_t number = 0; number < Blocks; ++number)
        {
            for (uint32_t i = 0; i < RecordsPerBlock; ++i)
            {
                const uint64_t begin = 116444736000000000ull + 10'000'000ull * (uint64_t{number} * RecordsPerBlock + i);
                const SmRecordHeader header{begin, begin + 400'000, i, static_cast<uint32_t>(RecordSize - 32), 0, 0, 0};
                std::memcpy(block.data() + i * RecordSize, &header, sizeof header);
            }
            std::ofstream(Column() / ("block" + std::to_string(number) + ".blk"), std::ios::binary) << block;
        }
        return true;
    }();
    (void)made;
}

// One repair of the whole column.
void Repair(bool thorough)
{
    NmThread::CmCriticalSection lock;
    SmParent parent;
    VoidLogger logger;
    const SmServerParameters settings;
    CmColumnBank bank(NmFile::CmDirectory(Column().string()), lock, parent, true);
    bank.Open(true, logger);
    CmTableColumn column(nullptr, bank, bank, &settings, &bank, NmTimeStamp::CmTimeSpan());
    NmThread::CmCriticalSectionScope scope(column.GetCriticalSection(), true);
    SmRepairInfo info;
    column.Repair(info, true, thorough);
}

void BM_ThoroughRepair(benchmark::State& state)
{
    LayOut();
    Repair(true);
    for (auto _ : state)
        Repair(true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ColumnBytes));
}

void BM_DdOverTheBlocks(benchmark::State& state)
{
    LayOut();
    const std::string command = "for f in '" + Column().string() +
                                "'/block*.blk; do dd if=\"$f\" of=/dev/null bs=1M status=none || exit 1; done";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("dd failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ColumnBytes));
}

void BM_RepairReusingValidIndexes(benchmark::State& state)
{
    LayOut();
    Repair(true);
    for (auto _ : state)
        Repair(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ColumnBytes));
}

BENCHMARK(BM_ThoroughRepair)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DdOverTheBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RepairReusingValidIndexes)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
