/*
 * Runs the storage bank loader over banks that a fixture script lays out, and checks the entries,
 * the status, the events and what is left on disk. The table descriptions tell which source
 * answered: "d" for the cache file, "row" for the table database and "disk" for the folders.
 * Status 1, 2 and 0 name the same three sources, and 4 a stopped load. Tests build an
 * `SmLoadWorld` over a bank folder, load, and then read the world's recording sink. Where a test
 * needs several loads of one bank, it uses a new world for each.
 */
#include "Database/BankLoader/StorageBankLoader.h"

#include "Database/BankLoader/BankTableSources.h"
#include "Database/BankLoader/LoaderTestSupport.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/TableDatabaseException.h"
#include "Database/Security/SecurityTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/Command.h"
#include "TestSupport/FixtureScript.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmLoaderTest;

// A table database the loader must not touch: every call but IsVoid fails the test.
class CmRefusingTableDatabase : public ITableDatabase
{
public:
    // Claims to be a real table database, so a loader that consults it does not turn away at the
    // void check but runs into one of the refusing calls.
    bool IsVoid() const override { return false; }
    uint32_t Verify(bool, const std::string&, const std::string&) override { Refuse(); }
    void SetSyncKey(const std::string&, const std::string&) override { Refuse(); }
    void Create(const std::string&, const std::string&) override { Refuse(); }
    void Remove(const std::string&) override { Refuse(); }
    void Recreate(const std::string&, const std::string&) override { Refuse(); }
    void Truncate(const std::string&) override { Refuse(); }
    void AddBulk(const std::string&, producer_t) override { Refuse(); }
    void Add(const std::string&, const std::string&, RecoveryAction, const std::string&) override { Refuse(); }
    void Update(const std::string&, const std::string&, RecoveryAction, const std::string&) override { Refuse(); }
    void UpdateData(const std::string&, const std::string&, const std::string&) override { Refuse(); }
    void UpdateState(const std::string&, const std::string&, RecoveryAction) override { Refuse(); }
    void Delete(const std::string&, const std::string&) override { Refuse(); }
    void ChangeDataOwnership(const std::string&, const std::string&, RecoveryAction, const std::string&,
                             const std::string&, RecoveryAction, const std::string&) override
    {
        Refuse();
    }
    void GetTables(const std::string&, callback_t) override { Refuse(); }
    // Accepted silently, so that letting go of the storages at the end does not count as use.
    void UnregisterAllStorages() override {}
    void Unregister(const std::string&) override { Refuse(); }
    void Register(const std::string&) override { Refuse(); }

private:
    // Being noreturn, it lets overrides with a result, such as `Verify`, go without a return
    // statement. The failure is recorded before the throw, so the test fails even if the loader
    // catches the exception.
    [[noreturn]] static void Refuse()
    {
        ADD_FAILURE() << "the table database was used";
        throw std::logic_error("table database used");
    }
};

class StorageBankLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NmTestSupport::FillFromFixtureScript(m_banks, "testdata/Database/Banks/make_banks.py"));
        // Loads change a bank on disk, for example by renaming a corrupt cache file or rebuilding
        // a table database. They work on this copy, and `m_banks` keeps what the script made.
        std::filesystem::copy(m_banks.Path(), m_root.Path(), std::filesystem::copy_options::recursive);
    }

    std::string Root() const { return m_root.Path().string(); }

    static std::vector<uint32_t> EventIds(SmLoadWorld& world)
    {
        std::vector<uint32_t> ids;
        for (const SmEvent& event : world.sink.Events())
            ids.push_back(event.m_eventId);
        return ids;
    }
    // Returns the first event with the id, or null. The pointer leads to one static copy, so a
    // later hit overwrites what an earlier call returned.
    static const SmEvent* FindEvent(SmLoadWorld& world, uint32_t id)
    {
        static SmEvent found;
        for (const SmEvent& event : world.sink.Events())
            if (event.m_eventId == id)
            {
                found = event;
                return &found;
            }
        return nullptr;
    }
    // Lists the entries as "name:description" in the order of the result, so the comparison also
    // fixes the order. A description may hold a blank: "cam1:d cam1 cam2:d cam2" is two entries.
    static std::string Names(const storageloadinfo_t& result)
    {
        std::string names;
        for (const SmTableLoadInfo& entry : result.entries)
            names += (names.empty() ? "" : " ") + entry.m_name + ":" + entry.m_entry.m_info.m_description;
        return names;
    }
    // What is in the bank directory, by a listing of its own.
    std::vector<std::string> Listing(const std::string& bank) const
    {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(Root() + "/" + bank))
            names.push_back(item.path().filename().string());
        // directory_iterator gives no particular order, so the names are sorted.
        std::sort(names.begin(), names.end());
        return names;
    }

    NmTestSupport::CmTempDirectory m_banks;
    NmTestSupport::CmTempDirectory m_root;
    // Simulated time moves only when it is told to, so a slow machine cannot add the progress
    // reports that depend on elapsed time.
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
};

