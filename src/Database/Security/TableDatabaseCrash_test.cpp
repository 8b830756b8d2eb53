/*
 * Cuts the power, in simulation, at each file change of a `TableDatabase` operation and checks
 * what is left on disk. `AtEveryCrash` prepares the storages, runs the workload up to a crash
 * point and hands the outcome to the test's check. The check reads the files with plain SQLite
 * first and then asks `Verify` through a newly opened database. Before the operation has returned,
 * the old or the new state is accepted but no mixture; once it has returned, only the new state
 * will do.
 */
#include "Database/Security/TableDatabase.h"

#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace NmDatabase;

namespace
{
// FULL makes SQLite sync at the critical moments of a commit. The tests demand that a returned
// change survives the loss of all unsynced data, which weaker syncing would not promise.
const SQLite3::PragmaMap Pragmas{{"journal_mode", "truncate"}, {"synchronous", "FULL"}};

using row_t = std::tuple<std::string, int, std::string>;

// What the engine itself finds in a storage's file once the power is back: whether the file is
// whole, and its rows and properties (empty when it has no such table).
struct SmFileState
{
    bool exists = false;
    std::string integrity;
    std::vector<row_t> tables;
    std::vector<row_t> properties;
};

// A statement that cannot be prepared, for example because its table does not exist yet, gives no
// rows instead of a failure. The statement pointer then stays null, which `sqlite3_finalize`
// accepts.
std::vector<row_t> Select(sqlite3* handle, const char* sql)
{
    std::vector<row_t> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            auto text = [&](int column)
            {
                const unsigned char* value = sqlite3_column_text(statement, column);
                // SQLite returns a null pointer for a NULL column, and a `std::string` must not be
                // built from that.
                return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
            };
            rows.emplace_back(text(0), sqlite3_column_int(statement, 1), text(2));
        }
    sqlite3_finalize(statement);
    return rows;
}

SmFileState ReadBack(const std::string& path)
{
    SmFileState state;
    state.exists = std::filesystem::exists(path);
    if (!state.exists)
        return state;
    sqlite3* handle = nullptr;
    // Opening rolls back what a hot journal holds.
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr));
    // A whole file answers with the single row "ok". No row at all, as when the file cannot be
    // read as a database, becomes "no answer", so it cannot pass for whole.
    const std::vector<row_t> check = Select(handle, "PRAGMA integrity_check");
    state.integrity = check.empty() ? "no answer" : std::get<0>(check[0]);
    state.tables = Select(handle, "SELECT Name, State, Data FROM Tables ORDER BY Name");
    // The constant 0 fills the integer column, so that properties fit the same row type as tables.
    state.properties = Select(handle, "SELECT Name, 0, Value FROM Properties ORDER BY Name");
    sqlite3_close(handle);
    return state;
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
                                          TableDatabase database(m_root, Pragmas);
                                          database.Register("S1");
                                          database.Register("S2");
                                          workload(database);
                                          // Reached only when the workload came back without a
                                          // crash. It stands before `database` is destroyed, so a
                                          // crash during closing counts as one after the return.
                                          self.Acknowledge("returned");
                                      });
        const uint64_t changes = run.CountChanges();
        ASSERT_GT(changes, 2u);
        // The extra point lies beyond the last counted change, so the workload gets to its end
        // there. With 10 changes there are 11 points with five runs each, one for each of the
        // first two modes and three seeds for the torn one: 55 runs.
        for (uint64_t point = 1; point <= changes + 1; ++point)
            for (const auto mode : {NmPlatform::EmPowerLoss::KeepAll, NmPlatform::EmPowerLoss::DropUnsynced,
                                    NmPlatform::EmPowerLoss::TearUnsynced})
                for (uint64_t seed = 0; seed < (mode == NmPlatform::EmPowerLoss::TearUnsynced ? 3u : 1u); ++seed)
                {
                    run.Run(point, mode, seed);
                    SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes) + ", mode " +
                                 std::to_string(static_cast<int>(mode)) + ", seed " + std::to_string(seed));
                    check(!run.Acknowledged().empty());
                    // Stops at the first bad outcome; the trace above names its point, mode and
                    // seed, and later points would mostly repeat it.
                    if (::testing::Test::HasFailure())
                        return;
                }
    }

    // Storages S1 and S2, keyed, each with the row "t" (state 0, data "old").
    static void PrepareTwoStorages(const std::string& root)
    {
        TableDatabase database(root, Pragmas);
        for (const char* id : {"S1", "S2"})
        {
            database.Create(id, std::string("/banks/") + id);
            database.Register(id);
            // `Verify` below passes this same key. A storage that never got one is reported as out
            // of step, as the creation test shows.
            database.SetSyncKey(id, "key");
            database.Add(id, "t", 0, "old");
        }
        database.UnregisterAllStorages();
    }

    std::string Path(const char* id) const { return m_root + "/" + id + ".sqlite3"; }

    // Opens a new `TableDatabase` for each question, so the answer comes from the files and not
    // from anything an earlier object held in memory.
    uint32_t Verify(const char* id) { return TableDatabase(m_root, Pragmas).Verify(true, id, "key"); }

    // The order of these members matters: `m_root` is built from `m_temp`, and as the first member
    // the fault scope is destroyed last, after the temporary directory.
    NmPlatform::CmFileFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_root = m_temp / "storages";
};

