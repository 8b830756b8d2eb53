/*
 * Interrupts the table database's writing operations at every crash point and checks that what is
 * left on disk is either the old state or the new one. Each test gives a preparation, a workload
 * and a check. The fixture runs the workload on a database of its own and acknowledges its return,
 * and the check then reads the files with the bare engine and has a new database verify them. A
 * crash after the acknowledgement must show the finished change, an earlier one may show either
 * state.
 */
#include "Database/Metadata/TableDatabase.h"

#include "Database/Security/SecurityTestSupport.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace NmDatabase;

namespace
{
// Full syncing is what lets a returned call be expected on disk after a power loss. The rollback
// journal matters for the change across two files: SQLite commits attached files as one with it,
// but not in WAL mode.
const SQLite3::PragmaMap Pragmas{{"journal_mode", "truncate"}, {"synchronous", "FULL"}};

using NmDatabase::NmSecurityTest::row_t;

// The content of one database file as the engine reads it. The default value stands for a file
// that doesn't exist.
struct SmFileState
{
    bool exists = false;
    std::string integrity;
    std::vector<row_t> tables;
    std::vector<row_t> properties;
};

// Reads without the table database, so an error in its own reading can't hide damage. Properties
// have no state, so the query puts a constant 0 in the middle column to fit the same three-part
// row as Tables.
SmFileState ReadBack(const std::string& path)
{
    const auto view =
        NmDatabase::NmSecurityTest::ReadWithEngine(path, {"SELECT Name, State, Data FROM Tables ORDER BY Name",
                                                          "SELECT Name, 0, Value FROM Properties ORDER BY Name"});
    if (!view.exists)
        return {};
    return {true, view.integrity, view.results[0], view.results[1]};
}

class TableDatabaseCrashTest : public ::testing::Test
{
protected:
    // Runs the workload to every one of its crash points in every power-loss mode; `check` is
    // given each outcome and whether the workload had returned.
    void AtEveryCrash(const NmTestSupport::CmCrashRun::prepare_t& prepare,
                      const std::function<void(TableDatabase&)>& workload,
                      const std::function<void(bool returned)>& check)
    {
        NmTestSupport::CmCrashRun run(m_root, prepare,
                                      [&](NmTestSupport::CmCrashRun& self)
                                      {
                                          // The database is built inside the run, so each crash
                                          // meets one with no state from an earlier run.
                                          // Registering needs no file, which lets the Create test
                                          // use the same steps.
                                          TableDatabase database(m_root, Pragmas);
                                          database.Register("S1");
                                          database.Register("S2");
                                          workload(database);
                                          // This is reached only when the workload came back, and
                                          // it is what the check is told as `returned`.
                                          self.Acknowledge("returned");
                                      });
        // The qualified name is needed, since this member function hides the free one of the same
        // name.
        NmTestSupport::AtEveryCrash(run, check);
    }

    // Storages S1 and S2, keyed, each with the row "t" (state 0, data "old").
    static void PrepareTwoStorages(const std::string& root)
    {
        TableDatabase database(root, Pragmas);
        for (const char* id : {"S1", "S2"})
        {
            database.Create(id, std::string("/banks/") + id);
            database.Register(id);
            // The stored key has to equal the one Verify passes below, or the prepared files would
            // be judged out of step.
            database.SetSyncKey(id, "key");
            database.Add(id, "t", 0, "old");
        }
        database.UnregisterAllStorages();
    }

    std::string Path(const char* id) const { return m_root + "/" + id + ".sqlite3"; }

    // A new database with nothing registered judges the file as a restarted program would. The
    // first argument asks for write access as well.
    uint32_t Verify(const char* id) { return TableDatabase(m_root, Pragmas).Verify(true, id, "key"); }

