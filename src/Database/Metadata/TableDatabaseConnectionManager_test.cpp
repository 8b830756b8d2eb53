/*
 * Checks the registry, file naming, retries and waiting of the connection manager against real
 * files in a temporary directory. Faults injected below the engine make a file look read-only, and
 * a simulated clock stands in for sleeping, so waits are measured exactly and without real delay.
 * The unregistering test runs the blocking call on a background thread and steps the clock to move
 * it from poll to poll.
 */
#include "Database/Metadata/TableDatabaseConnectionManager.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Core/TableDatabaseException.h"
#include "Database/Security/SecurityTestSupport.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/SqliteFaults.h"
#include "TestSupport/BackgroundCall.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace NmDatabase;
using NmDatabase::NmSecurityTest::MessageOf;

namespace
{
class TableDatabaseConnectionManagerTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the manager goes before the
    // directory whose path it was given.
    NmPlatform::CmSqliteFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
    TableDatabaseConnectionManager m_manager{m_temp.Path().string(), {{"journal_mode", "truncate"}}};
};

TEST_F(TableDatabaseConnectionManagerTest, IdsAreCheckedAndCompareWithoutCase)
{
    // Register checks the id before anything else. GetRegisteredConnection looks in the registry
    // first, so the same bad id is reported below as not registered.
    EXPECT_EQ("Invalid storage id 'a'b' - it contains single quote.",
              MessageOf<CmDatabaseError>([&] { m_manager.Register("a'b"); }));
    EXPECT_EQ("Storage id not registered a'b",
              MessageOf<CmDatabaseError>([&] { m_manager.GetRegisteredConnection("a'b", true); }));
    m_manager.Register("S1");
    // The message carries the spelling of the caller, not that of the first registration.
    EXPECT_EQ("Storage id already registered: s1", MessageOf<CmDatabaseError>([&] { m_manager.Register("s1"); }));
    // The spelling of the registration names the file.
    EXPECT_EQ(m_temp / "S1.sqlite3", m_manager.GetDatabasePath("s1"));
    EXPECT_EQ("S1.sqlite3-journal", m_manager.GetJournalFileName("s1"));
    EXPECT_EQ("Can't remove missing storage: S2", MessageOf<CmDatabaseError>([&] { m_manager.Unregister("S2"); }));
}

TEST_F(TableDatabaseConnectionManagerTest, AnUnregisteredIdFindsAFileOfItsNameInAnyCase)
{
    // No file exists yet, so the id keeps its own spelling.
    EXPECT_EQ("s1.sqlite3", m_manager.GetDatabaseFileName("s1"));
    // Opening creates the file, and the unused connection is closed at the end of the statement.
    m_manager.GetRegisteredConnectionInternal("S1", false, {});
    EXPECT_EQ("S1.sqlite3", m_manager.GetDatabaseFileName("s1"));
    m_manager.GetRegisteredConnectionInternal("s1", false, {});
    // One entry proves that the second open reused S1.sqlite3 and made no s1.sqlite3 beside it.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_temp.Path()), {}));
}

TEST_F(TableDatabaseConnectionManagerTest, AConnectionOpensTheStoragesFileUnderItsId)
{
    m_manager.Register("S1");
    m_manager.Register("S2");
    {
        auto connection = m_manager.GetRegisteredConnection("s1", true);
        // The connection was asked for as "s1", yet both the quoted and the plain S1 reach its
        // schema.
        connection->Execute("CREATE TABLE \"S1\".Tables (Name TEXT)");
        connection->Execute("INSERT INTO S1.Tables VALUES ('a')");
    }
    EXPECT_TRUE(std::filesystem::exists(m_temp / "S1.sqlite3"));
    m_manager.GetRegisteredConnection("S2", true)->Execute("CREATE TABLE S2.Tables (Name TEXT)");
    // S2 is the storage opened and S1 the one attached, so a single statement can copy the one row
    // across; the result 1 is the number of rows inserted.
    auto both = m_manager.GetRegisteredAndAttachedConnection("S2", "S1", true);
    EXPECT_EQ(1, both->Execute("INSERT INTO S2.Tables SELECT Name FROM S1.Tables"));
    EXPECT_EQ("Storage id not registered S3",
              MessageOf<CmDatabaseError>([&] { m_manager.GetRegisteredAndAttachedConnection("S1", "S3", true); }));
}