TEST_F(TableDatabaseCrashTest, CreateLeavesNoFileOrOneTheCoreRepairs)
{
    AtEveryCrash([](const std::string&) {}, [](TableDatabase& database) { database.Create("S1", "/banks/one"); },
                 [&](bool returned)
                 {
                     const SmFileState state = ReadBack(Path("S1"));
                     if (state.exists)
                     {
                         EXPECT_EQ("ok", state.integrity);
                     }
                     const uint32_t result = Verify("S1");
                     // Missing, without tables or without its key: created, recreated or refilled.
                     EXPECT_TRUE(result == ITableDatabase::VerifyFileMissing ||
                                 result == ITableDatabase::VerifyTablesMissing ||
                                 result == ITableDatabase::VerifyOutOfStep)
                         << result;
                     if (returned)
                     {
                         // A finished creation has its tables and both properties but no key,
                         // hence out of step and not valid.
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
            // Names run from "table 0" to "table 999". The callback's 1001st call returns false,
            // which ends the input, so the row that comes with it is not stored.
            int next = 0;
            database.AddBulk(
                "S1",
                [&]
                {
                    const std::string name = "table " + std::to_string(next);
                    return std::make_pair(next++ < 1000, ITableDatabase::TableData{name, 2, "data " + name});
                });
        },
        [&](bool returned)
        {
            const SmFileState state = ReadBack(Path("S1"));
            EXPECT_EQ("ok", state.integrity);
            // Either the prepared row "t" alone, or that row and all 1000 new ones; 500 rows, say,
            // would mean that half a batch was committed.
            EXPECT_TRUE(state.tables.size() == 1 || state.tables.size() == 1001) << state.tables.size();
            if (returned)
            {
                EXPECT_EQ(1001u, state.tables.size());
            }
            if (state.tables.size() == 1001)
            {
                // Rows are sorted by name as text, so "table 999" comes last, and its contents
                // show that the final row arrived complete.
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
            // Both files are read by plain SQLite before `Verify` opens either, so their agreement
            // cannot come from anything `Verify` does.
            const SmFileState first = ReadBack(Path("S1"));
            const SmFileState second = ReadBack(Path("S2"));
            EXPECT_EQ("ok", first.integrity);
            EXPECT_EQ("ok", second.integrity);
            const std::vector<row_t> before = {{"t", 0, "old"}};
            const bool old = first.tables == before && second.tables == before;
            // The first storage's row changes only its state and keeps the data "old", while the
            // second's takes both a new state and "new". One file changed and the other not
            // matches neither `old` nor `changed`.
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
            // State and data must change together: a row with state 5 and data "old" fits neither
            // accepted form.
            const bool changed = state.tables == std::vector<row_t>({{"t", 5, "new"}});
            EXPECT_TRUE(changed || state.tables == std::vector<row_t>({{"t", 0, "old"}}));
            if (returned)
            {
                EXPECT_TRUE(changed);
            }
            // The storage must also still match its key, whichever row survived.
            EXPECT_EQ(ITableDatabase::VerifyValid, Verify("S1"));
        });
}
} // namespace
