#include "Database/Metadata/TableDatabase.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/SecurityTestSupport.h"
#include "Database/Metadata/VoidTableDatabase.h"
#include "Platform/FileSystem/SqliteFaults.h"
#include "TestSupport/SlotOrder.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace NmDatabase;
using NmDatabase::NmSecurityTest::MessageOf;
using NmDatabase::NmSecurityTest::Python;

namespace
{
const SQLite3::PragmaMap Pragmas{{"journal_mode", "truncate"}, {"synchronous", "FULL"}};

// Collects all rows of a storage. The callback returns true each time, since false would stop
// after the row just given.
std::vector<ITableDatabase::TableData> Rows(ITableDatabase& database, const std::string& storageId)
{
    std::vector<ITableDatabase::TableData> rows;
    database.GetTables(storageId,
                       [&](const ITableDatabase::TableData& row)
                       {
                           rows.push_back(row);
                           return true;
                       });
    return rows;
}

// A producer of the rows given.
ITableDatabase::producer_t Producer(std::vector<ITableDatabase::TableData> rows)
{
    // The closure owns the rows and its position, so it must be mutable and outlives the vector
    // passed in. After the last row, or at once for an empty list, it returns false with an empty
    // row on each call.
    return [rows = std::move(rows), next = size_t(0)]() mutable
    {
        if (next == rows.size())
            return std::make_pair(false, ITableDatabase::TableData{});
        return std::make_pair(true, rows[next++]);
    };
}

class TableDatabaseTest : public ::testing::Test
{
protected:
    // A storage "S1" with a file, registered.
    void CreateS1(const std::string& key = "key")
    {
        m_database.Create("S1", "/banks/one");
        m_database.Register("S1");
        // An empty key leaves the property unset, so the storage has no sync key at all.
        if (!key.empty())
            m_database.SetSyncKey("S1", key);
    }

    // Joins the spelling given to it, so a test has to pass the id as the file was named.
    std::string Path(const std::string& storageId) const { return m_temp / (storageId + ".sqlite3"); }

