// The archive read cursor against the live table's own cursor, in one run: MoveNext over 100,000
// records spread over 100 archive tables, and over the same records in one table; the live walk
// again with, at each of the 100 crossings, the system calls that a crossing cannot do without
// on the same files, which is the floor of the archive walk; and one boundary crossing (a step
// back and forth across the edge of two archives) against the same steps inside one archive.
#include "Database/MasterTables/ArchiveBrowseTestSupport.h"
#include "Database/MasterTables/ArchiveTableOpener.h"
#include "Database/MasterTables/ArchiveTableReadCursor.h"
#include "Database/MasterTables/OpenTableCache.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/TableBank.h"
#include "Database/Banks/TableBankTestSupport.h"
#include "Database/Banks/TableStorage.h"
#include "Database/Records/Record.h"
#include "Database/Tables/Table.h"
#include "Database/Tables/TableReadCursor.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
using NmTestSupport::BenchScratchFolder;

constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 1'700'000'000'000 * 10'000;
constexpr uint64_t Step = 400'000;
constexpr uint64_t Records = 100'000;
constexpr uint64_t Archives = 100;
const std::string Column = "2df16e48-06be-11e1-a0ff-e1314924019b";

struct SmStorage : ITableStorage
{
    void WriteTableConfiguration(const NmFile::CmDirectory&, const std::string&, IFileSpace&,
                                 const SmTableBankSettings&) override
    {
    }
    void WriteTableConfigurationWithColumns(const NmFile::CmDirectory&, const std::string&, IFileSpace&,
                                            const SmTableBankCacheInformation&) override
    {
    }
    bool UsesDisplayName() override { return true; }
    void SetWritable(bool) override {}
    bool IsWritable() override { return true; }
};

// The storage bank that holds the tables, as they see it.
struct SmStorageBank : NmTableBankTest::SmRecordingStorageBank
{
    std::string GetPath() override { return BenchScratchFolder().string(); }
    std::string GetId() override { return "bench"; }
    void SubtractUsedSpace(uint64_t) override {}
    SmConvertedPasswords RegisterTablePassword(const std::string&) override { return SmConvertedPasswords(); }
};

// A master table of real tables in the bench folder: its faces as the master table offers them.
struct SmMaster : IArchiveTableOpener, NmMasterTest::CmArchivesBrowse
{
    NmThread::CmCriticalSection bankLock{"bench"};
    SmStorageBank storageBank;
    NmBankCacheTest::CmRecordingSink sink;
    SmServerParameters settings;
    Signatures::CmCertificate certificate;
    std::shared_ptr<Signatures::CmCertificate> holder;
    std::shared_ptr<SmStorage> storage = std::make_shared<SmStorage>();
    TableArchives archives{sink};
    std::map<NmCommon::cistring_t, std::shared_ptr<CmTable>> tables;

    SmMaster()
    {
        certificate.Generate("bench", Signatures::CertificateAlgorithm::ECDSA);
        holder = std::make_shared<Signatures::CmCertificate>(certificate);
    }
    std::shared_ptr<CmTable> Make(const std::string& name, uint64_t first, uint64_t count)
    {
        auto bank = std::make_shared<CmTableBank>(NmFile::CmDirectory((BenchScratchFolder() / name).string()), bankLock,
                                                  &storageBank, storage);
        bank->OpenNew(true, name, "", "");
        auto table = std::make_shared<CmTable>(&settings, certificate, 3600, &sink, std::move(bank));
        table->CreateTableColumns({NmCommon::cistring_t(Column)});
        table->Open();
        auto handle = table->OpenTableWriteCursorWithoutIntegrity();
        const NmCommon::cistring_t id = table->GetColumnId(handle, NmCommon::cistring_t(Column));
        const std::string data(64, 'r');
        for (uint64_t i = first; i < first + count; ++i)
        {
            CmRecord record(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * Step),
                                                NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * Step + Step / 2), i,
                                                data.size(), reinterpret_cast<const uint8_t*>(data.data())});
            table->AddRecords(handle, {id}, {{&record, 0}}, 0);
        }
        table->CloseTableWriteCursor(handle);
        tables[NmCommon::cistring_t(name)] = table;
        return table;
    }

    bool TableExists(const std::string& name, bool) override { return tables.count(NmCommon::cistring_t(name)) != 0; }
    void OpenTable(std::shared_ptr<NmInterface::ImTable>& table, const std::string& name) override
    {
        auto found = tables.at(NmCommon::cistring_t(name));
        found->Open();
        table = found;
    }
    void CloseTable(const std::shared_ptr<NmInterface::ImTable>& table) override { table->Close(); }
    TableArchives& Archives() override { return archives; }
};

// The 100 archives, an empty live table "camera" and the table "single" with every record. The
// tables stay open, as the table manager holds them open in the database.
SmMaster& Master()
{
    static SmMaster* master = []
    {
        auto* made = new SmMaster;
        for (uint64_t k = 0; k < Archives; ++k)
        {
            auto archive = made->Make("archive" + std::to_string(k), k * (Records / Archives), Records / Archives);
            made->archives.AddArchiveTable("camera", archive);
        }
        made->Make("camera", 0, 0);
        made->Make("single", 0, Records);
        return made;
    }();
    return *master;
}

