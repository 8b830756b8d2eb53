/*
 * Covers selector parsing, the file format, changes and their failures, and concurrent writers of
 * the password database. Python's sqlite3 module reads files the class wrote and writes files the
 * class loads, so the format is checked from both sides. Fixture tests work on one database named
 * "storage" in a temporary directory of their own. The final test pins the order of the virtual
 * functions.
 */
#include "Database/Security/PasswordDatabase.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/PasswordSelector.h"
#include "Database/Security/SecurityTestSupport.h"
#include "TestSupport/SlotOrder.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace NmDatabase;
using NmDatabase::NmSecurityTest::MessageOf;
using NmDatabase::NmSecurityTest::Python;

namespace
{
class PasswordDatabaseTest : public ::testing::Test
{
protected:
    // Python opens the file directly, so this must name the same file as m_database uses.
    std::string Path() const { return m_temp / "storage.passwords.sqlite3"; }

    NmTestSupport::CmTempDirectory m_temp;
    PasswordDatabase m_database{m_temp.Path().string(), "storage", {}};
};

// Leading blanks and a plus sign are accepted, as stol does, but the whole text has to be
// consumed: "12abc" and "1 " are refused.
TEST(PasswordSelectorTest, OnlyDecimalTextsTheColumnHoldsAreSelectors)
{
    struct SmCase
    {
        const char* text;
        // Compared only for accepted texts; the refused ones carry 0 as a filler.
        uint32_t selector;
        const char* error; // empty: accepted
    };
    // The upper bound is tried on both sides, 2147483647 and one more. "-1" is a well-formed
    // number, so it fails for its range and not as invalid, whereas "-0" is simply 0.
    const std::vector<SmCase> cases = {
        {"0", 0, ""},
        {"7", 7, ""},
        {"  +12", 12, ""},
        {"-0", 0, ""},
        {"2147483647", 2147483647, ""},
        {"abc", 0, "invalid stol argument"},
        {"", 0, "invalid stol argument"},
        {"-", 0, "invalid stol argument"},
        {"12abc", 0, "invalid stol argument"},
        {"1 ", 0, "invalid stol argument"},
        {"2147483648", 0, "stol argument out of range"},
        {"99999999999999999999999", 0, "stol argument out of range"},
        {"-1", 0, "stol argument out of range"},
    };
    for (const SmCase& item : cases)
        if (*item.error)
            EXPECT_EQ(item.error, MessageOf<CmDatabaseError>([&] { ParsePasswordSelector(item.text); })) << item.text;
        else
            EXPECT_EQ(item.selector, ParsePasswordSelector(item.text)) << item.text;
}

TEST_F(PasswordDatabaseTest, CreateWritesWhatOtherToolsRead)
{
    // The key " +2" is deliberately not in plain form: it must reach the file as the number 2 and
    // come back from Load as "2".
    m_database.Create("Bank-1", false, {{"0", "AB01"}, {" +2", "CD02"}, {"10", "EF10"}});
    // SQLite keeps the text of a CREATE TABLE statement in sqlite_master, so the comparison below
    // also fails when only the spacing or wording of a statement changes.
    const std::string script = "db = sqlite3.connect(sys.argv[1])\n"
                               "for row in db.execute('SELECT name, sql FROM sqlite_master ORDER BY name'):\n"
                               "    print(row[0], '|', row[1])\n"
                               "print(db.execute('SELECT * FROM Properties ORDER BY Name').fetchall())\n"
                               "print(db.execute('SELECT * FROM Passwords ORDER BY selector').fetchall())\n"
                               "print(db.execute('PRAGMA integrity_check').fetchone()[0])\n";
    EXPECT_EQ("Passwords | CREATE TABLE Passwords (selector INTEGER NOT NULL UNIQUE PRIMARY KEY, password TEXT NOT "
              "NULL) WITHOUT ROWID\n"
              "Properties | CREATE TABLE Properties (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, Value TEXT "
              "NOT NULL) WITHOUT ROWID\n"
              "[('passwordssynchronized', '0'), ('schemaversion', '1'), ('storageid', 'Bank-1'), ('storagepath', '" +
                  m_temp.Path().string() +
                  "')]\n"
                  "[(0, 'AB01'), (2, 'CD02'), (10, 'EF10')]\n"
                  "ok\n",
              Python(script, Path()));
    const IPasswordDatabase::LoadResult loaded = m_database.Load();
    EXPECT_FALSE(loaded.synchronized);
    EXPECT_EQ("Bank-1", loaded.storageId);
    EXPECT_EQ((IPasswordDatabase::passwords_t{{"0", "AB01"}, {"10", "EF10"}, {"2", "CD02"}}), loaded.passwords);
    EXPECT_EQ("CD02", m_database.GetPassword(2));
    EXPECT_EQ("Selector not found: 7", MessageOf<CmDatabaseError>([&] { m_database.GetPassword(7); }));
    // The second attempt differs in its mark and passwords, but the existing file alone is enough
    // for the refusal.
    EXPECT_EQ("Create password database failed, it already exists.",
              MessageOf<CmDatabaseError>([&] { m_database.Create("Bank-1", true, {}); }));
}

TEST_F(PasswordDatabaseTest, AFileOtherToolsMadeLoads)
{
    struct SmCase
    {
        const char* name;
        const char* script;
        bool synchronized;
    };
    // The part common to the cases; it writes no in-step mark. A case's own script is appended
    // before the commit, so its row is committed along with these.
    const std::string made =
        "db = sqlite3.connect(sys.argv[1])\n"
        "db.execute('CREATE TABLE Passwords (selector INTEGER NOT NULL UNIQUE PRIMARY KEY, password TEXT NOT NULL) "
        "WITHOUT ROWID')\n"
        "db.execute('CREATE TABLE Properties (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, Value TEXT NOT "
        "NULL) WITHOUT ROWID')\n"
        "db.executemany('INSERT INTO Properties VALUES (?, ?)', [('schemaversion', '1'), ('storageid', 'b'), "
        "('storagepath', 'p')])\n"
        "db.executemany('INSERT INTO Passwords VALUES (?, ?)', [(0, 'AA'), (5, 'BB')])\n";
    // The second case spells the property name with capitals and is still found, because the Name
    // column compares without regard to case. "yes" counts as in step because it is not "0".
    const std::vector<SmCase> cases = {
        {"no mark", "", false},
        {"marked 0", "db.execute(\"INSERT INTO Properties VALUES ('PasswordsSynchronized', '0')\")\n", false},
        {"marked 1", "db.execute(\"INSERT INTO Properties VALUES ('passwordssynchronized', '1')\")\n", true},
        {"marked otherwise", "db.execute(\"INSERT INTO Properties VALUES ('passwordssynchronized', 'yes')\")\n", true},
    };
    for (const SmCase& item : cases)
    {
        // The script creates its tables from scratch and would fail on the previous case's file.
        // In the first round there is no file, which remove accepts.
        std::filesystem::remove(Path());
        // Starts as a failure, so a status that was never set cannot pass the assertion.
        int status = -1;
        Python(made + item.script + "db.commit()\n", Path(), &status);
        ASSERT_EQ(0, status);
        const IPasswordDatabase::LoadResult loaded = m_database.Load();
        EXPECT_EQ(item.synchronized, loaded.synchronized) << item.name;
        EXPECT_EQ("b", loaded.storageId);
        EXPECT_EQ((IPasswordDatabase::passwords_t{{"0", "AA"}, {"5", "BB"}}), loaded.passwords);
    }
}

TEST_F(PasswordDatabaseTest, ChangesKeepOrReplaceRowsWhole)
{
    m_database.Create("b", true, {});
    EXPECT_TRUE(m_database.Load().passwords.empty());
    m_database.SetPassword(1, "AA", false);
    EXPECT_TRUE(m_database.Load().passwords.empty());
    m_database.SetPassword(1, "AA", true);
    // Selector 1 already has a row, so the insert fails on the primary key and "AA" stays, as the
    // load below confirms.
    EXPECT_THROW(m_database.SetPassword(1, "BB", true), CmDatabaseError);
    m_database.RemovePassword(1);
    EXPECT_EQ((IPasswordDatabase::passwords_t{{"1", "AA"}}), m_database.Load().passwords);

    // A key that is not a selector leaves the rows as they were.
    EXPECT_EQ("invalid stol argument", MessageOf<CmDatabaseError>(
                                           [&] {
                                               // "0" sorts before "abc", so the old row is deleted
                                               // and a new one inserted before the bad key is met.
                                               // Finding "AA" afterwards shows that both steps were
                                               // rolled back.
                                               m_database.ReplacePasswords({{"0", "X"}, {"abc", "Y"}});
                                           }));
    EXPECT_EQ((IPasswordDatabase::passwords_t{{"1", "AA"}}), m_database.Load().passwords);
    m_database.ReplacePasswords({{"0", "X"}, {"3", "Y"}});
    EXPECT_EQ((IPasswordDatabase::passwords_t{{"0", "X"}, {"3", "Y"}}), m_database.Load().passwords);

    // The mark was set by Create, so it is cleared first and then set, which makes each call
    // change the stored value.
    m_database.SetPasswordsSynchronized(false);
    EXPECT_FALSE(m_database.Load().synchronized);
    m_database.SetPasswordsSynchronized(true);
    EXPECT_TRUE(m_database.Load().synchronized);
    m_database.Delete();
    EXPECT_FALSE(m_database.Exists());
}

// The tables are created before the transaction that fails, so the file stays and can be loaded,
// only without contents.
TEST_F(PasswordDatabaseTest, ACreateWithABadKeyLeavesACopyWithoutItsStorageId)
{
    EXPECT_EQ("stol argument out of range", MessageOf<CmDatabaseError>(
                                                [&] {
                                                    m_database.Create("b", true, {{"0", "A"}, {"-3", "B"}});
                                                }));
    const IPasswordDatabase::LoadResult loaded = m_database.Load();
    // Neither in step nor tied to its storage: its loader refuses it.
    EXPECT_FALSE(loaded.synchronized);
    // The storage id is written ahead of the passwords in the same transaction, so its absence
    // shows that the rollback covers the properties too.
    EXPECT_EQ("", loaded.storageId);
    EXPECT_TRUE(loaded.passwords.empty());
}

// Four writers add ten rows each to one file with no lock of their own. A lost or refused write
// would show in the final count.
TEST_F(PasswordDatabaseTest, WritersWithTheirOwnConnectionsAreOrderedByTheEngine)
{
    m_database.Create("b", true, {});
    constexpr uint32_t Writers = 4;
    constexpr uint32_t Each = 10;
    std::vector<std::thread> writers;
    // The number is captured by value because the loop goes on changing its variable while the
    // threads run.
    for (uint32_t w = 0; w < Writers; ++w)
        writers.emplace_back(
            [&, w]
            {
                // A separate object for each thread, so the threads share nothing but the file. An
                // exception leaving the thread function would end the whole test program.
                PasswordDatabase own(m_temp.Path().string(), "storage", {});
                for (uint32_t i = 0; i < Each; ++i)
                {
                    own.SetPasswordsSynchronized(false);
                    // The selectors of the writers do not overlap: writer 1 covers 10 to 19, so no
                    // insert meets an existing row.
                    own.SetPassword(w * Each + i, "P" + std::to_string(w * Each + i), true);
                    own.SetPasswordsSynchronized(true);
                }
            });
    // All writers must have finished before the rows are counted.
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(Writers * Each, m_database.Load().passwords.size());
    // 17 is 1 * 10 + 7, a row from the second writer.
    EXPECT_EQ("P17", m_database.GetPassword(17));
}

TEST(PasswordDatabaseSlots, OperationsKeepTheirOrder)
{
    using NmTestSupport::SlotOf;
    // Adding, removing or moving a virtual function among these shifts the slots and fails here.
    NmTestSupport::ExpectConsecutive(
        "IPasswordDatabase",
        {SlotOf(&IPasswordDatabase::Create), SlotOf(&IPasswordDatabase::SetPasswordsSynchronized),
         SlotOf(&IPasswordDatabase::Exists), SlotOf(&IPasswordDatabase::Close), SlotOf(&IPasswordDatabase::Delete),
         SlotOf(&IPasswordDatabase::Load), SlotOf(&IPasswordDatabase::SetPassword),
         SlotOf(&IPasswordDatabase::RemovePassword), SlotOf(&IPasswordDatabase::ReplacePasswords)});
    // The nine operations take slots 0 to 8 and the destructor 9 and 10, which leaves 11 for the
    // first virtual function that PasswordDatabase adds itself.
    EXPECT_EQ(0, SlotOf(&IPasswordDatabase::Create));
    // After the destructor's two slots.
    EXPECT_EQ(11, SlotOf(&PasswordDatabase::GetPassword));
}
} // namespace
