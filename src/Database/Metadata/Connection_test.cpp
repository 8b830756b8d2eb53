/*
 * Runs Connection, Command and Query against the real SQLite engine. Most tests open a file in a
 * temporary directory through the fixture; the row lock test opens an in-memory handle itself, to
 * reach the engine's mutex. Failures are checked by the text of the exception, often just its
 * beginning, so message wording and error codes are part of what is fixed here. Injected faults
 * stand in for a read-only file, and a simulated clock for the ten-minute lock wait.
 */
#include "Database/Metadata/Connection.h"

#include "Database/Core/TableDatabaseException.h"
#include "Database/Security/SecurityTestSupport.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/SqliteFaults.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <thread>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::SQLite3;
using NmDatabase::NmSecurityTest::MessageOf;

namespace
{
// Member order matters: m_path is built from m_temp, so the directory must be declared first.
// Connections are locals of the test bodies and so close before the fixture's directory is
// destroyed.
class ConnectionTest : public ::testing::Test
{
protected:
    Connection Open(const PragmaMap& pragmas = {}, bool checkReadOnly = true)
    {
        // The returned temporary is built directly in the caller's variable. That is required:
        // Connection cannot be copied, and the engine's busy handler holds its address.
        return Connection(m_path, "S1", checkReadOnly, pragmas);
    }

