/*
 * Cuts table bank operations short by simulated power losses and checks what a restart then makes
 * of the directory. AtEveryCrash prepares the old table, runs a workload on it inside a crash run
 * and, after a cut, hands the result of Find to the test's check, along with whether the workload
 * had returned. Bank builds a new object for preparing, working and finding, so a check judges the
 * directory and not the memory of the bank that was cut. In general, a workload that returned must
 * show its effect, while one that was cut may leave the old state or the new.
 */
#include "Database/Banks/TableBank.h"
#include "Database/Banks/TableBankTestSupport.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace NmDatabase::NmTableBankTest
{
namespace
{
// What a restart finds of the table.
struct SmFound
{
    // Stays false when the open threw; error then holds the description, and group, site and
    // columns keep their defaults.
    bool opened = false;
    std::string error;
    std::string group;
    std::string site;
    size_t columns = 0;
    bool temporary = false;
    bool repair = false;
    std::string repairText;
};

class TableBankCrashTest : public ::testing::Test
{
protected:
    using workload_t = std::function<void(CmTableBank& bank)>;
    using check_t = std::function<void(const SmFound& found, bool returned)>;

    std::unique_ptr<CmTableBank> Bank()
    {
        return std::make_unique<CmTableBank>(NmFile::CmDirectory(m_table), m_lock, &m_storageBank,
                                             std::make_shared<TableStorage>(false, true));
    }
    // The old table: group "old", columns P and Q.
    void PrepareOld()
    {
        auto bank = Bank();
        bank->OpenNew(true, "Lobby", "old", "");
        bank->CreateNewColumnBank(ColumnP, m_settings);
        bank->CreateNewColumnBank(ColumnQ, m_settings);
        // The temporary stream creates an empty file and closes it at the end of the statement.
        // The marker has to be there before the workload opens the table.
        if (m_markedBefore)
            std::ofstream(m_table + "/temporary.txt");
    }
    // Takes the markers straight from the directory before a bank is opened, so they are known
    // even when the open throws. A CmError becomes data in the result, which leaves it to each
    // check whether a refusal was allowed.
    SmFound Find()
    {
        SmFound found;
        const NmFile::CmDirectory directory(m_table);
        found.temporary = std::filesystem::is_regular_file(m_table + "/temporary.txt");
        found.repair = CmDatabaseStorage::HasRepairFile(directory);
        if (found.repair)
            found.repairText = CmDatabaseStorage::ReadRepairFile(directory);
        try
        {
            auto bank = Bank();
            const SmRepairInfo repair;
            found.opened = bank->OpenExisting(true, repair, nullptr, nullptr).m_status == 1;
            found.group = bank->GetGroup();
            const auto metaData = bank->GetMetaData();
            // at() throws std::out_of_range for a missing key, which the handler below does not
            // catch, so the key is looked for first. A table without the key gives an empty site.
            found.site = metaData.count("site") != 0 ? metaData.at("site") : "";
            found.columns = bank->GetColumnBanks().size();
        }
        catch (const NmError::CmError& error)
        {
            found.error = error.GetDescription();
        }
        return found;
    }
    // `workload` on the open old table, cut at every change in every power-loss mode.
    void AtEveryCrash(const workload_t& workload, const check_t& check)
    {
        // The fault scope and the clock are declared before the run and therefore outlive it, as
        // locals are destroyed in reverse order.
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        NmTestSupport::CmCrashRun run(
            m_root.Path().string(), [&](const std::string&) { PrepareOld(); },
            [&](NmTestSupport::CmCrashRun& self)
            {
                auto bank = Bank();
                const SmRepairInfo repair;
                bank->OpenExisting(true, repair, nullptr, nullptr);
                workload(*bank);
                // Reached only when the workload came back without throwing; `returned` in the
                // checks is derived from this entry. The bank is still alive here, so whatever its
                // destructor does comes after the acknowledgement.
                self.Acknowledge("done");
            });
        const uint64_t changes = run.CountChanges();
        // With 0 changes there would be nothing to cut, and the tests would pass without a single
        // check.
        ASSERT_GT(changes, 0u);
        NmTestSupport::AtEveryCrash(run, changes, 3,
                                    [&](uint64_t, NmPlatform::EmPowerLoss, const std::string&)
                                    { check(Find(), !run.Acknowledged().empty()); });
    }

    NmTestSupport::CmTempDirectory m_root;
    // Built from m_root, so it must stay declared after it.
    std::string m_table = m_root / "table";
    NmThread::CmCriticalSection m_lock{"RuvevOv::StorageBank"};
    SmRecordingStorageBank m_storageBank;
    SmServerParameters m_settings;
    // Read by PrepareOld at each preparation, so a test has to set it before it calls
    // AtEveryCrash.
    bool m_markedBefore = false;
};

TEST_F(TableBankCrashTest, SettingsAreOldOrNew)
{
    const struct
    {
        const char* name;
        workload_t workload;
        // Each case is recognised by the one field it changes. The group case leaves site empty
        // and the meta data case leaves the group at "old".
        std::function<bool(const SmFound&)> isNew;
    } cases[] = {
        {"update settings",
         [](CmTableBank& bank)
         {
             SmTableSettingsUpdate update;
             update.m_group.set("new");
             bank.UpdateSettings(update);
         },
         [](const SmFound& found) { return found.group == "new"; }},
        {"meta data",
         [](CmTableBank& bank)
         {
             bank.SetMetaData("site", "north");
             bank.WriteConfiguration();
         },
         [](const SmFound& found) { return found.site == "north"; }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        AtEveryCrash(test.workload,
                     [&](const SmFound& found, bool returned)
                     {
                         ASSERT_TRUE(found.opened) << found.error;
                         EXPECT_EQ(2u, found.columns);
                         // The cut can fall after the new settings reached the disk but before the
                         // acknowledgement, so "new" is accepted without `returned`. If the
                         // settings are not new, both fields must still have their old values; a
                         // mixture fails.
                         if (returned)
                         {
                             EXPECT_TRUE(test.isNew(found));
                         }
                         else if (!test.isNew(found))
                         {
                             EXPECT_EQ("old", found.group);
                             EXPECT_EQ("", found.site);
                         }
                     });
    }
}

// While the marker is found, any half-written content is accepted. Once it is gone, the directory
// must hold a table from before or after the rewrite, or one whose deletion had begun.
TEST_F(TableBankCrashTest, ARewriteKeepsItsMarkerUntilItCompleted)
{
    AtEveryCrash(
        [&](CmTableBank& bank)
        {
            bank.PrepareForRewrite();
            // PrepareForRewrite leaves the bank closed, so it is set open again before the new
            // configuration and column are written.
            bank.SetOpen(true);
            bank.SetGroup("new");
            bank.WriteConfiguration();
            bank.CreateNewColumnBank(ColumnP, m_settings);
            bank.Close();
            // Must stay the last step: with the marker removed earlier, a cut between the
            // remaining writes would leave an unfinished table that looks finished.
            CmDatabaseStorage::UnmarkTableTemporaryWithRetry(NmFile::CmDirectory(m_table));
        },
        [&](const SmFound& found, bool returned)
        {
            if (returned)
            {
                EXPECT_FALSE(found.temporary);
            }
            if (found.temporary)
                return;
            // Without the marker the table opens with the old settings or the new ones. Only while
            // the old directory is being deleted can its config.xml already be gone.
            if (found.opened)
                EXPECT_TRUE(found.group == "old" || found.group == "new") << found.group;
            else
                EXPECT_FALSE(std::filesystem::exists(m_table + "/config.xml")) << found.error;
        });
}

TEST_F(TableBankCrashTest, PreparedRewriteIsMarked)
{
    AtEveryCrash([](CmTableBank& bank) { bank.PrepareForRewrite(); },
                 [](const SmFound& found, bool returned)
                 {
                     // A cut preparation may have stopped before or after the marker was set, so
                     // only a returned one is judged.
                     if (returned)
                     {
                         EXPECT_TRUE(found.temporary);
                     }
                 });
}

TEST_F(TableBankCrashTest, RecreatedStructureLoads)
{
    AtEveryCrash(
        [&](CmTableBank& bank)
        {
            // The directory goes while the bank stays open, so the group and the two columns
            // expected below can only come from what the bank holds in memory.
            CmDatabaseStorage::RemoveTableDirectory(NmFile::CmDirectory(m_table));
            bank.RecreateStructure(m_settings);
        },
        [&](const SmFound& found, bool returned)
        {
            // Between the deletion and the end of the rebuild there may be no table at all, so a
            // cut run promises nothing here.
            if (!returned)
                return;
            ASSERT_TRUE(found.opened) << found.error;
            EXPECT_EQ("old", found.group);
            ASSERT_EQ(2u, found.columns);
            // Find only counts the columns. A second bank is opened to verify each column's
            // primary table file and to see that no records came back.
            auto bank = Bank();
            const SmRepairInfo repair;
            bank->OpenExisting(true, repair, nullptr, nullptr);
            for (CmColumnBank* column : bank->GetColumnBanks())
                EXPECT_TRUE(column->VerifyTableIntegrity(column->GetPrimaryTableFile(), m_settings))
                    << column->GetName();
            EXPECT_TRUE(bank->IsEmpty());
        });
}

TEST_F(TableBankCrashTest, RemovedColumnLeavesALoadableTable)
{
    AtEveryCrash([](CmTableBank& bank) { bank.RemoveColumnBank(ColumnQ, true); },
                 [](const SmFound& found, bool)
                 {
                     // Must hold at each cut, whether or not the removal returned. ColumnP is
                     // never removed, which gives the lower limit of 1; a count of 2 means ColumnQ
                     // was still found.
                     ASSERT_TRUE(found.opened) << found.error;
                     EXPECT_EQ("old", found.group);
                     EXPECT_GE(found.columns, 1u);
                 });
}

TEST_F(TableBankCrashTest, MarkersOutliveAPowerLossOnceSet)
{
    // The workloads below capture this by reference; they run only inside this test, while it
    // still exists.
    const NmFile::CmDirectory table(m_table);
    const struct
    {
        const char* name;
        workload_t workload;
        bool temporary;
        bool repair;
    } cases[] = {
        {"mark temporary", [&](CmTableBank&) { CmDatabaseStorage::MarkTableTemporary(table); }, true, false},
        {"set temporary marker", [&](CmTableBank& bank) { bank.SetTemporaryMarker(); }, true, false},
        {"unmark temporary", [&](CmTableBank&) { CmDatabaseStorage::UnmarkTableTemporaryWithRetry(table); }, false,
         false},
        {"remove temporary marker", [&](CmTableBank& bank) { bank.RemoveTemporaryMarker(); }, false, false},
        {"write repair marker", [&](CmTableBank& bank) { bank.WriteRepairMarker(); }, false, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // True for the two cases that expect neither marker, which are the ones that remove
        // temporary.txt. Without a marker to begin with, their expectation would hold even if they
        // did nothing. The repair case gives !false && !true, so it starts unmarked.
        m_markedBefore = !test.temporary && !test.repair;
        AtEveryCrash(test.workload,
                     [&](const SmFound& found, bool returned)
                     {
                         ASSERT_TRUE(found.opened) << found.error;
                         // A cut may fall on either side of the marker's change, so only the open
                         // itself is checked for it.
                         if (!returned)
                             return;
                         EXPECT_EQ(test.temporary, found.temporary);
                         EXPECT_EQ(test.repair, found.repair);
                         if (test.repair)
                         {
                             // No archive source is set, so the repair marker holds the name of
                             // the table directory.
                             EXPECT_EQ("table", found.repairText);
                         }
                     });
    }
}
} // namespace
} // namespace NmDatabase::NmTableBankTest