std::shared_ptr<CmArchiveTableReadCursor> OpenArchiveCursor(SmMaster& master)
{
    CmTable& live = *master.tables.at(NmCommon::cistring_t("camera"));
    auto cursor = std::make_shared<CmArchiveTableReadCursor>(
        &master.holder, &master, std::make_shared<CmOpenTableCache>(&master), &live,
        std::dynamic_pointer_cast<CmTableReadCursor>(live.CreateTableReadCursor()));
    live.OpenTableReadCursor(cursor);
    return cursor;
}

void BM_ArchiveCursorMoveNext(benchmark::State& state)
{
    SmMaster& master = Master();
    auto cursor = OpenArchiveCursor(master);
    const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(Column));
    uint64_t moved = 0;
    for (auto _ : state)
        for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
            ++moved;
    master.tables.at(NmCommon::cistring_t("camera"))->CloseTableReadCursor(cursor);
    if (moved != state.iterations() * Records)
        state.SkipWithError("the archive cursor did not see every record");
    state.SetItemsProcessed(static_cast<int64_t>(moved));
}

void BM_LiveCursorMoveNext(benchmark::State& state)
{
    CmTable& single = *Master().tables.at(NmCommon::cistring_t("single"));
    auto cursor = single.OpenTableReadCursor(nullptr);
    const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(Column));
    uint64_t moved = 0;
    for (auto _ : state)
        for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
            ++moved;
    single.CloseTableReadCursor(cursor);
    if (moved != state.iterations() * Records)
        state.SkipWithError("the live cursor did not see every record");
    state.SetItemsProcessed(static_cast<int64_t>(moved));
}

// The live walk, and at every table edge of the archive walk the file calls that the archive
// cursor's crossing cannot do without: the archive's column opens afresh (the walk passes more
// archives than the open-table cache keeps), so its primary and compound indexes are each opened
// (with the check of what was opened, which also gives the size), read whole and closed, and its
// last secondary index, whose descriptor stays open, is asked its size and read whole.
void BM_LiveCursorMoveNextWithCrossingFileCalls(benchmark::State& state)
{
    CmTable& single = *Master().tables.at(NmCommon::cistring_t("single"));
    const auto folderOf = [](uint64_t k) { return BenchScratchFolder() / ("archive" + std::to_string(k)) / Column; };
    std::vector<int> secondaries;
    for (uint64_t k = 0; k < Archives; ++k)
        secondaries.push_back(::open((folderOf(k) / "sindex0.idx").c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<std::string> indexes;
    for (uint64_t k = 0; k < Archives; ++k)
        for (const char* name : {"pindex.idx", "cindex.idx"})
            indexes.push_back((folderOf(k) / name).string());
    std::vector<char> buffer(1 << 17);
    bool failed = false;
    // The whole file from `fd`, its size asked first.
    const auto readWhole = [&](int fd)
    {
        struct stat info
        {
        };
        return fd >= 0 && ::fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) <= buffer.size() &&
               ::pread(fd, buffer.data(), static_cast<size_t>(info.st_size), 0) == info.st_size;
    };
    const auto cross = [&](uint64_t k)
    {
        for (uint64_t i = 2 * k; i < 2 * k + 2; ++i)
        {
            const int fd = ::open(indexes[i].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            failed |= !readWhole(fd);
            ::close(fd);
        }
        failed |= !readWhole(secondaries[k]);
    };
    auto cursor = single.OpenTableReadCursor(nullptr);
    const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(Column));
    uint64_t moved = 0;
    for (auto _ : state)
    {
        uint64_t walked = 0;
        for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
        {
            if (walked % (Records / Archives) == 0)
                cross(walked / (Records / Archives));
            ++walked;
        }
        moved += walked;
    }
    single.CloseTableReadCursor(cursor);
    for (const int fd : secondaries)
        ::close(fd);
    if (failed)
        state.SkipWithError("a file call failed");
    if (moved != state.iterations() * Records)
        state.SkipWithError("the live cursor did not see every record");
    state.SetItemsProcessed(static_cast<int64_t>(moved));
}

// Argument: 1 steps across the edge between archive 49 and archive 50, 0 between two records
// inside archive 50. Each item is one step.
void BM_ArchiveCursorStep(benchmark::State& state)
{
    SmMaster& master = Master();
    auto cursor = OpenArchiveCursor(master);
    const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(Column));
    const uint64_t edge = 50 * (Records / Archives);
    const uint64_t first = state.range(0) != 0 ? edge - 1 : edge + 10;
    cursor->MoveTo(id, NmTimeStamp::CmTimeStamp::FromTicks(T0 + first * Step), 0);
    for (auto _ : state)
    {
        cursor->MoveNext(id);
        cursor->MovePrevious(id);
    }
    if (cursor->GetCurrentTimeStamp().GetTicks() != T0 + first * Step)
        state.SkipWithError("the steps did not come back");
    master.tables.at(NmCommon::cistring_t("camera"))->CloseTableReadCursor(cursor);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2));
}
} // namespace

BENCHMARK(BM_ArchiveCursorMoveNext)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LiveCursorMoveNext)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LiveCursorMoveNextWithCrossingFileCalls)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ArchiveCursorStep)->Arg(1)->Arg(0);