    NmPlatform::CmSqliteFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_path = m_temp / "S1.sqlite3";
};

std::string PragmaValue(Connection& connection, const std::string& name)
{
    Query query = connection.ExecuteQuery("PRAGMA " + name);
    return query.Read() ? query.GetString(0) : std::string("none");
}

// SQLITE_OPEN_CREATE makes a missing file but not a missing directory, so the open fails with
// SQLITE_CANTOPEN, 14.
TEST_F(ConnectionTest, OpeningInAMissingDirectoryNamesThePath)
{
    const std::string path = m_temp / "missing/S1.sqlite3";
    const std::string message = MessageOf<TableDatabaseException>([&] { Connection(path, "S1", true, {}); });
    EXPECT_EQ(0u, message.find("Can't open database " + path + " with error code: 14")) << message;
}

TEST_F(ConnectionTest, TheFileIsAttachedUnderItsSchemaName)
{
    Connection connection = Open();
    connection.Execute("CREATE TABLE \"S1\".Tables (Name TEXT)");
    // Written through S1 and read through main: the insert commits on its own, so the other view
    // of the file sees it at once.
    EXPECT_EQ(1, connection.Execute("INSERT INTO \"S1\".Tables VALUES ('a')"));
    // The same file seen as the main database.
    EXPECT_EQ(1, connection.ExecuteScalar("SELECT count(*) FROM main.Tables", -1));
    EXPECT_FALSE(connection.IsReadOnly("S1"));
    // For an unknown schema the engine has no error code to give, so the message carries the -1.
    EXPECT_EQ(0u, MessageOf<TableDatabaseException>([&] { connection.IsReadOnly("nothing"); })
                      .find("Can't determine if database 'nothing' is read-only with error code: -1"));
}

TEST_F(ConnectionTest, PragmasRunInOneBatchAndThoseNeedingVacuumAlone)
{
    // The mixed case shows that names are matched without it, both in the vacuum selection and
    // against the engine's list.
    const PragmaMap pragmas{{"journal_mode", "truncate"}, {"PAGE_SIZE", "8192"}};
    {
        Connection connection = Open();
        connection.SetPragmasRequiringVacuum(pragmas);
        // The new page size shows without a Vacuum because the database is still empty.
        EXPECT_EQ("8192", PragmaValue(connection, "page_size"));
        // journal_mode was in the map but not selected, so it keeps the engine's default.
        EXPECT_EQ("delete", PragmaValue(connection, "journal_mode"));
    }
    Connection connection = Open(pragmas);
    EXPECT_EQ("truncate", PragmaValue(connection, "journal_mode"));
    EXPECT_TRUE(connection.VerifyPragmas(pragmas));
    EXPECT_TRUE(connection.VerifyPragmas({}));
    // "delete" differs from the mode in force and does no harm; the unknown name alone makes the
    // answer false.
    EXPECT_FALSE(connection.VerifyPragmas({{"journal_mode", "delete"}, {"no_such_pragma", "1"}}));
}

TEST_F(ConnectionTest, PragmasThatCouldChangeTheStatementAreRefusedBeforeAnythingRuns)
{
    struct SmCase
    {
        const char* name;
        const char* value;
    };
    // The first five values hold a character outside the word set, the empty one and the lone sign
    // are too short, and the last case has a good value with a bad name.
    const std::vector<SmCase> cases = {
        {"user_version", "1;"},     {"user_version", "1; DROP TABLE t"},
        {"user_version", "1 -- x"}, {"user_version", "'1'"},
        {"user_version", "1 2"},    {"user_version", ""},
        {"user_version", "-"},      {"user_version; DROP TABLE t", "1"},
    };
    Connection connection = Open();
    connection.Execute("CREATE TABLE t (a)");
    for (const SmCase& item : cases)
    {
        // The cache size sorts first and would run first, were anything run.
        const PragmaMap pragmas{{"cache_size", "-1234"}, {item.name, item.value}};
        // Each map holds one good and one bad entry; the whole map must be refused, with the bad
        // name in the message.
        const std::string message = MessageOf<TableDatabaseException>([&] { connection.SetPragmas(pragmas); });
        EXPECT_NE(std::string::npos, message.find(item.name)) << message;
        EXPECT_NE("-1234", PragmaValue(connection, "cache_size")) << item.name << " = " << item.value;
    }
    // Still there, so no DROP TABLE from the cases was run.
    EXPECT_EQ(1, connection.ExecuteScalar("SELECT count(*) FROM sqlite_master WHERE name = 't'", 0));
    // A name the engine does not know is a word too; the engine would ignore it, so it is left out.
    connection.SetPragmas(
        {{"cache_size", "-1234"}, {"no_such_pragma", "1"}, {"user_version", "+7"}, {"secure_delete", "FAST"}});
    EXPECT_EQ("-1234", PragmaValue(connection, "cache_size"));
    // The explicit plus sign passes the value check, and the engine stores the plain number.
    EXPECT_EQ("7", PragmaValue(connection, "user_version"));
}

// Ordinals count from 1, so 0 and 2 both miss a statement with one parameter, and a statement
// without parameters takes none at all.
TEST_F(ConnectionTest, BindingChecksTheOrdinal)
{
    Connection connection = Open();
    connection.Execute("CREATE TABLE t (a)");
    struct SmCase
    {
        const char* sql;
        int32_t ordinal;
        int32_t count;
    };
    for (const SmCase& item : {SmCase{"INSERT INTO t VALUES (?1)", 0, 1}, SmCase{"INSERT INTO t VALUES (?1)", 2, 1},
                               SmCase{"SELECT 1", 1, 0}})
    {
        Command command = connection.CreateCommand(item.sql);
        EXPECT_EQ("When binding column ordinal is : " + std::to_string(item.ordinal) +
                      " and it should be smaller or equal with: " + std::to_string(item.count),
                  MessageOf<TableDatabaseException>([&] { command.Bind(item.ordinal, 5); }));
    }
}

// Execute must leave the statement ready for new bindings: SQLite refuses to bind to one that was
// stepped and not reset.
TEST_F(ConnectionTest, ACommandRunsAgainWithNewBindingsAndMustNotReturnRows)
{
    Connection connection = Open();
    connection.Execute("CREATE TABLE t (a INTEGER, b TEXT)");
    Command insert = connection.CreateCommand("INSERT INTO t VALUES (?1, ?2)");
    const std::string first = "one";
    // Four characters with a zero in the middle; the length is given because a plain literal would
    // stop at "tw". Reading it back equal shows that binding and GetString both keep the length.
    const std::string second = std::string("tw\0o", 4);
    insert.Bind(1, 1);
    insert.Bind(2, first);
    insert.Execute();
    insert.Bind(1, 2);
    insert.Bind(2, second);
    insert.Execute();
    // One, not two: the count belongs to the second insert alone.
    EXPECT_EQ(1, connection.RowsAffected());

    Query query = connection.ExecuteQuery("SELECT a, b FROM t ORDER BY a");
    ASSERT_TRUE(query.Read());
    EXPECT_EQ(1, query.GetInt(0));
    EXPECT_EQ(first, query.GetString(1));
    ASSERT_TRUE(query.Read());
    EXPECT_EQ(second, query.GetString(1));
    EXPECT_FALSE(query.Read());

    Command select = connection.CreateCommand("SELECT a FROM t");
    // 100 is SQLITE_ROW: the statement did not fail in the engine, but it delivered a row where
    // Execute expects none.
    EXPECT_EQ(
        0u,
        MessageOf<TableDatabaseException>([&] { select.Execute(); }).find("SQL execution failed with error code: 100"));
}

TEST_F(ConnectionTest, EmptyResultsAndNullTexts)
{
    Connection connection = Open();
    connection.Execute("CREATE TABLE t (a TEXT)");
    EXPECT_FALSE(connection.ExecuteQuery("SELECT a FROM t").Read());
    // Grouping no rows gives no groups and so no row, which brings out the default. A plain
    // count(*) would give one row holding 0.
    EXPECT_EQ(-7, connection.ExecuteScalar("SELECT count(*) FROM t WHERE 0 GROUP BY a", -7));
    connection.Execute("INSERT INTO t VALUES (NULL)");
    Query query = connection.ExecuteQuery("SELECT a FROM t");
    ASSERT_TRUE(query.Read());
    // SQL NULL reads as an empty string, so GetString cannot tell the two apart.
    EXPECT_EQ("", query.GetString(0));
}

TEST(QueryRowLock, HoldsTheConnectionForItsThreadUntilItGoes)
{
    sqlite3* handle = nullptr;
    // SQLITE_OPEN_FULLMUTEX gives the connection a mutex of its own, which the test needs to
    // observe.
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr));
    sqlite3_mutex* const mutex = sqlite3_db_mutex(handle);
    ASSERT_NE(nullptr, mutex);
    // Whether another thread could take the connection's lock right now.
    const auto freeElsewhere = [&]
    {
        int answer = SQLITE_ERROR;
        // The mutex is recursive, so a try from the thread that holds it would succeed and prove
        // nothing. The join makes `answer` ready to read.
        std::thread other(
            [&]
            {
                answer = sqlite3_mutex_try(mutex);
                if (answer == SQLITE_OK)
                    sqlite3_mutex_leave(mutex);
            });
        other.join();
        return answer == SQLITE_OK;
    };
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(handle, "SELECT 'a', 2", -1, &statement, nullptr));
    {
        Query query(statement);
        ASSERT_TRUE(query.Read());
        {
            // The inner block bounds the lock's life: the mutex is taken elsewhere inside it and
            // free again right after.
            const Query::RowLock lock(query);
            EXPECT_FALSE(freeElsewhere());
            // The column calls of its own thread go on under it, and its own reading; a number
            // reads as its text.
            EXPECT_EQ("a", query.GetString(0));
            std::string number;
            lock.GetString(1, number);
            EXPECT_EQ("2", number);
            EXPECT_EQ(2, query.GetInt(1));
            EXPECT_FALSE(freeElsewhere());
        }
        EXPECT_TRUE(freeElsewhere());
        EXPECT_FALSE(query.Read());
    }
    // sqlite3_close answers SQLITE_BUSY while a statement is left, so SQLITE_OK shows that the
    // Query finalised the one it was given.
    EXPECT_EQ(SQLITE_OK, sqlite3_close(handle));
}