    NmPlatform::CmSqliteFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
    // Built last because it needs the path, and so destroyed before the directory.
    TableDatabase m_database{m_temp.Path().string(), Pragmas};
};

TEST_F(TableDatabaseTest, CreateWritesTheSchemaThatOtherToolsRead)
{
    CreateS1();
    m_database.Add("S1", "Camera 1", 2, "<cache/>");
    // The join and split reduce each run of white space to one blank, so the layout of the stored
    // statements doesn't matter while their wording does. The lookup of CAMERA 1 finds the row
    // stored as Camera 1, which shows that the NOCASE collation works for other programs too.
    const std::string script = "db = sqlite3.connect(sys.argv[1])\n"
                               "for row in db.execute('SELECT name, sql FROM sqlite_master ORDER BY name'):\n"
                               "    print(row[0], '|', ' '.join(row[1].split()) if row[1] else None)\n"
                               "print(db.execute('SELECT * FROM Properties ORDER BY Name').fetchall())\n"
                               "print(db.execute('SELECT * FROM Tables WHERE Name = ?', ('CAMERA 1',)).fetchall())\n"
                               "print(db.execute('PRAGMA integrity_check').fetchone()[0])\n";
    // The schema listing has two entries and no separate index: in a table WITHOUT ROWID the
    // primary key is the table's own tree.
    EXPECT_EQ("Properties | CREATE TABLE Properties (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, Value "
              "TEXT NOT NULL) WITHOUT ROWID\n"
              "Tables | CREATE TABLE Tables (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, State INTEGER NOT "
              "NULL, Data TEXT NOT NULL) WITHOUT ROWID\n"
              "[('schemaversion', '1'), ('storagepath', '/banks/one'), ('synckey', 'key')]\n"
              "[('Camera 1', 2, '<cache/>')]\n"
              "ok\n",
              Python(script, Path("S1")));
    int status = -1;
    // A second reader besides Python. The exit status is checked as well, so a command that failed
    // to run can't pass for a sound file.
    EXPECT_EQ("ok\n", NmTestSupport::CommandOutput(
                          "sqlite3 " + NmTestSupport::ShellQuoted(Path("S1")) + " 'PRAGMA integrity_check'", &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(ITableDatabase::VerifyValid, m_database.Verify(true, "S1", "key"));
}

TEST_F(TableDatabaseTest, VerifyJudgesFilesOtherToolsMade)
{
    struct SmCase
    {
        const char* name;
        const char* script; // run on a sound file python made; empty: no file at all
        const char* key;
        uint32_t expected;
    };
    // The key is stored as "Key" so that the cases can tell a difference in case from a different
    // key.
    const std::string sound =
        "db = sqlite3.connect(sys.argv[1])\n"
        "db.execute('CREATE TABLE Tables (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, State INTEGER NOT "
        "NULL, Data TEXT NOT NULL) WITHOUT ROWID')\n"
        "db.execute('CREATE TABLE Properties (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, Value TEXT NOT "
        "NULL) WITHOUT ROWID')\n"
        "db.executemany('INSERT INTO Properties VALUES (?, ?)', [('schemaversion', '1'), ('storagepath', 'p'), "
        "('synckey', 'Key')])\n"
        "db.commit()\n";
    // The results separate three kinds of trouble: tables that aren't there, properties that don't
    // match, and a file the engine can't read. A missing property counts like a wrong one, and an
    // empty key doesn't match a stored one. The renaming goes through x because SQLite refuses a
    // new name that differs from the old one only in case.
    const std::vector<SmCase> cases = {
        {"sound", "", "Key", ITableDatabase::VerifyValid},
        {"key in another case", "", "KEY", ITableDatabase::VerifyValid},
        {"another key", "", "other", ITableDatabase::VerifyOutOfStep},
        {"empty key", "", "", ITableDatabase::VerifyOutOfStep},
        {"no key", "db.execute(\"DELETE FROM Properties WHERE Name = 'synckey'\"); db.commit()", "Key",
         ITableDatabase::VerifyOutOfStep},
        {"another schema version",
         "db.execute(\"UPDATE Properties SET Value = '2' WHERE Name = 'schemaversion'\"); "
         "db.commit()",
         "Key", ITableDatabase::VerifyOutOfStep},
        {"no schema version", "db.execute(\"DELETE FROM Properties WHERE Name = 'schemaversion'\"); db.commit()", "Key",
         ITableDatabase::VerifyOutOfStep},
        {"a table missing", "db.execute('DROP TABLE Properties'); db.commit()", "Key",
         ITableDatabase::VerifyTablesMissing},
        {"tables in another case",
         "db.execute('ALTER TABLE Tables RENAME TO x'); db.execute('ALTER TABLE x RENAME TO TABLES'); db.commit()",
         "Key", ITableDatabase::VerifyValid},
        {"not a database", "db.close(); open(sys.argv[1], 'wb').write(b'x' * 4096)", "Key",
         ITableDatabase::VerifyNotAccessible},
    };
    for (const SmCase& item : cases)
    {
        // Each case starts without a file, as the CREATE TABLE statements would fail on the one
        // left by the case before.
        std::filesystem::remove(Path("S1"));
        int status = -1;
        // The case's script runs after the sound file is complete; an empty script leaves that
        // file as it is.
        Python(sound + item.script, Path("S1"), &status);
        // A script that failed would leave some other file than the case describes, so its result
        // isn't judged.
        ASSERT_EQ(0, status) << item.name;
        EXPECT_EQ(item.expected, m_database.Verify(true, "S1", item.key)) << item.name;
    }
}

TEST_F(TableDatabaseTest, VerifyRefusesPragmasThatLoseCommitsBeforeLookingAtTheFile)
{
    struct SmCase
    {
        SQLite3::PragmaMap pragmas;
        uint32_t expected; // with no file
    };
    const std::vector<SmCase> cases = {
        {Pragmas, ITableDatabase::VerifyFileMissing},
        {{{"Journal_Mode", "Truncate"}, {"SYNCHRONOUS", "full"}}, ITableDatabase::VerifyFileMissing},
        {{{"journal_mode", "persist"}, {"synchronous", "extra"}}, ITableDatabase::VerifyFileMissing},
        {{{"journal_mode", "WAL"}, {"synchronous", "FULL"}}, ITableDatabase::VerifyPragmasInvalid},
        {{{"journal_mode", "memory"}, {"synchronous", "FULL"}}, ITableDatabase::VerifyPragmasInvalid},
        {{{"journal_mode", "delete"}, {"synchronous", "NORMAL"}}, ITableDatabase::VerifyPragmasInvalid},
        {{{"journal_mode", "delete"}}, ITableDatabase::VerifyPragmasInvalid},
        {{{"synchronous", "FULL"}}, ITableDatabase::VerifyPragmasInvalid},
    };
    // Has to run before CreateS1, since the accepted cases expect the file to be missing.
    for (const SmCase& item : cases)
        EXPECT_EQ(item.expected, TableDatabase(m_temp.Path().string(), item.pragmas).Verify(true, "S1", "key"));

    CreateS1();
    SQLite3::PragmaMap unknown = Pragmas;
    unknown["no_such_pragma"] = "1";
    EXPECT_EQ(ITableDatabase::VerifyPragmasInvalid,
              TableDatabase(m_temp.Path().string(), unknown).Verify(true, "S1", "key"));
    // Create has no result code to return, so it reports the same condition as an exception.
    EXPECT_EQ("CreateInternal failed, pragmas specified in the config are not supported by Sqlite.",
              MessageOf<CmDatabaseError>([&] { TableDatabase(m_temp.Path().string(), unknown).Create("S2", "p"); }));
}

TEST_F(TableDatabaseTest, AFileTheEngineCanOnlyReadIsNotAccessibleForWriting)
{
    CreateS1();
    m_database.Add("S1", "t", 0, "");
    // Opening retries a read-only file, so the fault has to outlast the retries. One round in the
    // connection manager is 25 attempts with two opens each, 50 in all, and 100 is beyond that.
    NmPlatform::CmSqliteFaults::InjectReadOnly(Path("S1"), 100);
    // The first argument asks whether the file can be written. The same file passes when only
    // reading is asked for.
    EXPECT_EQ(ITableDatabase::VerifyNotAccessible, m_database.Verify(true, "S1", "key"));
    EXPECT_EQ(ITableDatabase::VerifyValid, m_database.Verify(false, "S1", "key"));
    // Reading still works, so the storage loads.
    EXPECT_EQ(1u, Rows(m_database, "S1").size());
}

TEST_F(TableDatabaseTest, NamesAndDataReachTheFileUnchanged)
{
    // The double quote, semicolon and dashes are allowed in an id, and would end or cut off a
    // statement if the name weren't quoted correctly.
    const std::string id = "B\"ank; --";
    m_database.Create(id, "D:\\it's; \"here\" --");
    m_database.Register(id);
    // Holds quotes, statement text, characters of two, three and four bytes and a text of
    // 1,048,576 characters with "end" behind it, which would reveal a cut. The states all differ,
    // so that sorting by them gives a fixed order.
    const std::vector<ITableDatabase::TableData> rows = {
        {"it's", 1, "a;b"},
        {"\"quoted\" -- ; DROP TABLE Tables", 6, "x'); DELETE FROM Tables; --"},
        {"Kamera \xc3\xa4\xe2\x82\xac", 4, "\xf0\x9f\x93\xb7"},
        {"big", 0, std::string(1 << 20, 'x') + "end"},
    };
    m_database.AddBulk(id, Producer(rows));
    // The big text is compared inside python; the others come back as the hex of their bytes.
    const std::string script =
        "db = sqlite3.connect(sys.argv[1])\n"
        "for name, state, data in db.execute('SELECT * FROM Tables ORDER BY State'):\n"
        "    print(name.encode().hex(), state, data == 'x' * (1 << 20) + 'end' if len(data) > 100 else "
        "data.encode().hex())\n"
        "print(db.execute(\"SELECT Value FROM Properties WHERE Name = 'storagepath'\").fetchone()[0])\n";
    // Produces the lower-case digits of Python's hex(). The unsigned type matters: byte 0xc3 gives
    // 12 and 3, so "c3", while a negative char would index outside the digits.
    auto hex = [](const std::string& text)
    {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned char c : text)
            out += std::string{digits[c >> 4], digits[c & 15]};
        return out;
    };
    std::string expected;
    // The script sorts by state, and the states 0, 1, 4 and 6 belong to rows 3, 0, 2 and 1.
    for (const auto& row : {rows[3], rows[0], rows[2], rows[1]})
        expected += hex(row.name) + " " + std::to_string(row.state) + " " +
                    (row.data.size() > 100 ? std::string("True") : hex(row.data)) + "\n";
    EXPECT_EQ(expected + "D:\\it's; \"here\" --\n", Python(script, Path(id)));
    std::vector<ITableDatabase::TableData> read = Rows(m_database, id);
    ASSERT_EQ(rows.size(), read.size());
    for (const auto& row : rows)
    {
        // Rows are matched by their exact name, because the order in which GetTables returns them
        // isn't part of this test.
        const auto found = std::find_if(read.begin(), read.end(), [&](const auto& r) { return r.name == row.name; });
        ASSERT_NE(read.end(), found) << row.name;
        EXPECT_EQ(row.state, found->state);
        EXPECT_EQ(row.data, found->data);
    }
}

TEST_F(TableDatabaseTest, AnIdWithASingleQuoteIsRefusedBeforeAnyStatement)
{
    const std::string id = "S'1";
    // Each of these takes the id as its first use of it, so all of them must give the same
    // message.
    for (const auto& call :
         std::vector<std::function<void()>>{
             [&] { m_database.Create(id, "p"); },
             [&] { m_database.Verify(true, id, "k"); },
             [&] { m_database.Register(id); },
             [&] { m_database.Truncate(id); },
             [&] { m_database.Recreate(id, "p"); },
         })
        EXPECT_EQ("Invalid storage id 'S'1' - it contains single quote.", MessageOf<CmDatabaseError>(call));
    // An empty directory shows that the refusal came before any file was made.
    EXPECT_TRUE(std::filesystem::is_empty(m_temp.Path()));
}

TEST_F(TableDatabaseTest, SingleRowChangesMustFindTheirRow)
{
    CreateS1();
    m_database.Add("S1", "t1", 0, "d");
    // The common end of the messages; each case puts the failing method's signature in front.
    const std::string tail = " execution failed, too many rows or no rows were affected in storageID:S1";
    struct SmCase
    {
        const char* operation;
        std::function<void()> call;
    };
    // The expected texts contain full signatures, so renaming one of these methods or changing a
    // parameter type changes the message. Update and UpdateState report their internal helpers,
    // which is where the row count is checked.
    const std::vector<SmCase> cases = {
        {"NmDatabase::TableDatabase::Delete(const std::string&, const std::string&)",
         [&] { m_database.Delete("S1", "missing"); }},
        {"NmDatabase::TableDatabase::UpdateData(const std::string&, const std::string&, const std::string&)",
         [&] { m_database.UpdateData("S1", "missing", "x"); }},
        {"NmDatabase::TableDatabase::UpdateInternal(SQLite3::Connection&, const std::string&, const std::string&, "
         "uint32_t, const std::string&)",
         [&] { m_database.Update("S1", "missing", 1, "x"); }},
        {"NmDatabase::TableDatabase::UpdateStateInternal(SQLite3::Connection&, const std::string&, const "
         "std::string&, uint32_t)",
         [&] { m_database.UpdateState("S1", "missing", 1); }},
    };
    for (const SmCase& item : cases)
        EXPECT_EQ(item.operation + tail, MessageOf<CmDatabaseError>(item.call));

    // The row was added as "t1", and T1 finds it because names compare without case.
    m_database.Update("S1", "T1", 3, "e");
    m_database.UpdateState("S1", "t1", 4);
    m_database.UpdateData("S1", "t1", "f");
    ASSERT_EQ(1u, Rows(m_database, "S1").size());
    // State 4 comes from UpdateState and outlives the later UpdateData, which changes the data
    // alone.
    EXPECT_EQ(4u, Rows(m_database, "S1")[0].state);
    EXPECT_EQ("f", Rows(m_database, "S1")[0].data);
    // Names differ only in case: one row.
    EXPECT_THROW(m_database.Add("S1", "T1", 0, ""), CmDatabaseError);
    m_database.Delete("S1", "T1");
    // The table is already empty here. Truncate accepts that, unlike the single-row changes, which
    // need to find their row.
    m_database.Truncate("S1");
    EXPECT_TRUE(Rows(m_database, "S1").empty());
}

TEST_F(TableDatabaseTest, AddBulkKeepsAllRowsOrNone)
{
    CreateS1();
    m_database.Add("S1", "existing", 0, "");
    const std::string message = MessageOf<CmDatabaseError>(
        [&] {
            // The third name collides with "existing" when case is ignored. By then a and b have
            // been inserted, and the rollback has to remove them again.
            m_database.AddBulk("S1", Producer({{"a", 0, ""}, {"b", 0, ""}, {"EXISTING", 0, ""}, {"c", 0, ""}}));
        });
    EXPECT_EQ("AddBulk failed, the transaction has been rolled back.", message);
    EXPECT_EQ(1u, Rows(m_database, "S1").size());
    int calls = 0;
    EXPECT_THROW(m_database.AddBulk("S1",
                                    [&]
                                    {
                                        // The producer fails on its second call, when row x has
                                        // already been handed over, so x must disappear too.
                                        if (++calls == 2)
                                            throw CmDatabaseError(__FILE__, __LINE__, "source failed");
                                        return std::make_pair(true, ITableDatabase::TableData{"x", 0, ""});
                                    }),
                 CmDatabaseError);
    EXPECT_EQ(1u, Rows(m_database, "S1").size());
    // The names a and b are free again and a new transaction can start, so neither failure left
    // anything behind: 1 + 2 = 3 rows.
    m_database.AddBulk("S1", Producer({{"a", 1, "1"}, {"b", 2, "2"}}));
    EXPECT_EQ(3u, Rows(m_database, "S1").size());
}

TEST_F(TableDatabaseTest, GetTablesStopsWhenTheCallbackSaysSo)
{
    CreateS1();
    m_database.AddBulk("S1", Producer({{"a", 0, ""}, {"b", 0, ""}, {"c", 0, ""}}));
    int calls = 0;
    // The first call makes the count 1, and 1 > 5 is false, so reading stops with one of three
    // rows seen.
    m_database.GetTables("S1", [&](const ITableDatabase::TableData&) { return ++calls > 5; });
    EXPECT_EQ(1, calls);
}

TEST_F(TableDatabaseTest, ChangeDataOwnershipChangesBothRowsOrNeither)
{
    CreateS1();
    m_database.Create("S2", "/banks/two");
    m_database.Register("S2");
    m_database.Add("S1", "t", 0, "old");
    m_database.Add("S2", "t", 0, "old");
    // The row in S2 doesn't exist, so the whole change fails. State 0 in S1 afterwards shows that
    // its half wasn't kept.
    EXPECT_NE("", MessageOf<CmDatabaseError>(
                      [&] { m_database.ChangeDataOwnership("S1", "t", 1, "S2", "missing", 2, "new"); }));
    EXPECT_EQ(0u, Rows(m_database, "S1")[0].state);
    m_database.ChangeDataOwnership("S1", "t", 1, "S2", "t", 2, "new");
    // The first storage's row changes its state and keeps its data; the second's row takes the new
    // data along with its state.
    EXPECT_EQ(1u, Rows(m_database, "S1")[0].state);
    EXPECT_EQ("old", Rows(m_database, "S1")[0].data);
    EXPECT_EQ(2u, Rows(m_database, "S2")[0].state);
    EXPECT_EQ("new", Rows(m_database, "S2")[0].data);
}

TEST_F(TableDatabaseTest, RemoveAndRecreateDeleteTheFileAndItsJournal)
{
    CreateS1();
    m_database.Add("S1", "t", 0, "");
    // Unregistering waits until no connection holds the file, so it can be deleted next.
    m_database.Unregister("S1");
    // A journal an interrupted transaction left.
    std::ofstream(m_temp / "S1.sqlite3-journal") << "journal";
    // Another spelling of the id finds the same files.
    m_database.Recreate("s1", "p2");
    // Emptied journals stay in the truncating journal mode; the old one is gone.
    EXPECT_EQ(0u, std::filesystem::file_size(m_temp / "S1.sqlite3-journal"));
    m_database.Register("S1");
    EXPECT_TRUE(Rows(m_database, "S1").empty());
    // The recreated file has its tables but no sync key, so it is out of step with any key asked
    // for.
    EXPECT_EQ(ITableDatabase::VerifyOutOfStep, m_database.Verify(true, "s1", "k"));
    std::ofstream(m_temp / "S1.sqlite3-journal") << "journal";
    // Again the other spelling, and this time both the database and its journal must be gone.
    m_database.Remove("s1");
    EXPECT_TRUE(std::filesystem::is_empty(m_temp.Path()));
}

TEST(VoidTableDatabaseTest, KeepsNothingAndRefusesVerify)
{
    VoidTableDatabase database;
    EXPECT_TRUE(database.IsVoid());
    // There is no file to judge, so calling Verify is an error of the caller, who can ask IsVoid
    // first.
    EXPECT_THROW(database.Verify(true, "S1", "k"), std::logic_error);
    bool called = false;
    database.GetTables("S1",
                       [&](const ITableDatabase::TableData&)
                       {
                           called = true;
                           return true;
                       });
    // The producer isn't asked even once, so rows offered to a void database are not consumed.
    database.AddBulk("S1",
                     [&]
                     {
                         called = true;
                         return std::make_pair(false, ITableDatabase::TableData{});
                     });
    // One flag serves both callbacks, so this covers the reading and the bulk insert together.
    EXPECT_FALSE(called);
}

TEST(TableDatabaseSlots, OperationsKeepTheirOrder)
{
    using NmTestSupport::SlotOf;
    // Compares the positions of the virtual methods in the order listed. Inserting, removing or
    // moving one shifts those behind it, and a caller built against the earlier order would then
    // reach the wrong method.
    NmTestSupport::ExpectConsecutive(
        "ITableDatabase",
        {SlotOf(&ITableDatabase::IsVoid), SlotOf(&ITableDatabase::Verify), SlotOf(&ITableDatabase::SetSyncKey),
         SlotOf(&ITableDatabase::Create), SlotOf(&ITableDatabase::Remove), SlotOf(&ITableDatabase::Recreate),
         SlotOf(&ITableDatabase::Truncate), SlotOf(&ITableDatabase::AddBulk), SlotOf(&ITableDatabase::Add),
         SlotOf(&ITableDatabase::Update), SlotOf(&ITableDatabase::UpdateData), SlotOf(&ITableDatabase::UpdateState),
         SlotOf(&ITableDatabase::Delete), SlotOf(&ITableDatabase::ChangeDataOwnership),
         SlotOf(&ITableDatabase::GetTables), SlotOf(&ITableDatabase::UnregisterAllStorages),
         SlotOf(&ITableDatabase::Unregister), SlotOf(&ITableDatabase::Register)});
    // Fixes where the row of methods begins; the check above compares them just with each other.
    EXPECT_EQ(NmTestSupport::Slot(1), SlotOf(&ITableDatabase::IsVoid));
}
} // namespace
