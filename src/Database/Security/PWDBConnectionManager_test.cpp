/*
 * Exercises naming, opening, retrying and deleting password database files on real files in a
 * temporary directory. Read-only failures are injected rather than caused by file permissions, and
 * a simulated clock replaces real waiting, so the length of the retries can be compared exactly.
 * The lifetime of a connection is observed through a release function that counts its calls.
 */
#include "Database/Security/PWDBConnectionManager.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Core/TableDatabaseException.h"
#include "Database/Security/SecurityTestSupport.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/SqliteFaults.h"
#include "Primitives/File/FileError.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NmDatabase;
using NmDatabase::NmSecurityTest::MessageOf;

namespace
{
class PWDBConnectionManagerTest : public ::testing::Test
{
protected:
    // Must give the same file name as the manager builds, because injected faults are looked up by
    // this path.
    std::string Path(const std::string& name) const { return m_temp / (name + ".passwords.sqlite3"); }

    NmPlatform::CmSqliteFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
    // Declared after the directory because its initializer reads the directory's path.
    PWDBConnectionManager m_manager{m_temp.Path().string(), {}};
};

TEST_F(PWDBConnectionManagerTest, AQuoteIsRefusedBeforeAnyConnection)
{
    EXPECT_EQ("Invalid storage id 'a'b' - it contains single quote.",
              MessageOf<CmDatabaseError>([&] { m_manager.OpenConnection("a'b", true, {}); }));
    // An empty directory shows that the refusal came before the engine could create a file.
    EXPECT_TRUE(std::filesystem::is_empty(m_temp.Path()));
    EXPECT_FALSE(m_manager.PasswordDatabaseExists("bank"));
    EXPECT_EQ(m_temp / "bank.passwords.sqlite3",
              PWDBConnectionManager::GetPasswordDatabasePath(m_temp.Path().string(), "bank"));
}

TEST_F(PWDBConnectionManagerTest, AReadOnlyFileIsTriedAgainWithGrowingWaits)
{
    struct SmCase
    {
        // Counts whole failing tries of the three. At two opens per try, 2 injects 4 faults and
        // leaves the third try clean, while 3 injects 6 and uses up all of them.
        uint32_t readOnlyAttempts;
        bool opens;
        // With a step of 100 and three tries the waits are 100 and 200. No wait follows the last
        // try, so success at the third and final refusal both take 300.
        int64_t waitedMilliseconds;
    };
    // Creates the file before any fault is armed. The table is addressed through the storage id
    // because that is the schema name.
    m_manager.OpenConnection("bank", true, {})->Execute("CREATE TABLE bank.t (a)");
    ASSERT_TRUE(m_manager.PasswordDatabaseExists("bank"));
    m_manager.SetRetry(100, 3);
    // Writable again during the waits: opened at the third try; read-only throughout: refused.
    for (const SmCase& item : {SmCase{2, true, 100 + 200}, SmCase{3, false, 100 + 200}})
    {
        // Each try opens the file as the main database and under the schema name.
        NmPlatform::CmSqliteFaults::InjectReadOnly(Path("bank"), 2 * item.readOnlyAttempts);
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
        if (item.opens)
            EXPECT_EQ(1, m_manager.OpenConnection("bank", true, {})
                             ->ExecuteScalar("SELECT count(*) FROM bank.sqlite_master", 0));
        else
            EXPECT_THROW(m_manager.OpenConnection("bank", true, {}), TableDatabaseReadOnlyException);
        EXPECT_EQ(item.waitedMilliseconds, (NmPlatform::CmClock::MonotonicNanoseconds() - start) / 1'000'000);
        // Faults left over from one case would otherwise count against the next.
        NmPlatform::CmSqliteFaults::Clear();
    }
}

TEST_F(PWDBConnectionManagerTest, TheReleaseFunctionGetsTheConnectionAtTheLastRelease)
{
    int released = 0;
    auto first = m_manager.OpenConnection("bank", false,
                                          [&](SQLite3::Connection* connection)
                                          {
                                              // The function replaces the normal disposal of the
                                              // connection, so it has to delete the connection
                                              // itself.
                                              ++released;
                                              delete connection;
                                          });
    auto second = first;
    // One of two owners is gone, so the function must not have run yet.
    first.reset();
    EXPECT_EQ(0, released);
    second.reset();
    EXPECT_EQ(1, released);
    m_manager.DeletePasswordDatabase("bank");
    EXPECT_FALSE(m_manager.PasswordDatabaseExists("bank"));
    // A missing file fails as the database's retried removals do, after their pauses.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    EXPECT_THROW(m_manager.DeletePasswordDatabase("bank"), NmFile::CmFileError);
}
} // namespace