TEST_F(ConnectionTest, EngineFailuresCarryTheirTextAndCode)
{
    Connection connection = Open();
    connection.Execute("CREATE TABLE t (a UNIQUE)");
    connection.Execute("INSERT INTO t VALUES (1)");
    // 2067 is 19, the plain SQLITE_CONSTRAINT, plus 8 * 256. Without extended result codes the
    // message would end in 19.
    const std::string message =
        MessageOf<TableDatabaseException>([&] { connection.Execute("INSERT INTO t VALUES (1)"); });
    // SQLITE_CONSTRAINT_UNIQUE, an extended code.
    EXPECT_EQ(0u, message.find("UNIQUE constraint failed: t.a with error code: 2067. Win32 error code ")) << message;
    EXPECT_EQ(0u, MessageOf<TableDatabaseException>([&] { connection.CreateCommand("SELEC 1"); })
                      .find("Unable to prepare statement: SELEC 1 with error code: 1"));
    // A failed statement leaves the connection usable.
    EXPECT_EQ(1, connection.ExecuteScalar("SELECT count(*) FROM t", 0));
}

TEST_F(ConnectionTest, AQueryFailingAfterItsFirstRowsIsAnErrorNotTheirEnd)
{
    Connection connection = Open();
    connection.Execute("CREATE TABLE t (a INTEGER)");
    // The smallest 64-bit integer has no positive counterpart, so abs() fails on it while 1 and 3
    // are fine.
    connection.Execute("INSERT INTO t VALUES (1), (-9223372036854775808), (3)");
    // abs() of the smallest integer overflows on the second row only.
    Query query = connection.ExecuteQuery("SELECT abs(a) FROM t ORDER BY rowid");
    // Rows are computed as they are stepped, so the first arrives before the engine meets the
    // failing one.
    ASSERT_TRUE(query.Read());
    EXPECT_EQ(1, query.GetInt(0));
    EXPECT_EQ(0u,
              MessageOf<TableDatabaseException>([&] { query.Read(); }).find("SQL query failed with error code: 1."));
    // Nor is it "no row" to a scalar, whose default would stand in for the failure.
    EXPECT_THROW(connection.ExecuteScalar("SELECT abs(a) FROM t WHERE a < 0", -5), TableDatabaseException);
    EXPECT_EQ(3, connection.ExecuteScalar("SELECT count(*) FROM t", 0));
}

