// Power cuts while a recorder writes through the table write path, its cursor open across the
// timed checkpoints: at the next load of the bank, with nobody's help, the table comes back in
// its own folder, every record a checkpoint had put on the disk reads back byte for byte, and no
// record reads back wrong. Plain and encrypted tables.
#include "Database/Engine/DatabaseTestSupport.h"
#include "Database/Records/Record.h"
#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Core/ITableWriteCursor.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using NmEngineTest::SmDatabaseWorld;
using NmEngineTest::table_ptr_t;
namespace fs = std::filesystem;

constexpr uint64_t BlockSize = 8 << 10;
// A camera's pace: one record every 50 ms, four checkpoints with the cursor open and the last
// records left to the timer.
constexpr uint64_t FrameMs = 50;
constexpr uint64_t Records = 18;

// Record `id`: 40 ms apart, 39 ms long, the id as its meta data, and bytes that follow from the
// id and the place; one spans several blocks of the disk.
std::string DataOf(uint64_t id)
{
    std::string data(id == 7 ? 5000 : (id * 337) % 900 + 16, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((id * 131 + i * 7) & 0xff);
    return data;
}

// The engine as the server builds it over the bank in `base`.
struct SmRecorderWorld
{
    SmRecorderWorld(const DatabaseConfiguration& configuration, const std::string& base)
        : world(configuration, false)
        , bank(base + "/bank")
    {
        world.facade->AddBank(SmDatabaseWorld::Bank(bank, "BankA"));
    }

    SmDatabaseWorld world;
    std::string bank;
};

// Small blocks, so that the writing reaches a second block; one certificate for every start.
DatabaseConfiguration Configuration()
{
    DatabaseConfiguration configuration = SmDatabaseWorld::WithNewCertificate();
    SmServerParameters& table = configuration.m_tableDefaults;
    table.m_maxBlockDataSize = BlockSize;
    for (uint64_t& size : table.m_blockPreallocationSize)
        size = BlockSize;
    return configuration;
}

// Writes the records at the camera's pace, pauses and is killed, its cursor open. A record
// counts as acknowledged once an AddRecords returned a flush interval or more after its own (the
// checkpoint made there, or one before it, holds the record), the last ones once the server's
// timer flushed them in the pause without logging a failure.
void Record(const DatabaseConfiguration& configuration, const std::string& base, NmPlatform::CmSimulatedClock& clock,
            NmTestSupport::CmCrashRun& run)
{
    SmRecorderWorld recorder(configuration, base);
    DatabaseFacade& facade = *recorder.world.facade;
    const table_ptr_t table = facade.OpenTable("cam");
    auto cursor = facade.OpenTableWriteCursor(*table);
    const NmCommon::cistring_t column =
        facade.GetColumnIdOfTableWriteCursor(*table, cursor, NmCommon::cistring_t(NmTableCursorTest::MediaName));
    std::vector<uint64_t> added; // the moment each record's AddRecords returned
    for (uint64_t id = 0; id < Records; ++id)
    {
        const std::string data = DataOf(id);
        CmRecord record(SmRecordDescription{NmEngineTest::At(id * 40), NmEngineTest::At(id * 40 + 39), id, data.size(),
                                            reinterpret_cast<const uint8_t*>(data.data())});
        facade.AddRecords(*table, cursor, {SmRecordToAdd{&record, 0}}, {column});
        const uint64_t now = id * FrameMs;
        added.push_back(now);
        while (run.Acknowledged().size() < added.size() &&
               added[run.Acknowledged().size()] + RecordFlushInterval <= now)
            run.Acknowledge(std::to_string(run.Acknowledged().size()));
        clock.AdvanceMilliseconds(FrameMs);
    }
    clock.AdvanceMilliseconds(RecordFlushInterval);
    facade.FlushRecords();
    if (recorder.world.log.Errors().empty())
        while (run.Acknowledged().size() < Records)
            run.Acknowledge(std::to_string(run.Acknowledged().size()));
    // The kill: nothing the objects do on their way out reaches the disk.
    NmPlatform::CmFileFaults::CrashAt(NmPlatform::CmFileFaults::JournaledChanges() + 1);
}

// What a read of the table gave: the error that refused it, or the ids of the records that read
// back whole in order, and the others.
struct SmRead
{
    std::string refused;
    std::vector<uint64_t> whole;
    std::vector<std::string> bad;
};

SmRead ReadBack(DatabaseFacade& facade)
{
    SmRead read;
    table_ptr_t table;
    try
    {
        table = facade.OpenTable("cam");
        const auto cursor = facade.OpenTableReadCursor(*table);
        const uint32_t column = cursor->GetColumnId(NmCommon::cistring_t(NmTableCursorTest::MediaName));
        for (bool found = cursor->MoveFirst(column); found; found = cursor->MoveNext(column))
        {
            std::vector<SmRecordRequest> requests(1);
            cursor->GetRecords({column}, requests);
            const std::unique_ptr<CmRecord> record(requests[0].m_record);
            if (!record)
            {
                read.bad.push_back("a position without its record");
                continue;
            }
            const uint64_t id = record->GetMetaData();
            const std::string data(reinterpret_cast<const char*>(record->GetData()), record->GetSize());
            if (id < Records && record->GetBeginTime() == NmEngineTest::At(id * 40) &&
                record->GetEndTime() == NmEngineTest::At(id * 40 + 39) && data == DataOf(id) &&
                (read.whole.empty() || read.whole.back() < id))
                read.whole.push_back(id);
            else
                read.bad.push_back("record " + std::to_string(id) + " of " + std::to_string(data.size()) + " bytes");
        }
        facade.CloseTableReadCursor(*table, cursor);
    }
    catch (const NmError::CmError& error)
    {
        read.refused = error.GetMessage();
    }
    if (table)
        facade.CloseTable(table);
    return read;
}

// The next start: the bank's load repairs the table; a read while a repair is queued is refused
// with the repair's text, and once the repair thread has run the table reads whole. Returns
// whether the load queued a repair.
bool CheckNextLoad(const DatabaseConfiguration& configuration, const std::string& base,
                   const NmTestSupport::CmCrashRun& run)
{
    SmRecorderWorld next(configuration, base);
    DatabaseFacade& facade = *next.world.facade;
    SmRead read = ReadBack(facade);
    const bool queued = !read.refused.empty();
    if (queued)
    {
        EXPECT_EQ("Some table is currently being repaired.", read.refused);
        std::thread repairs([&] { facade.RepairBlocking(); });
        EXPECT_TRUE(next.world.WaitForEvent(2023)) << "the repair batch ended";
        facade.CancelRepair();
        repairs.join();
        read = ReadBack(facade);
        EXPECT_EQ("", read.refused);
    }
    // Under its own name: a crash is not damage to set aside.
    std::vector<std::string> names;
    for (const NmCommon::cistring_t& name : facade.ListTableNames(NmFile::CmDirectory(next.bank), true))
        names.push_back(name.str());
    EXPECT_EQ(std::vector<std::string>{"cam"}, names);
    for (const std::string& bad : read.bad)
        ADD_FAILURE() << bad << " read back wrong";
    const std::set<uint64_t> whole(read.whole.begin(), read.whole.end());
    for (const std::string& acknowledged : run.Acknowledged())
        EXPECT_TRUE(whole.count(std::stoull(acknowledged))) << "acknowledged record " << acknowledged << " lost";
    return queued;
}

TEST(DatabaseWritePathCrash, EveryCheckpointedRecordComesBackAtTheNextLoad)
{
    const DatabaseConfiguration configuration = Configuration();
    for (const bool encrypted : {false, true})
    {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        NmTestSupport::CmTempDirectory root;
        // The bank with its empty table, made once and copied in front of every run.
        const std::string made = (root.Path() / "made").string();
        {
            SmRecorderWorld maker(configuration, made);
            maker.world.facade->CloseTable(
                maker.world.facade->CreateTable("cam", NmFile::CmDirectory(maker.bank), "", "", 0x1, ""));
            if (encrypted)
                maker.world.facade->EncryptTable("cam", "recorder secret", 2, 0);
        }

        const std::string base = (root.Path() / "run").string();
        NmTestSupport::CmCrashRun run(
            base, [&](const std::string& where) { fs::copy(made, where, fs::copy_options::recursive); },
            [&](NmTestSupport::CmCrashRun& self) { Record(configuration, base, clock, self); });
        const uint64_t changes = NmTestSupport::CountChangesOrFail(run);
        ASSERT_EQ(Records, run.Acknowledged().size());
        ASSERT_GT(changes, 10u);
        uint64_t cuts = 0;
        uint64_t queued = 0;
        NmTestSupport::AtEveryCrash(run, changes, 1,
                                    [&](uint64_t, NmPlatform::EmPowerLoss, const std::string&)
                                    {
                                        ++cuts;
                                        queued += CheckNextLoad(configuration, base, run) ? 1 : 0;
                                    });
        std::cout << cuts << " cuts of " << changes << " changes, " << queued << " loads queued a repair" << std::endl;
    }
}
} // namespace
} // namespace NmDatabase
