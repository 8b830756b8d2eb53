/*
 * Simulates power losses while a bank is changed or recovered, and checks that the next load
 * settles what was left. A crash run prepares a bank, counts the changes its workload makes, then
 * repeats the workload with cuts at those changes. The recovery, creation and deletion cases go
 * through Suite, which loads the bank twice after a cut and compares the two outcomes. The cache
 * case drives the crash run itself and judges only the status of the load. Each workload
 * acknowledges as its last step, so a non-empty acknowledgement tells the checks that the change
 * was complete.
 */
#include "Database/BankLoader/TableRecoveryActionHandler.h"

#include "Database/BankLoader/LoaderTestSupport.h"
#include "Database/BankLoader/RecoveryTestSupport.h"
#include "Database/Banks/CacheFileWriter.h"
#include "Database/Banks/TableBank.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace NmDatabase
{
namespace
{
using namespace NmTableCreationTest;
using namespace NmLoaderTest;
using table_t = ITableCreateDelete::table_t;

// What one load of the bank left: the tables it loaded, its rows and every path in the bank.
struct SmLoadOutcome
{
    std::set<std::string> loaded;
    std::string rows;
    std::string tree;

    // Compares names, rows and paths, so a second load that merely adds a file or drops a row
    // counts as a change. Altered file contents alone do not show.
    bool operator==(const SmLoadOutcome&) const = default;
};

// One relative path per line. The set sorts them, because directory iteration has no fixed order
// and two equal trees must give equal text. A missing folder gives an empty text.
std::string Tree(const std::string& path)
{
    std::set<std::string> paths;
    if (std::filesystem::exists(path))
        for (const auto& item : std::filesystem::recursive_directory_iterator(path))
            paths.insert(std::filesystem::relative(item.path(), path).string());
    std::string text;
    for (const std::string& item : paths)
        text += item + "\n";
    return text;
}

// A load of the bank "bank" as the bank loader runs it: the storage bank loader's entries, each
// through recovery; a table counts as loaded when recovery answers true.
SmLoadOutcome LoadAndRecover(const std::string& root)
{
    SmLoadOutcome outcome;
    {
        // The folder is "bank" but the rows are kept under StorageId, hence the explicit id; the
        // file read for `rows` below carries that id in its name.
        SmLoadWorld world(root, "bank", true, StorageId);
        const storageloadinfo_t result = world.Load();
        SmServerParameters parameters;
        Signatures::CmCertificate certificate;
        CmTableFactory factory(&parameters, certificate, 3600, &world.sink);
        CmLoaderActions loader;
        TableRecoveryActionHandler handler(*world.bank, *world.database, factory, world.sink, loader);
        std::list<std::string> folders;
        for (const SmTableLoadInfo& entry : result.entries)
        {
            SmTableOpenInfo record;
            // Copies the loader's part of the record only; what SmTableOpenInfo adds keeps its
            // defaults until recovery fills it.
            static_cast<SmTableLoadInfo&>(record) = entry;
            // The name is taken after the call, since recovery may change it: a temporary table
            // ends up under another name than its entry had.
            if (handler.HandleRecoveryActions(record, folders))
                outcome.loaded.insert(record.m_name);
        }
        EXPECT_TRUE(loader.unrepairable.empty());
    }
    // Read after the inner scope has ended, so the bank and the table database are closed and the
    // outcome shows what is really on disk.
    outcome.rows = Rows(root + "/tables/" + StorageId + ".sqlite3");
    outcome.tree = Tree(root + "/bank");
    return outcome;
}

class RecoveryCrashTest : public ::testing::Test
{
protected:
    using work_t = std::function<void(SmCreationWorld& world)>;

    // Cuts `workload` at every change in every power-loss mode, then loads the bank twice:
    // every row left has its folder, the second load changes nothing, and `check` judges the
    // first load's outcome (given whether the workload returned).
    void Suite(const work_t& prepare, const std::function<void(const std::string& root)>& workload,
               const std::function<void(const SmLoadOutcome&, bool returned)>& check)
    {
        // `prepare` builds the starting state in a world that is closed again before the workload
        // starts. "done" is acknowledged after the workload returns, so a cut that ends it early
        // leaves nothing acknowledged.
        NmTestSupport::CmCrashRun run(
            Root(),
            [&](const std::string& root)
            {
                SmCreationWorld world(root, true);
                prepare(world);
            },
            [&](NmTestSupport::CmCrashRun& self)
            {
                workload(Root());
                self.Acknowledge("done");
            });
        const uint64_t changes = run.CountChanges();
        // A workload with hardly any changes would make the crash loop pass without proving
        // anything. A failure here leaves Suite only, not the test that called it.
        ASSERT_GT(changes, 2u);
        NmTestSupport::AtEveryCrash(run, changes, 1,
                                    [&](uint64_t, NmPlatform::EmPowerLoss, const std::string&)
                                    {
                                        // This load already runs recovery, so the checks below see
                                        // the settled state and not the raw state after the cut.
                                        const SmLoadOutcome first = LoadAndRecover(Root());
                                        std::istringstream rows(first.rows);
                                        std::string line;
                                        while (std::getline(rows, line))
                                        {
                                            // Cuts at the last space because table names may hold
                                            // spaces themselves: a row "Cam 1 4" gives "Cam 1",
                                            // where the first space would give "Cam".
                                            const std::string name = line.substr(0, line.rfind(' '));
                                            EXPECT_TRUE(std::filesystem::is_directory(Root() + "/bank/" + name))
                                                << "a row without its folder: " << line;
                                        }
                                        check(first, !run.Acknowledged().empty());
                                        // Settling must be finished after one load. If the first
                                        // load left work behind, the second would alter the names,
                                        // rows or paths and the outcomes would differ.
                                        EXPECT_EQ(first, LoadAndRecover(Root())) << "the second load changed";
                                    });
    }

    std::string Root() const { return m_root.Path().string(); }

    // One column: every cut of a table's folder is there, with half the crash points of two.
    static void MakeTable(SmCreationWorld& world, const std::string& name)
    {
        table_t table;
        world.creator->CreateTableInBank(table, name, name, world.BankDirectory(), "", "", 0x1, "");
        world.wrapper->UpdateTableDatabase(*table, 0);
    }
    static void SetRow(SmCreationWorld& world, const std::string& name, uint32_t action)
    {
        world.database->UpdateState(StorageId, name, action);
    }

    // Members are destroyed in reverse order: the temporary directory goes first, while the
    // simulated clock and both fault scopes are still in place.
    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
};

struct SmActionCase
{
    std::string name;
    uint32_t action;
    bool repairMarker;
    bool loaded; // once settled
};

class RecoveryActionCrashTest : public RecoveryCrashTest, public ::testing::WithParamInterface<SmActionCase>
{
};

// Action 2 only reopens: it changes nothing that a crash could cut.
INSTANTIATE_TEST_SUITE_P(Actions, RecoveryActionCrashTest,
                         ::testing::Values(SmActionCase{"cam1", 1, false, false}, SmActionCase{"cam1", 4, false, true},
                                           SmActionCase{"cam1", 4, true, true},
                                           SmActionCase{"cam1_TEMP", 5, false, true},
                                           SmActionCase{"cam1", 6, false, true}),
                         [](const ::testing::TestParamInfo<SmActionCase>& info) {
                             // Test names must be unique within the suite. Action 4 occurs twice,
                             // so the marker case becomes "Action4WithRepairMarker" beside
                             // "Action4".
                             return "Action" + std::to_string(info.param.action) +
                                    (info.param.repairMarker ? "WithRepairMarker" : "");
                         });

TEST_P(RecoveryActionCrashTest, SettlesAtTheNextLoad)
{
    const SmActionCase& c = GetParam();
    // The workload is itself a load with recovery, so a cut interrupts recovery and Suite's two
    // loads follow. The check ignores whether the workload returned: the expected result holds for
    // an interrupted recovery as well as a completed one.
    Suite(
        [&](SmCreationWorld& world)
        {
            MakeTable(world, c.name);
            // Comes after MakeTable, which writes the table's row; this then puts the action under
            // test into it.
            SetRow(world, c.name, c.action);
            if (c.repairMarker)
                std::ofstream(world.bankPath + "/" + c.name + "/repair.txt") << c.name;
        },
        [](const std::string& root) { LoadAndRecover(root); },
        [&](const SmLoadOutcome& outcome, bool)
        {
            // The bank holds a single table, so the count is enough: action 1 must end with none
            // loaded, the other cases with one.
            EXPECT_EQ(c.loaded ? 1u : 0u, outcome.loaded.size());
            // A settled temporary table is loaded under its local archive name only.
            EXPECT_EQ(0u, c.action == 5 ? outcome.loaded.count(c.name) : 0u);
        });
}

TEST_F(RecoveryCrashTest, AnAcknowledgedChangeNeverLeavesAStaleCache)
{
    NmTestSupport::CmCrashRun run(
        Root(),
        [&](const std::string& root)
        {
            SmCreationWorld world(root, true);
            MakeTable(world, "Cam 1");
            const SmRepairInfo repair;
            const std::shared_ptr<CmTableBank> table = world.storageBank->OpenTableBank("Cam 1", repair).m_tableBank;
            // The cache file describes "Cam 1" alone. Once "Cam 2" exists, a load answered from
            // this file would miss it, which is the stale state the test looks for.
            CacheFileWriter::WriteCacheFile(NmCommon::cistring_t(StorageId), world.bankPath, world.sink,
                                            {[&] { return table->GetCacheInformationWithColumns(); }});
        },
        [&](NmTestSupport::CmCrashRun& self)
        {
            SmLoadWorld world(Root(), "bank", true, StorageId);
            // The test has meaning only for a bank that was read from its cache. Throwing leaves
            // the workload before it acknowledges anything.
            if (world.Load().status != storageloadinfo_t::FromCacheFile)
                throw NmError::CmError(QM_LOCATION, "not loaded from the cache");
            // As the bank loader marks a bank read from its cache.
            world.bank->SetLoadedUsedSpace(true, 0);
            // Called on the bank directly, so the cache file must be dealt with by the bank's own
            // change and not by a table creator above it.
            world.bank->CreateNewTableBank("Cam 2", "", "", "");
            self.Acknowledge("Cam 2");
        });
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, 0u);
    // A cut inside the change lets the bank go on (the cache controller retries a failed deletion
    // at its next change), so only a change that went through whole is judged.
    NmTestSupport::AtEveryCrash(run, changes, 1,
                                [&](uint64_t point, NmPlatform::EmPowerLoss, const std::string&)
                                {
                                    SmLoadWorld world(Root(), "bank", true, StorageId);
                                    const storageloadinfo_t result = world.Load();
                                    // With 7 changes, points 1 to 7 are passed over and point 8 is
                                    // judged. The status may then be anything but FromCacheFile;
                                    // which other source answered does not matter here.
                                    if (point > changes && !run.Acknowledged().empty())
                                    {
                                        EXPECT_NE(storageloadinfo_t::FromCacheFile, result.status);
                                    }
                                });
}

TEST_F(RecoveryCrashTest, TableCreationAndDeletionSettleAtTheNextLoad)
{
    Suite([](SmCreationWorld&) {},
          [](const std::string& root)
          {
              SmCreationWorld world(root, false);
              MakeTable(world, "Cam 1");
          },
          [](const SmLoadOutcome& outcome, bool returned)
          {
              // An interrupted creation may end with or without the table, so only a completed one
              // has a fixed result. For the others Suite's own checks apply: no row without its
              // folder, and a second load that changes nothing.
              if (returned)
              {
                  EXPECT_EQ(std::set<std::string>{"Cam 1"}, outcome.loaded);
              }
          });
    // A fatal assertion inside Suite returns just from Suite, so the test has to stop here itself
    // before it starts the deletion run.
    if (HasFailure())
        return;
    Suite([](SmCreationWorld& world) { MakeTable(world, "Cam 1"); },
          [](const std::string& root)
          {
              SmCreationWorld world(root, false);
              table_t table;
              // A new world does not have the prepared table open. It is restored from its folder,
              // added to the manager and reserved first, because the deletion below works on a
              // reserved table.
              world.creator->RestoreTableFromDirectory(table, *world.storageBank, "Cam 1");
              world.manager->AddTable("Cam 1", table);
              world.reservations->Reserve("Cam 1");
              world.creator->DeleteReservedTable("Cam 1");
          },
          [](const SmLoadOutcome& outcome, bool returned)
          {
              if (returned)
              {
                  // After a completed deletion no table may come back and its row must be gone
                  // too; an interrupted deletion may still leave the table.
                  EXPECT_TRUE(outcome.loaded.empty());
                  EXPECT_EQ("", outcome.rows);
              }
          });
}
} // namespace
} // namespace NmDatabase