TEST_F(StorageBankLoaderTest, FirstWorkingSourceAnswers)
{
    struct Case
    {
        std::string bank;
        bool database;
        uint32_t status;
        std::vector<uint32_t> firstEvents;
        std::string names;
    };
    // The two corrupt banks give the same ids: 6002 for the begun read, 6003 for its failure, 2015
    // for the rebuild and two of 2028. Only the status and the descriptions show that one was
    // answered by its rows and the other by its folders.
    const Case cases[] = {
        {"good", false, 1, {6002, 6004}, "cam1:d cam1 cam2:d cam2"},
        {"version3", false, 1, {6002, 6004}, "cam1:d cam1 cam2:d cam2"},
        {"corrupt", true, 2, {6002, 6003, 2015, 2028, 2028}, "cam1:row cam1 cam2:row cam2"},
        {"corruptnodb", false, 0, {6002, 6003, 2015, 2028, 2028}, "cam1:disk cam1 cam2:disk cam2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bank);
        SmLoadWorld world(Root(), c.bank, c.database);
        const storageloadinfo_t result = world.Load();
        EXPECT_EQ(c.status, result.status);
        EXPECT_EQ(c.names, Names(result));
        const std::vector<uint32_t> ids = EventIds(world);
        // Has to stop the test when it fails: the range built in the next check would otherwise
        // run past the end of `ids`.
        ASSERT_GE(ids.size(), c.firstEvents.size());
        // Only the beginning is compared, since a load from folders goes on to post its progress.
        EXPECT_EQ(c.firstEvents, std::vector<uint32_t>(ids.begin(), ids.begin() + c.firstEvents.size()));
        const std::vector<std::string> listing = Listing(c.bank);
        const bool corrupt = c.firstEvents[1] == 6003;
        // Exactly one of the two names may be there: a corrupt file is moved to the new name, and
        // a good one stays where it is.
        EXPECT_EQ(corrupt, std::count(listing.begin(), listing.end(), "cache.xml,corrupt") == 1);
        EXPECT_EQ(!corrupt, std::count(listing.begin(), listing.end(), "cache.xml") == 1);
        if (corrupt)
        {
            const SmEvent* event = FindEvent(world, 6003);
            EXPECT_EQ(1u, event->m_severity);
            EXPECT_NE(std::string::npos,
                      event->m_text.find("Error reading cache file '" + world.bankPath + "/cache.xml' of bank!"))
                << event->m_text;
        }
    }
    // The cache path never asks the table database.
    SmLoadWorld world(Root(), "good", false);
    // Takes the place of the world's own database before the load, so a loader that asked the
    // table database first would fail here.
    world.database = std::make_shared<CmRefusingTableDatabase>();
    EXPECT_EQ(1u, world.Load().status);
}

TEST_F(StorageBankLoaderTest, FoldersAreReadWithProgressAndTheirFilesCounted)
{
    SmLoadWorld world(Root(), "folders25", false);
    // Counts only files directly in the bank's folder, as the iterator does not descend; files
    // inside the table folders are not part of the expected space.
    uint64_t fileBytes = 0;
    for (const auto& item : std::filesystem::directory_iterator(world.bankPath))
        if (item.is_regular_file())
            fileBytes += item.file_size();
    const storageloadinfo_t result = world.Load();
    EXPECT_EQ(0u, result.status);
    EXPECT_EQ(25u, result.entries.size());
    EXPECT_EQ(fileBytes, world.bank->GetUsedSpace());

    std::vector<std::string> texts;
    for (const SmEvent& event : world.sink.Events())
        texts.push_back(std::to_string(event.m_eventId) + "/" + std::to_string(event.m_severity) + " " + event.m_text);
    const std::string path = world.bankPath;
    std::vector<std::string> expected = {
        "2015/1 Rebuilding missing bank cache file for '" + path + "'. This can be a very time consuming operation!",
        "2028/0 Listing all files and folders of bank '" + path + "' begun!",
        "2028/0 Listing all files and folders of bank '" + path + "' completed. It contained 4 files and 25 folders.",
    };
    // The first folder is reported, then the first one to reach each further ten per cent. 7 of 25
    // is 28% and stays silent, 8 of 25 is 32% and is reported, which makes 11 reports for 25
    // folders.
    for (const char* step :
         {"4% complete (1/25)", "12% complete (3/25)", "20% complete (5/25)", "32% complete (8/25)",
          "40% complete (10/25)", "52% complete (13/25)", "60% complete (15/25)", "72% complete (18/25)",
          "80% complete (20/25)", "92% complete (23/25)", "100% complete (25/25)"})
        expected.push_back(std::string("2028/0 Table folder enumeration ") + step + ".");
    // The whole list is compared, so an extra event, a missing one or a change of order fails too.
    EXPECT_EQ(expected, texts);
}

TEST_F(StorageBankLoaderTest, ProgressReportsAfterSixtyOneSecondsToo)
{
    // With 1000 folders one step is 0.1%, so the ten per cent rule stays out of the way and only
    // elapsed time can cause a report after the first.
    CmFolderProgress progress(1000);
    EXPECT_EQ("Table folder enumeration 0% complete (1/1000).", progress.Step());
    m_clock.AdvanceMilliseconds(60'999);
    // At 60,999 ms the step is silent but still counted, which is why the report one millisecond
    // later says 3 and not 2.
    EXPECT_EQ("", progress.Step());
    m_clock.AdvanceMilliseconds(1);
    EXPECT_EQ("Table folder enumeration 0% complete (3/1000).", progress.Step());
    // The report starts the wait anew, so the fourth step is silent again.
    EXPECT_EQ("", progress.Step());
}

// A row with a pending action names its table in its cache record too: the bank opens the table
// by that name before recovery settles the row.
TEST_F(StorageBankLoaderTest, TableDatabaseRowsCarryTheirPendingAction)
{
    SmLoadWorld world(Root(), "pending", true);
    const storageloadinfo_t result = world.Load();
    EXPECT_EQ(2u, result.status);
    std::string found;
    for (const SmTableLoadInfo& entry : result.entries)
        found += entry.m_name + "=" + std::to_string(entry.m_recoveryAction) + "[" + entry.m_tableData + "]" +
                 entry.m_entry.m_name + ":" + entry.m_entry.m_info.m_description + " ";
    // Each item reads name=action[row data]record name:description. For cam1, with action 0, the
    // row's data was parsed into the record and the brackets are empty. For p1 to p6 the data is
    // handed on unparsed and the description stays empty.
    EXPECT_EQ("cam1=0[]cam1:row cam1 p1=1[data 1]p1: p2=2[data 2]p2: p3=3[data 3]p3: p4=4[data 4]p4: p5=5[data 5]p5: "
              "p6=6[data 6]p6: ",
              found);
}

// Rows are read one after another into their entries; one row that does not read fails the
// whole table database, which is rebuilt while the tables come from their folders.
TEST_F(StorageBankLoaderTest, RowDocumentsReadInTurnOrFailTheTableDatabase)
{
    // The size follows from the name's length, so one-letter names give 1001.
    const auto document = [](const std::string& name, const std::string& description, const std::string& column)
    {
        SmTableBankCacheInformation record;
        record.m_name = name;
        record.m_size = 1000 + name.size();
        record.m_info.m_description = description;
        SmColumnCacheInformation entry;
        entry.m_name = column;
        entry.m_size = 64;
        record.m_columns.push_back(entry);
        return ConfigurationSerializer::GetTableCacheXml(record);
    };
    // Long enough to leave remains behind if a buffer were reused carelessly, and with characters
    // that XML has to escape.
    const std::string longer = document("a", std::string(300, 'd') + " & <more>", std::string(80, 'c'));
    const std::string head = "<bank version=\"1.3\">";
    // What the folders give for this bank, as name/record name:size:description:column:column
    // size.
    const std::string folders = "cam1/cam1:134:disk cam1:c1:0 cam2/cam2:134:disk cam2:c1:0";
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> rows;
        uint32_t status;
        std::string found;
        std::string failure;
    };
    // In the failing cases a good row "a" comes first, followed by a tag cut short, an entry
    // without a name, text that is not XML and an unknown hash name. `found` is then the folders'
    // list alone, so the entry already read from "a" must have been dropped.
    const Case cases[] = {
        // A short row after a long one keeps nothing of it.
        {{{"a", longer}, {"b", document("b", "short", "c1")}},
         2,
         "a/a:1001:" + std::string(300, 'd') + " & <more>:" + std::string(80, 'c') + ":64 b/b:1001:short:c1:64",
         ""},
        {{{"a", longer}, {"b", head + "<t t1=\"b\""}}, 0, folders, "XML Parse error:"},
        {{{"a", longer}, {"b", head + "<t t3=\"no name\"/></bank>"}}, 0, folders, "Empty tablename passed"},
        {{{"a", longer}, {"b", std::string(40, '<') + "bank>"}}, 0, folders, "XML Parse error:"},
        {{{"a", longer}, {"b", head + "<t t1=\"b\" t8=\"sha\"/></bank>"}},
         0,
         folders,
         "An unknown hashing algorithm string name is used!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rows.back().second.substr(0, 60));
        SmLoadWorld world(Root(), "pending", true);
        // Clears the rows the fixture script put there, so the load sees just the rows of the
        // case.
        world.database->Truncate("pending");
        for (const auto& [name, data] : c.rows)
            world.database->Add("pending", name, 0, data);
        const storageloadinfo_t result = world.Load();
        EXPECT_EQ(c.status, result.status);
        std::string found;
        for (const SmTableLoadInfo& entry : result.entries)
        {
            found += (found.empty() ? "" : " ") + entry.m_name + "/" + entry.m_entry.m_name + ":" +
                     std::to_string(entry.m_entry.m_size) + ":" + entry.m_entry.m_info.m_description;
            for (const SmColumnCacheInformation& column : entry.m_entry.m_columns)
                found += ":" + column.m_name + ":" + std::to_string(column.m_size);
        }
        EXPECT_EQ(c.found, found);
        std::string failed;
        // Picks out the event for the failed table database read; the string stays empty when
        // there was none.
        for (const SmEvent& event : world.sink.Events())
            if (event.m_text.find("Reading table database for storage") != std::string::npos)
                failed = event.m_text;
        if (c.failure.empty())
        {
            EXPECT_EQ("", failed);
            continue;
        }
        EXPECT_NE(std::string::npos, failed.find("failed.")) << failed;
        EXPECT_NE(std::string::npos, failed.find(c.failure)) << failed;
        uint32_t rows = 0;
        // The callback returns true for each row so that the reading would go on; the count is
        // what matters.
        world.database->GetTables("pending", [&](const ITableDatabase::TableData&) { return ++rows > 0; });
        EXPECT_EQ(0u, rows) << "the table database was rebuilt empty";
    }
}

// Unlike a row that does not parse, an action outside the known values ends the load with an
// exception: no fallback to the folders and no rebuild, which would lose the rows.
TEST_F(StorageBankLoaderTest, AnUnknownActionStopsTheLoadWithoutARebuild)
{
    SmLoadWorld world(Root(), "action7", true);
    try
    {
        world.Load();
        FAIL() << "loaded";
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_STREQ("StorageBankLoader::ReadTableDatabase got unknown recovery action value.", error.what());
    }
    // No event may speak of a failed read, since that is how an unreadable table database is
    // reported.
    for (const SmEvent& event : world.sink.Events())
        EXPECT_EQ(std::string::npos, event.m_text.find("failed")) << event.m_text;
    // Read with the sqlite3 command line tool, independent of the code under test. Both rows are
    // still there, the one with action 7 included; a rebuild would have emptied the table.
    EXPECT_EQ("cam1 0\ncam2 7\n",
              NmTestSupport::CommandOutput("sqlite3 -separator ' ' " + Root() +
                                           "/tables/action7.sqlite3 'SELECT Name, State FROM Tables ORDER BY Name'"));
}

TEST_F(StorageBankLoaderTest, StorageVersionFiveIsRefusedBeforeTheBankOpens)
{
    SmLoadWorld world(Root(), "version5", false);
    try
    {
        world.Load();
        FAIL() << "loaded";
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_STREQ("Storage version 5 is newer. The supported version is 4", error.what());
    }
    // The version check comes before the loader's sink exists and before the pass phrase warning,
    // so nothing has been posted.
    EXPECT_TRUE(world.sink.Events().empty());
    // Still closed: an open bank would refuse to open again.
    SmStorageBankConfiguration configuration;
    EXPECT_NO_THROW(world.bank->OpenExisting(Master, configuration, 0));
}

TEST_F(StorageBankLoaderTest, AStopEndsTheSearchWithStatusFour)
{
    // The stop comes with the first progress report of the folders, or before the first row.
    class CmStoppingSink : public NmBankCacheTest::CmRecordingSink
    {
    public:
        explicit CmStoppingSink(SmRepairInfo& repairInfo)
            : m_repairInfo(repairInfo)
        {
        }
        // Records the event first and then cancels, so the loader meets the stop at its next
        // check. The flag sits in the world's repair information, the same object that is passed
        // to `Load`.
        void PostEvent(const SmEvent& event) override
        {
            CmRecordingSink::PostEvent(event);
            // The second text already matches the message that announces the read of the table
            // database, which is posted ahead of the first row.
            if (event.m_text.find("Table folder enumeration") != std::string::npos ||
                event.m_text.find("table database for") != std::string::npos)
                m_repairInfo.m_cancelled = true;
        }

    private:
        SmRepairInfo& m_repairInfo;
    };
    for (const auto& [bank, database] : {std::pair<std::string, bool>{"folders25", false}, {"pending", true}})
    {
        SCOPED_TRACE(bank);
        SmLoadWorld world(Root(), bank, database);
        CmStoppingSink sink(world.repairInfo);
        storageloadinfo_t result;
        // Calls the loader directly because the events have to go to the stopping sink and not to
        // the world's own.
        StorageBankLoader().Load(result, *world.bank, *world.rootStorage, Master, *world.database, world.repairInfo,
                                 sink);
        EXPECT_EQ(4u, result.status);
        EXPECT_TRUE(result.entries.empty());
        // Nothing is counted for a stopped load, even for "folders25", where the listing of the
        // files was complete before the stop.
        EXPECT_EQ(0u, world.bank->GetUsedSpace());
    }
}

// Goes through the setting's life on one bank: created under the phrase, loaded under it, refused
// with another password, and refused once the setting is gone. The blocks end each world before
// the next one opens the same folder.
TEST_F(StorageBankLoaderTest, AnEmptyMasterPasswordIsTheSettingsPassPhrase)
{
    const std::string phrase = "default-pass14";
    NmTestSupport::CmScopedEnvironmentVariable setting{"QM_DATABASE_DEFAULT_MASTER_PASSWORD", phrase};
    const std::string path = Root() + "/phrase";
    {
        SmLoadWorld world(Root(), "phrase", false);
        world.bank->OpenNew("");
        world.bank->RegisterTablePassword("table-secret");
    }
    {
        SmLoadWorld world(Root(), "phrase", false);
        // The new bank has neither a cache file nor a table database, so its folders answer and
        // the status is 0.
        EXPECT_EQ(0u, world.Load("").status);
        EXPECT_EQ(std::vector<std::string>{"Bank '" + path + "' was opened with the default pass phrase"},
                  world.sink.Lines());
        // The warning may name the bank but the phrase itself must not turn up in any event.
        for (const SmEvent& event : world.sink.Events())
            EXPECT_EQ(std::string::npos, event.m_text.find(phrase)) << event.m_text;
    }
    {
        SmLoadWorld world(Root(), "phrase", false);
        EXPECT_THROW(world.Load("other-master-1"), CryptographicError);
    }
    // Unsets the variable; an empty password then has no phrase to stand for, and the load throws.
    setting.Set(std::nullopt);
    SmLoadWorld world(Root(), "phrase", false);
    EXPECT_THROW(world.Load(""), CryptographicError);
}
} // namespace
} // namespace NmDatabase
