#include "Database/Tables/TableDatabaseWrapper.h"

#include "Database/Banks/StorageBankTestSupport.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/HardStop.h"
#include "Database/Tables/TableDatabaseScope.h"
#include "Database/Tables/TableManagerTestSupport.h"
#include "Database/Tables/TableStateTracking.h"
#include "Database/Security/SecurityTestSupport.h"
#include "Database/Metadata/TableDatabase.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace NmDatabase
{
namespace
{
using NmTableManagerTest::SmManagedTable;
using NmTableManagerTest::SmRecordingSink;
using log_t = std::shared_ptr<std::vector<std::string>>;

// A storage as the wrapper reads it.
struct SmStorage : CmStubStorageBank
{
    std::string GetId() override { return id; }
    std::string ReadStorageSyncKey() override { return syncKey; }
    std::string GetPath() override { return path; }
    bool IsBankWritable() override { return writable; }

    std::string id = "S1";
    std::string syncKey = "key";
    std::string path = "/banks/one";
    bool writable = true;
};

// A table database that answers Verify as told, notes the other calls in a shared log and fails
// them on request.
struct SmScriptedDatabase : VoidTableDatabase
{
    explicit SmScriptedDatabase(log_t shared)
        : log(std::move(shared))
    {
    }
    bool IsVoid() const override { return false; }
    uint32_t Verify(bool checkWritable, const std::string& storageId, const std::string& syncKey) override
    {
        Note("Verify " + std::to_string(checkWritable) + " " + storageId + " " + syncKey);
        return answer;
    }
    void Create(const std::string& id, const std::string& path) override { Note("Create " + id + " " + path); }
    void Recreate(const std::string& id, const std::string& path) override { Note("Recreate " + id + " " + path); }
    void Truncate(const std::string& id) override { Note("Truncate " + id); }
    void Register(const std::string& id) override { Note("Register " + id); }
    void Unregister(const std::string& id) override { Note("Unregister " + id); }
    void UpdateState(const std::string& id, const std::string& table, RecoveryAction state) override
    {
        Note("UpdateState " + id + " " + table + " " + std::to_string(state));
    }
    void Update(const std::string& id, const std::string& table, RecoveryAction state, const std::string& data) override
    {
        Note("Update " + id + " " + table + " " + std::to_string(state) + " " + std::to_string(data.size()));
    }
    void ChangeDataOwnership(const std::string& id, const std::string& table, RecoveryAction state,
                             const std::string& secondId, const std::string& secondTable, RecoveryAction secondState,
                             const std::string& data) override
    {
        Note("ChangeDataOwnership " + id + " " + table + " " + std::to_string(state) + " " + secondId + " " +
             secondTable + " " + std::to_string(secondState) + " " + std::to_string(data.size()));
    }
    void Note(const std::string& call)
    {
        log->push_back(call);
        if (fail)
            fail();
    }

    log_t log;
    uint32_t answer = VerifyValid;
    std::function<void()> fail;
};

// What a hard stop left: its message, or none when the call returned.
std::optional<std::string> StopOf(const std::function<void()>& call, const log_t& log)
{
    try
    {
        call();
    }
    catch (const CmDatabaseError& error)
    {
        log->push_back("stop: " + error.GetMessage());
        return error.GetMessage();
    }
    return std::nullopt;
}

class TableDatabaseWrapperTest : public ::testing::Test
{
protected:
    TableDatabaseWrapperTest()
        : m_scripted(std::make_shared<SmScriptedDatabase>(m_sink.log))
    {
    }

    CmHardStopFaultScope m_hardStops;
    SmRecordingSink m_sink;
    std::shared_ptr<SmScriptedDatabase> m_scripted;
    SmStorage m_storage;
};

TEST_F(TableDatabaseWrapperTest, VerifyActsOnEachAnswer)
{
    const TableDatabaseWrapper wrapper(m_sink, m_scripted);
    struct Case
    {
        uint32_t answer;
        std::string call;
        bool sound;
        std::string failure;
    };
    const std::string access = "An error occurred while trying to use database : 'S1'. Insufficient access rights to "
                               "perform the operation.";
    const std::vector<Case> cases = {
        {0, "", true, ""},
        {1, "Create S1 /banks/one", false, ""},
        {2, "Recreate S1 /banks/one", false, ""},
        {3, "Truncate S1", false, ""},
        {4, "", false, access},
        {5, "", false, "fatal: Invalid pragma configuration"},
        {6, "", false, "fatal: Unknown return value from TableDatabase::Verify"},
        {0xFFFFFFFF, "", false, "fatal: Unknown return value from TableDatabase::Verify"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        m_sink.log->clear();
        m_scripted->answer = c.answer;
        m_storage.writable = c.answer % 2 == 0;
        bool sound = false;
        const std::optional<std::string> stop = StopOf([&] { sound = wrapper.Verify(m_storage); }, m_sink.log);
        std::vector<std::string> expected{"Verify " + std::to_string(m_storage.writable) + " S1 key"};
        if (!c.call.empty())
            expected.push_back(c.call);
        if (c.failure.rfind("fatal: ", 0) == 0)
        {
            expected.push_back(c.failure);
            expected.push_back("stop: " + c.failure.substr(7));
        }
        else if (!c.failure.empty())
            expected.push_back("stop: " + c.failure);
        EXPECT_EQ(expected, *m_sink.log);
        EXPECT_EQ(c.sound, sound);
        EXPECT_EQ(!c.failure.empty(), stop.has_value());
    }
}

TEST_F(TableDatabaseWrapperTest, FailuresAreLoggedAsFatalThenStop)
{
    const TableDatabaseWrapper wrapper(m_sink, m_scripted);
    SmManagedTable table("Cam1", "/banks/one");
    m_scripted->fail = [] { throw TableDatabaseException("TableDatabase::Op", 7, "disk I/O error"); };
    struct Case
    {
        std::function<void()> call;
        std::string label;
    };
    const std::vector<Case> cases = {
        {[&] { wrapper.Create("S1", "/p"); }, "TableDatabaseWrapper::Create"},
        {[&] { wrapper.Recreate("S1", "/p"); }, "TableDatabaseWrapper::Recreate"},
        {[&] { wrapper.Truncate("S1"); }, "TableDatabaseWrapper::Truncate"},
        {[&] { wrapper.Register("S1"); }, "TableDatabaseWrapper::Register"},
        {[&] { wrapper.Unregister("S1"); }, "TableDatabase::Unregister"},
        {[&] { wrapper.UpdateTableDatabase(table, 0); }, "TableDatabase::UpdateTableDatabase"},
        {[&] { wrapper.UpdateTableDatabaseState(table, 5); }, "TableDatabase::UpdateTableDatabaseState"},
        {[&] { wrapper.UpdateTableDatabaseChangeDataOwnership("S1", "S2", table); },
         "TableDatabase::UpdateTableDatabaseChangeDataOwnership"},
        {[&] { wrapper.ReplaceTableDatabaseEntry("S2", "Cam1_LOCAL", table); },
         "TableDatabase::ReplaceTableDatabaseEntry"},
    };
    const std::string description = TableDatabaseException("TableDatabase::Op", 7, "disk I/O error").GetDescription();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        m_sink.log->clear();
        const std::optional<std::string> stop = StopOf(c.call, m_sink.log);
        const std::string message = description + " in " + c.label;
        ASSERT_EQ(message, stop.value_or("returned"));
        ASSERT_EQ(3u, m_sink.log->size());
        EXPECT_EQ("fatal: " + message, (*m_sink.log)[1]);
        EXPECT_EQ("stop: " + message, (*m_sink.log)[2]);
    }
    // Register lets errors of other families through to its caller.
    m_scripted->fail = [] { throw std::runtime_error("not a database error"); };
    EXPECT_THROW(wrapper.Register("S1"), std::runtime_error);
}

TEST(TableDatabaseWrapperDeathTest, FailureEndsTheProcessAfterTheFatalLine)
{
    SmRecordingSink sink;
    struct SmFailingDatabase : VoidTableDatabase
    {
        bool IsVoid() const override { return false; }
        void Truncate(const std::string&) override { throw CmDatabaseError(QM_LOCATION, "database is locked", 0); }
    };
    const TableDatabaseWrapper wrapper(sink, std::make_shared<SmFailingDatabase>());
    EXPECT_DEATH(wrapper.Truncate("S1"), "database is locked.* in TableDatabaseWrapper::Truncate");
}

TEST_F(TableDatabaseWrapperTest, RealTableDatabaseIsVerifiedPopulatedAndKeptInStep)
{
    NmTestSupport::CmTempDirectory temp;
    const TableDatabaseWrapper wrapper(
        m_sink, std::make_shared<TableDatabase>(
                    temp.Path().string(), SQLite3::PragmaMap{{"journal_mode", "truncate"}, {"synchronous", "FULL"}}));
    // A missing file is created and wants populating; with its key set it is sound.
    EXPECT_FALSE(wrapper.Verify(m_storage));
    wrapper.Register("S1");
    wrapper.SetSyncKey("S1", "key");
    EXPECT_TRUE(wrapper.Verify(m_storage));

    TableDatabaseWrapper::tables_t tables;
    std::vector<std::shared_ptr<SmManagedTable>> owned;
    for (const char* name : {"Cam2", "cam1", "Cam3"})
    {
        owned.push_back(std::make_shared<SmManagedTable>(name, "/banks/one"));
        tables[name] = owned.back();
    }
    wrapper.PopulateTableDatabase("S1", tables, {"/banks/one/Broken", "D:\\banks\\one\\Lost"});
    const std::string path = (temp.Path() / "S1.sqlite3").string();
    const std::string script =
        "import xml.etree.ElementTree as ET\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "for name, state, data in db.execute('SELECT Name, State, Data FROM Tables ORDER BY Name COLLATE NOCASE'):\n"
        "    print(name, state, ET.fromstring(data).tag if data else repr(data))\n";
    EXPECT_EQ("Broken 2 ''\ncam1 0 bank\nCam2 0 bank\nCam3 0 bank\nLost 2 ''\n", NmSecurityTest::Python(script, path));
    const std::string data = NmSecurityTest::Python(
        "print(sqlite3.connect(sys.argv[1]).execute(\"SELECT Data FROM Tables WHERE Name = 'Cam3'\").fetchone()[0], "
        "end='')",
        path);
    EXPECT_EQ(ConfigurationSerializer::GetTableCacheXml(owned[2]->GetCacheInformation()), data);
    SmTableBankCacheInformation read;
    ConfigurationSerializer::ReadTableCacheXml(data, read);
    EXPECT_EQ("camera Cam3", read.m_info.m_description);

    // A new key puts the file out of step: it is emptied.
    m_storage.syncKey = "other";
    EXPECT_FALSE(wrapper.Verify(m_storage));
    EXPECT_EQ("", NmSecurityTest::Python(script, path));
    // A file that lost a table is made anew.
    NmSecurityTest::Python("sqlite3.connect(sys.argv[1]).execute('DROP TABLE Properties')", path);
    EXPECT_FALSE(wrapper.Verify(m_storage));
    EXPECT_EQ("[('Properties',), ('Tables',)]\n",
              NmSecurityTest::Python("print(sqlite3.connect(sys.argv[1]).execute(\"SELECT name FROM sqlite_master "
                                     "WHERE type = 'table' ORDER BY name\").fetchall())",
                                     path));
    // A failure of the real database stops as well: the storage is no longer registered.
    wrapper.Unregister("S1");
    const std::optional<std::string> stop = StopOf([&] { wrapper.AddToTableDatabase("S1", "Cam1", 0); }, m_sink.log);
    ASSERT_TRUE(stop.has_value());
    EXPECT_NE(std::string::npos, stop->find(" in TableDatabase::Add"));
    EXPECT_EQ("fatal: " + *stop, m_sink.log->at(m_sink.log->size() - 2));
}

TEST_F(TableDatabaseWrapperTest, RealTableDatabaseWithWeakPragmasStops)
{
    NmTestSupport::CmTempDirectory temp;
    const TableDatabaseWrapper wrapper(
        m_sink, std::make_shared<TableDatabase>(temp.Path().string(),
                                                SQLite3::PragmaMap{{"journal_mode", "wal"}, {"synchronous", "OFF"}}));
    EXPECT_EQ("Invalid pragma configuration", StopOf([&] { wrapper.Verify(m_storage); }, m_sink.log));
    EXPECT_EQ((std::vector<std::string>{"fatal: Invalid pragma configuration", "stop: Invalid pragma configuration"}),
              *m_sink.log);
}

TEST_F(TableDatabaseWrapperTest, ScopeRegistersTheStorageItSelected)
{
    TableDatabaseWrapper wrapper(m_sink, m_scripted);
    struct Case
    {
        uint32_t answer;
        bool release;
        bool fellBack;
    };
    for (const Case& c : {Case{0, false, false}, Case{3, false, true}, Case{0, true, false}})
    {
        SCOPED_TRACE(std::to_string(c.answer) + (c.release ? " released" : ""));
        m_sink.log->clear();
        m_scripted->answer = c.answer;
        {
            TableDatabaseScope scope(&wrapper);
            ITableDatabase& selected = scope.Select(m_storage);
            EXPECT_EQ(c.fellBack, selected.IsVoid());
            if (!c.fellBack)
            {
                EXPECT_EQ(static_cast<ITableDatabase*>(m_scripted.get()), &selected);
            }
            EXPECT_EQ(c.fellBack, scope.FellBack());
            if (c.release)
                scope.Release();
        }
        std::vector<std::string> expected{"Verify 1 S1 key"};
        if (c.answer == 3)
            expected.push_back("Truncate S1");
        expected.push_back("Register S1");
        if (!c.release)
            expected.push_back("Unregister S1");
        EXPECT_EQ(expected, *m_sink.log);
    }

    // Without a table database the void one is used and nothing is asked or registered.
    TableDatabaseWrapper none(m_sink, nullptr);
    EXPECT_FALSE(none.HasTableDatabase());
    m_sink.log->clear();
    {
        TableDatabaseScope scope(&none);
        ITableDatabase& selected = scope.Select(m_storage);
        EXPECT_TRUE(selected.IsVoid());
        EXPECT_THROW(selected.Verify(true, "S1", "key"), std::logic_error);
        EXPECT_FALSE(scope.FellBack());
    }
    SmManagedTable table("Cam1", "/banks/one");
    none.UpdateTableDatabase(table, 0);
    none.PopulateTableDatabase("S1", {{"Cam1", std::make_shared<SmManagedTable>("Cam1", "/banks/one")}}, {"x"});
    EXPECT_TRUE(m_sink.log->empty());
}

TEST_F(TableDatabaseWrapperTest, TrackedStateChangeMarksTheRowFirst)
{
    const TableDatabaseWrapper wrapper(m_sink, m_scripted);
    SmManagedTable table("Cam1", "/banks/one");
    const std::string size = std::to_string(TableDatabaseWrapper::SerializeTableData(table).size());
    m_scripted->fail = [&] { m_sink.log->push_back("table at " + std::to_string(table.archivingState)); };
    SetTableStateTracked(wrapper, table, 2);
    EXPECT_EQ(
        (std::vector<std::string>{"UpdateState S1 Cam1 6", "table at 0", "Update S1 Cam1 0 " + size, "table at 2"}),
        *m_sink.log);
    m_sink.log->clear();
    m_scripted->fail = nullptr;
    wrapper.UpdateTableDatabaseChangeDataOwnership("S1", "S2", table);
    EXPECT_EQ((std::vector<std::string>{"ChangeDataOwnership S1 Cam1 1 S2 Cam1 0 " + size}), *m_sink.log);
    // A replacement marks the old name's row in its own storage and records the table under its
    // own storage and name.
    m_sink.log->clear();
    wrapper.ReplaceTableDatabaseEntry("S2", "Cam1_LOCAL", table);
    EXPECT_EQ((std::vector<std::string>{"ChangeDataOwnership S2 Cam1_LOCAL 1 S1 Cam1 0 " + size}), *m_sink.log);
}
} // namespace
} // namespace NmDatabase