    NmPlatform::CmFileFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
    // Initialised from m_temp, so it has to stay declared after it.
    std::string m_root = m_temp / "storages";
};

TEST_F(TableDatabaseCrashTest, CreateLeavesNoFileOrOneTheCoreRepairs)
{
    AtEveryCrash([](const std::string&) {}, [](TableDatabase& database) { database.Create("S1", "/banks/one"); },
                 [&](bool returned)
                 {
                     const SmFileState state = ReadBack(Path("S1"));
                     // A crash before the file was made leaves nothing to check for integrity.
                     if (state.exists)
                     {
                         EXPECT_EQ("ok", state.integrity);
                     }
                     // Create stores no sync key, so even a finished file is out of step with
                     // "key" and VerifyValid can't occur.
                     const uint32_t result = Verify("S1");
                     // Missing, without tables or without its key: created, recreated or refilled.
                     EXPECT_TRUE(result == ITableDatabase::VerifyFileMissing ||
                                 result == ITableDatabase::VerifyTablesMissing ||
                                 result == ITableDatabase::VerifyOutOfStep)
                         << result;
                     if (returned)
                     {
                         EXPECT_EQ(ITableDatabase::VerifyOutOfStep, result);
                         EXPECT_EQ((std::vector<row_t>{{"schemaversion", 0, "1"}, {"storagepath", 0, "/banks/one"}}),
                                   state.properties);
                     }
                 });
}

TEST_F(TableDatabaseCrashTest, AddBulkLeavesAllRowsOrNone)
{
    AtEveryCrash(
        PrepareTwoStorages,
        [](TableDatabase& database)
        {
            // The counter is local to the workload, so every run produces the same rows.
            int next = 0;
            database.AddBulk(
                "S1",
                [&]
                {
                    // The name is made before the pair, because the order in which the arguments
                    // below are evaluated is unspecified and one of them increments the counter.
                    // The values 0 to 999 give rows; at 1000 the flag turns false and that row is
                    // not stored.
                    const std::string name = "table " + std::to_string(next);
                    return std::make_pair(next++ < 1000, ITableDatabase::TableData{name, 2, "data " + name});
                });
        },
        [&](bool returned)
        {
            const SmFileState state = ReadBack(Path("S1"));
            EXPECT_EQ("ok", state.integrity);
            // One row is the prepared "t" alone; 1001 is that row and all 1000 new ones. Any
            // number between would be a bulk insert cut in half.
            EXPECT_TRUE(state.tables.size() == 1 || state.tables.size() == 1001) << state.tables.size();
            if (returned)
            {
                EXPECT_EQ(1001u, state.tables.size());
            }
            if (state.tables.size() == 1001)
            {
                // Names sort as text, where "table 99" comes before "table 990", so "table 999" is
                // the last of them.
                EXPECT_EQ(row_t("table 999", 2, "data table 999"), state.tables.back());
            }
            EXPECT_EQ(ITableDatabase::VerifyValid, Verify("S1"));
        });
}

TEST_F(TableDatabaseCrashTest, ChangeDataOwnershipChangesBothFilesOrNeither)
{
    AtEveryCrash(
        PrepareTwoStorages,
        [](TableDatabase& database) { database.ChangeDataOwnership("S1", "t", 1, "S2", "t", 2, "new"); },
        [&](bool returned)
        {
            const SmFileState first = ReadBack(Path("S1"));
            const SmFileState second = ReadBack(Path("S2"));
            EXPECT_EQ("ok", first.integrity);
            EXPECT_EQ("ok", second.integrity);
            const std::vector<row_t> before = {{"t", 0, "old"}};
            // Both files must agree. One file changed beside one unchanged matches neither
            // condition and fails.
            const bool old = first.tables == before && second.tables == before;
            // The first row changes its state and keeps its data, while the second takes both the
            // new state and the new data.
            const bool changed = first.tables == std::vector<row_t>{{"t", 1, "old"}} &&
                                 second.tables == std::vector<row_t>{{"t", 2, "new"}};
            EXPECT_TRUE(old || changed);
            if (returned)
            {
                EXPECT_TRUE(changed);
            }
            EXPECT_EQ(ITableDatabase::VerifyValid, Verify("S1"));
            EXPECT_EQ(ITableDatabase::VerifyValid, Verify("S2"));
        });
}

TEST_F(TableDatabaseCrashTest, UpdateKeepsTheOldRowOrTheNew)
{
    AtEveryCrash(
        PrepareTwoStorages, [](TableDatabase& database) { database.Update("S1", "t", 5, "new"); },
        [&](bool returned)
        {
            const SmFileState state = ReadBack(Path("S1"));
            EXPECT_EQ("ok", state.integrity);
            // State and data change together, so a row with 5 and "old", or 0 and "new", fits
            // neither accepted form.
            const bool changed = state.tables == std::vector<row_t>({{"t", 5, "new"}});
            EXPECT_TRUE(changed || state.tables == std::vector<row_t>({{"t", 0, "old"}}));
            if (returned)
            {
                EXPECT_TRUE(changed);
            }
            EXPECT_EQ(ITableDatabase::VerifyValid, Verify("S1"));
        });
}
} // namespace