TEST_F(TableDatabaseConnectionManagerTest, AFileReportedReadOnlyIsTriedAgainWithGrowingWaits)
{
    struct SmCase
    {
        uint32_t readOnlyAttempts;
        int64_t waitedMilliseconds;
        bool opens;
    };
    const std::string path = m_temp / "S1.sqlite3";
    // The file is created before faults are injected, so the cases below measure reopening alone.
    m_manager.GetRegisteredConnectionInternal("S1", true, {});
    // The wait grows by 30 ms after each refused attempt. Two refusals cost 30 + 60 = 90 ms. With
    // 25 refusals there are 24 waits, as none follows the last attempt: 30 * (1 + ... + 24) = 30 *
    // 300 = 9000 ms.
    for (const SmCase& item : {SmCase{0, 0, true}, SmCase{2, 30 + 60, true}, SmCase{25, 9000, false}})
    {
        // Each attempt opens the file twice: as the main database and under the schema name.
        NmPlatform::CmSqliteFaults::InjectReadOnly(path, 2 * item.readOnlyAttempts);
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
        if (item.opens)
            EXPECT_TRUE(m_manager.GetRegisteredConnectionInternal("S1", true, {}));
        else
            EXPECT_THROW(m_manager.GetRegisteredConnectionInternal("S1", true, {}), TableDatabaseReadOnlyException);
        EXPECT_EQ(item.waitedMilliseconds, (NmPlatform::CmClock::MonotonicNanoseconds() - start) / 1'000'000)
            << item.readOnlyAttempts;
        NmPlatform::CmSqliteFaults::Clear();
    }
}

TEST_F(TableDatabaseConnectionManagerTest, UnregisterWaitsForTheHeldConnectionWhileNewRequestsFail)
{
    m_manager.Register("S1");
    m_manager.Register("S2");
    NmPlatform::CmSimulatedClock clock;
    auto held = m_manager.GetRegisteredConnection("S1", true);
    NmTestSupport::CmBackgroundCall unregister([&] { m_manager.Unregister("S1"); });
    // A sleeping waiter means Unregister has already erased the id, so the failure expected next
    // doesn't depend on thread timing.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ("Storage id not registered S1",
              MessageOf<CmDatabaseError>([&] { m_manager.GetRegisteredConnection("S1", true); }));
    // Other storages are served meanwhile, and the held connection still works.
    EXPECT_TRUE(m_manager.GetRegisteredConnection("S2", true));
    held->Execute("CREATE TABLE S1.t (a)");
    // Ten poll intervals pass while the connection is held. Waiting for the sleeper again makes
    // sure the thread has looked at the counter and gone back to sleep before it is judged as
    // still running.
    clock.AdvanceMilliseconds(10 * TableDatabaseConnectionManager::UnregisterPollMilliseconds);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_FALSE(unregister.HasEnded());
    // Dropping the last reference closes the file and lowers the count to zero; the thread notices
    // at its next poll, one interval later.
    held.reset();
    clock.AdvanceMilliseconds(TableDatabaseConnectionManager::UnregisterPollMilliseconds);
    EXPECT_TRUE(unregister.WaitForEnd());
    m_manager.Register("S1");
}

TEST_F(TableDatabaseConnectionManagerTest, UnregisterAllStoragesEmptiesTheRegistry)
{
    // An empty registry returns at once.
    m_manager.UnregisterAllStorages();
    m_manager.Register("S1");
    m_manager.Register("S2");
    // The connection is dropped at the end of this statement, so the call below has nothing to
    // wait for.
    m_manager.GetRegisteredConnection("S2", true);
    m_manager.UnregisterAllStorages();
    EXPECT_THROW(m_manager.GetRegisteredConnection("S2", true), CmDatabaseError);
    m_manager.Register("S1");
    m_manager.Register("S2");
}
} // namespace
