#include "Database/Engine/DatabaseBanksTestSupport.h"

#include "Database/ArchiveTables/StandardColumns.h"
#include "Database/Core/HardStop.h"
#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Tables/PostponedWork.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace NmDatabase::NmBanksTest
{
namespace
{
namespace fs = std::filesystem;

// 2024-03-05 06:08:09 UTC.
constexpr int64_t StartSeconds = 1'709'618'889;

// A start that queues the damaged table for repair (its repair at load fails) and takes over the
// postponed deletion of "gone", and the shutdown after it, cut at every change: the next start
// queues the repair and the deletion again, whether the cut came before the shutdown wrote them
// or after.
TEST(DatabaseBanksCrash, NextStartResumesWhatTheShutdownPostponed)
{
    NmPlatform::CmFileFaultScope faults;
    CmHardStopFaultScope hardStops;
    NmPlatform::CmSimulatedClock clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory base;
    const std::string source = (base.Path() / "source").string();
    const std::string root = (base.Path() / "run").string();
    {
        NmBankLoaderTest::SmBankBuilder builder(source + "/bank");
        AddTable(builder, "damaged", 3, 100);
        AddTable(builder, "gone", 1, 100);
    }
    NmBankLoaderTest::LeaveColumnOpen(source + "/bank", "damaged");
    std::ofstream(source + "/bank/" + PostponedDeletesFileName) << root + "/bank/gone\n";

    const auto start = [&](SmBanksWorld& world)
    {
        // Every start stands in the same second, so the names a start gives meet those a cut left.
        clock.SetRealTimeNanoseconds(StartSeconds * 1'000'000'000);
        world.Start();
        return world.Add("bank");
    };
    NmTestSupport::CmCrashRun run(
        root, [&](const std::string& where) { fs::copy(source, where, fs::copy_options::recursive); },
        [&](NmTestSupport::CmCrashRun& self)
        {
            // A fault, not a file: set for every run, the preparation runs once.
            NmBankLoaderTest::FailRepairOf(root + "/bank", "damaged");
            SmBanksWorld world(root);
            start(world);
            world.Stop();
            self.Acknowledge("stopped");
        });
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, 5u);
    // The run without a cut ends with the repair written down for the next start.
    EXPECT_FALSE(Text(root + "/bank/" + PostponedRepairsFileName).empty());
    NmTestSupport::AtEveryCrash(
        run, changes, 1,
        [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
        {
            SCOPED_TRACE(where);
            SmBanksWorld world(root);
            SmAddBankResult next;
            try
            {
                next = start(world);
            }
            catch (const NmError::CmError& error)
            {
                FAIL() << "the next start failed: " << error.GetDescription();
            }
            ASSERT_EQ(1u, next.tablesToRepair.size());
            // Set aside, or still in its own folder when the cut came before the move.
            EXPECT_EQ(0u, fs::path(next.tablesToRepair.front()).filename().string().find("damaged"))
                << next.tablesToRepair.front();
            EXPECT_EQ(std::list<std::string>({root + "/bank/gone"}), next.tablesToDelete);
        });
}

// The begins of the records of the media column that reading the master table `name` finds
// across its archives and its live table, in ticks.
std::vector<uint64_t> BeginsThroughMasterTable(CmDatabase& database, const std::string& name)
{
    std::vector<uint64_t> begins;
    CmDatabase::table_ptr_t table = database.Public_OpenTable(name);
    const CmDatabase::read_cursor_ptr_t cursor = database.Public_OpenArchiveReadCursor(*table);
    const uint32_t id = cursor->GetColumnId(*GetStandardColumnNames(0x1).begin());
    for (bool found = cursor->MoveFirst(id); found; found = cursor->MoveNext(id))
        begins.push_back(cursor->GetTimeSlice(id).GetBegin().GetTicks());
    database.Public_CloseTableReadCursor(*table, cursor);
    database.Public_CloseTable(table);
    return begins;
}

// The names of the live tables of the bank that the database has in service.
std::vector<std::string> LiveTableNames(SmBanksWorld& world, const std::string& bank)
{
    std::vector<std::string> names;
    for (const NmCommon::cistring_t& name :
         world.database->Public_ListTableNames(NmFile::CmDirectory(world.BankPath(bank)), false))
        names.push_back(name.str());
    return names;
}

// How a split is cut and how the bank comes back: with or without a table database, its tables
// read from their folders at the start that splits or from its cache file after an earlier start.
struct SmCutSplit
{
    const char* what;
    bool tableDatabase;
    bool restarted;
    NmPlatform::EmPowerLoss mode;
};

// A split of a table cut at every change it makes: the next start, and the one after it, read
// every record the table held once through the table and its archives, and bring no second live
// table and no table of the exchange folder's name into service. Some cut leaves the exchange
// folder for the next start to settle.
void CheckCutSplits(const std::vector<SmCutSplit>& cases)
{
    for (const SmCutSplit& c : cases)
    {
        SCOPED_TRACE(c.what);
        NmPlatform::CmFileFaultScope faults;
        CmHardStopFaultScope hardStops;
        NmPlatform::CmSimulatedClock clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
        NmTestSupport::CmTempDirectory base;
        const std::string source = (base.Path() / "source").string();
        const std::string root = (base.Path() / "run").string();
        {
            NmBankLoaderTest::SmBankBuilder builder(source + "/bank");
            AddTable(builder, "cam", 3, 100);
        }
        fs::create_directories(source + "/tables");
        const std::vector<uint64_t> held = {T0, T0 + 100'000, T0 + 200'000};
        const auto start = [&](SmBanksWorld& world)
        {
            if (c.tableDatabase)
            {
                world.configuration.m_tableDatabaseLocation = root + "/tables";
                world.configuration.m_tableDatabaseOptions = {{"journal_mode", "truncate"}, {"synchronous", "FULL"}};
            }
            // Every start stands in the same second, so the names a start gives meet those a cut left.
            clock.SetRealTimeNanoseconds(StartSeconds * 1'000'000'000);
            world.Start();
            world.Add("bank");
        };
        uint64_t splitStart = 0;
        NmTestSupport::CmCrashRun run(
            root, [&](const std::string& where) { fs::copy(source, where, fs::copy_options::recursive); },
            [&](NmTestSupport::CmCrashRun& self)
            {
                if (c.restarted)
                {
                    SmBanksWorld earlier(root);
                    start(earlier);
                }
                SmBanksWorld world(root);
                start(world);
                if (splitStart == 0)
                    splitStart = NmPlatform::CmFileFaults::JournaledChanges();
                if (world.database->Public_CreateLocalArchiveOfTable("cam").empty())
                    throw NmError::CmError(QM_LOCATION, "nothing archived");
                self.Acknowledge("split");
            });
        const uint64_t changes = run.CountChanges();
        ASSERT_GT(changes, splitStart + 5);
        bool exchangeCut = false;
        for (uint64_t point = splitStart + 1; point <= changes + 1 && !::testing::Test::HasFailure(); ++point)
        {
            run.Run(point, c.mode, point);
            exchangeCut = exchangeCut || fs::exists(root + "/bank/cam_TEMP");
            SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes));
            for (const char* which : {"next start", "start after it"})
            {
                SCOPED_TRACE(which);
                SmBanksWorld world(root);
                try
                {
                    start(world);
                    EXPECT_EQ(held, BeginsThroughMasterTable(*world.database, "cam"));
                }
                catch (const NmError::CmError& error)
                {
                    ADD_FAILURE() << error.GetDescription();
                }
                EXPECT_EQ(std::vector<std::string>{"cam"}, LiveTableNames(world, "bank"));
                EXPECT_FALSE(world.database->Public_TableExists("cam_TEMP", true));
            }
        }
        EXPECT_TRUE(exchangeCut);
    }
}

TEST(DatabaseBanksCrash, CutSplitComesBackAsArchiveOfItsTable)
{
    CheckCutSplits({{"cache file, power lost", true, true, NmPlatform::EmPowerLoss::DropUnsynced}});
}

// Without a table database no row tells the next start of the exchange: the folders' names do.
TEST(DatabaseBanksCrash, CutSplitWithoutTableDatabaseComesBackAsArchiveOfItsTable)
{
    CheckCutSplits({
        {"process died", false, false, NmPlatform::EmPowerLoss::KeepAll},
        {"power lost", false, false, NmPlatform::EmPowerLoss::DropUnsynced},
    });
}
} // namespace
} // namespace NmDatabase::NmBanksTest