TEST_F(ConnectionTest, SchemaNamesAndPathsAreBoundNotSpliced)
{
    // Quote, semicolon and comment dashes would end or cut a statement if the path were pasted
    // into its text.
    const std::string other = m_temp / "o'ther; --.sqlite3";
    Connection connection = Open();
    const std::string schema = "x'y\"; DROP TABLE t; --";
    connection.Execute("CREATE TABLE t (a)");
    connection.Attach(other, schema);
    // In a quoted identifier a double quote is written twice, so this names the schema exactly as
    // it was bound.
    connection.Execute("CREATE TABLE \"x'y\"\"; DROP TABLE t; --\".u (b)");
    EXPECT_EQ(1, connection.ExecuteScalar("SELECT count(*) FROM sqlite_master WHERE name = 't'", 0));
    // Opens the file by its path from outside the connection and finds table u, so the odd path
    // was used unchanged.
    EXPECT_EQ("1\n",
              NmDatabase::NmSecurityTest::Python("print(len(sqlite3.connect(sys.argv[1]).execute("
                                                 "\"SELECT * FROM sqlite_master WHERE name = 'u'\").fetchall()))",
                                                 other));
}

TEST_F(ConnectionTest, AFileTheEngineCanOnlyReadIsRefusedWhenAsked)
{
    {
        // Creates the file and closes it again at the end of the statement, so the later opens
        // meet an existing database.
        Open();
    }
    // Main database and attached schema: two opens.
    NmPlatform::CmSqliteFaults::InjectReadOnly(m_path, 2);
    EXPECT_EQ("The database 'S1' is read-only. This may happen if anti-virus has a lock on the database file while "
              "the connection is opened.",
              MessageOf<TableDatabaseReadOnlyException>([&] { Open(); }));
    NmPlatform::CmSqliteFaults::InjectReadOnly(m_path, 2);
    // With the check off, opening succeeds and the refusal comes from the engine at the first
    // write.
    Connection connection = Open({}, false);
    EXPECT_TRUE(connection.IsReadOnly("S1"));
    EXPECT_NE(
        std::string::npos,
        MessageOf<TableDatabaseException>([&] { connection.Execute("CREATE TABLE \"S1\".t (a)"); }).find("readonly"));
}

// The simulated sleep moves the clock instead of waiting, so the ten minutes pass at once and can
// be measured exactly.
TEST_F(ConnectionTest, ALockedFileIsWaitedForTenMinutesOfTheClock)
{
    Connection holder = Open();
    holder.Execute("CREATE TABLE t (a)");
    // A deferred transaction locks only the schema it writes: main here.
    holder.Execute("BEGIN; INSERT INTO t VALUES (1)");
    // Opened before the simulated clock is set up, while the holder's transaction is already open;
    // that lock blocks writing, not opening.
    Connection waiter = Open();
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
    const std::string message = MessageOf<TableDatabaseException>([&] { waiter.Execute("INSERT INTO t VALUES (2)"); });
    const int64_t waited = (NmPlatform::CmClock::MonotonicNanoseconds() - start) / 1'000'000;
    EXPECT_NE(std::string::npos, message.find("with error code: 5.")) << message;
    // Exact equality holds because OnBusy shortens its last pause to the time left; a full 100 ms
    // pause would overshoot.
    EXPECT_EQ(int64_t(Connection::BusyTimeoutMilliseconds), waited);
    holder.Execute("COMMIT");
    // The same insert succeeds once the lock is gone, so the timeout did not spoil the waiting
    // connection.
    EXPECT_EQ(1, waiter.Execute("INSERT INTO t VALUES (2)"));
}
} // namespace
