/*
 * Runs the recovery handler on real table folders and a real SQLite table database below a
 * temporary root. Prepare creates a table in one world, ends that world, then sets the row's
 * action and the state of the folder from outside. A second world over the same root stands for
 * the next load, and Recover turns the row into a record and hands it to the handler. The outcome
 * is mostly read back from the disk through sqlite3, Python and folder listings, so the tests see
 * what a further load would find.
 */
#include "Database/BankLoader/TableRecoveryActionHandler.h"

#include "Database/BankLoader/RecoveryTestSupport.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/HardStop.h"
#include "Database/Security/SecurityTestSupport.h"

#include "Database/Banks/TableBank.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace NmDatabase
{
namespace
{
using namespace NmTableCreationTest;
using namespace NmLoaderTest;

// SCOPED_TRACE prints these as numbers: 0 is Present, 1 Absent, 2 Repair.
enum class EmFolder
{
    Present,
    Absent,
    Repair, // present, with "repair.txt"
};

class TableRecoveryActionHandlerTest : public ::testing::Test
{
protected:
    std::string Root() const { return m_root.Path().string(); }
    std::string Bank() const { return Root() + "/bank"; }

    // A registered table `name` with two columns whose row is then set to `action` behind the
    // engine's back, its folder as `folder` says.
    void Prepare(const std::string& name, uint32_t action, EmFolder folder)
    {
        {
            // The inner block ends this world before the row and the folder are touched, so a
            // later world learns of the changes from the disk alone.
            SmCreationWorld world(Root(), true);
            ITableCreateDelete::table_t table;
            world.creator->CreateTableInBank(table, name, name, world.BankDirectory(), "", "", 0x3, "");
            world.wrapper->UpdateTableDatabase(*table, 0);
        }
        // An UPDATE that matches no row succeeds without changing anything, so the table's row has
        // to be stored before this point.
        Sql("UPDATE Tables SET State = " + std::to_string(action) + " WHERE Name = '" + name + "'");
        if (folder == EmFolder::Absent)
            std::filesystem::remove_all(Bank() + "/" + name);
        if (folder == EmFolder::Repair)
            std::ofstream(Bank() + "/" + name + "/repair.txt") << name;
    }

    std::string Sql(const std::string& statement) const
    {
        // The statement stands between double quotes on the command line, so text values inside it
        // take single quotes.
        return NmTestSupport::CommandOutput("sqlite3 -separator ' ' " + Root() + "/tables/" + StorageId +
                                            ".sqlite3 \"" + statement + "\"");
    }

    // The record a load hands over for the row, run through the handler.
    bool Recover(SmCreationWorld& world, const std::string& name, SmTableOpenInfo& record)
    {
        // Three fields are filled in here. The table bank stays as the caller's record has it,
        // which lets a test see whether the handler brought one.
        std::istringstream row(Sql("SELECT State FROM Tables WHERE Name = '" + name + "'"));
        row >> record.m_recoveryAction;
        record.m_name = name;
        // sys.stdout.write adds no line end, so the record gets the Data column's text exactly as
        // stored.
        record.m_tableData = NmSecurityTest::Python("import sys\nsys.stdout.write(sqlite3.connect(sys.argv[1]).execute("
                                                    "\"SELECT Data FROM Tables WHERE Name = '" +
                                                        name + "'\").fetchone()[0])\n",
                                                    world.DatabaseFile());
        // The handler lives for this one call and keeps references only; what it reports stays in
        // the fixture's m_loader and m_folders.
        TableRecoveryActionHandler handler(*world.storageBank, *world.database, *world.factory, world.sink, m_loader);
        return handler.HandleRecoveryActions(record, m_folders);
    }

    // "2024-03-05_07-08-09" of the simulated clock, as python tells local time.
    std::string LocalStamp() const
    {
        // The floor division drops the fraction of a second, and fromtimestamp uses the machine's
        // time zone, so the expected name fits wherever the test runs.
        return NmTestSupport::CommandOutput(
            NmTestSupport::PythonCommand() +
            " -c 'import datetime,sys; print(datetime.datetime.fromtimestamp(int(sys.argv[1]) // 10**9)"
            ".strftime(\"%Y-%m-%d_%H-%M-%S\"), end=\"\")' " +
            std::to_string(NmPlatform::CmClock::RealTimeNanoseconds()));
    }

    // Members are built in this order and destroyed in reverse, so the simulated clock is in place
    // for the whole life of the others.
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    CmHardStopFaultScope m_hardStops;
    NmTestSupport::CmTempDirectory m_root;
    CmLoaderActions m_loader;
    std::list<std::string> m_folders;
};

// Each case starts from an empty root and checks the answer, the rows, the folders and the paths
// handed over. For action 4 with "repair.txt", the old folder ends up as "cam1_REPAIR_" plus the
// time with a row of action 3, while "cam1" is rebuilt with action 0 and loaded, hence the rows
// "cam1 0" and "R 3".
TEST_F(TableRecoveryActionHandlerTest, EachActionSettlesFolderAndRow)
{
    struct Case
    {
        uint32_t action;
        EmFolder folder;
        bool loaded;
        std::string rows;    // after, "" for none
        std::string listing; // of the bank's table folders; "R" is the "_REPAIR_" folder
        bool aside;          // a folder path handed to the loader
    };
    // A missing folder costs the table its row under actions 1, 2, 3 and 6, whereas 4 and 5 build
    // the table again from the row's data.
    const Case cases[] = {
        {0, EmFolder::Present, true, "cam1 0", "cam1", false},
        {1, EmFolder::Present, false, "", "", false},
        {1, EmFolder::Absent, false, "", "", false},
        {2, EmFolder::Present, true, "cam1 2", "cam1", false},
        {2, EmFolder::Absent, false, "", "", false},
        {3, EmFolder::Present, false, "cam1 3", "cam1", true},
        {3, EmFolder::Absent, false, "", "", false},
        {4, EmFolder::Present, true, "cam1 0", "cam1", false},
        {4, EmFolder::Absent, true, "cam1 0", "cam1", false},
        {4, EmFolder::Repair, true, "cam1 0\nR 3", "cam1 R", true},
        // Reopened as for action 2, whose row stays until the table is written again.
        {5, EmFolder::Present, true, "cam1 5", "cam1", false},
        {5, EmFolder::Absent, true, "cam1 0", "cam1", false},
        {6, EmFolder::Present, true, "cam1 0", "cam1", false},
        {6, EmFolder::Absent, false, "", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("action " + std::to_string(c.action) + " folder " + std::to_string(static_cast<int>(c.folder)));
        // The table database lies below the root as well, so the whole root is emptied, not just
        // the bank. The folder list needs its own clearing because the handler appends to it.
        std::filesystem::remove_all(Root());
        std::filesystem::create_directories(Root());
        m_folders.clear();
        Prepare("cam1", c.action, c.folder);
        SmCreationWorld world(Root(), false);
        SmTableOpenInfo record;
        EXPECT_EQ(c.loaded, Recover(world, "cam1", record));
        // Action 0 keeps the table bank the load made; the others bring their own.
        EXPECT_EQ(c.loaded && c.action != 0, record.m_tableBank != nullptr);
        // Computed after the recovery, this equals the name the handler chose only while the
        // simulated clock still stands in the same second.
        const std::string repair = "cam1_REPAIR_" + LocalStamp();
        std::string rows = Rows(world.DatabaseFile());
        // The name holds just letters, digits, underscores and hyphens, none of them special
        // outside brackets, so it can serve as a pattern unescaped.
        rows = std::regex_replace(rows, std::regex(repair), "R");
        // Rows ends each row with a line end, so the expected text gets one too, except when no
        // row is left.
        EXPECT_EQ(c.rows.empty() ? "" : c.rows + "\n", rows);
        std::string listing = Listing(Bank());
        listing = std::regex_replace(listing, std::regex(repair), "R");
        // File names go together with one space behind them; the next replacement removes a space
        // left at the end, so only folder names are compared.
        listing = std::regex_replace(listing, std::regex("cache.xml ?|config.xml ?|synckey ?"), "");
        EXPECT_EQ(c.listing, std::regex_replace(listing, std::regex(" $"), ""));
        EXPECT_EQ(c.aside ? 1u : 0u, m_folders.size());
        if (c.aside)
        {
            // With "repair.txt" the path carries the folder's new name; under action 3 the folder
            // has not moved and keeps its own.
            EXPECT_EQ(Bank() + "/" + (c.folder == EmFolder::Repair ? repair : "cam1"), m_folders.front());
        }
        // The exact comparison leaves out the rows that keep action 2 or 5, and also the
        // "repair.txt" case with its two rows.
        if (c.loaded && c.rows == "cam1 0")
        {
            // A rebuilt or rewritten table opens with its two columns.
            EXPECT_EQ(2u, world.Reopen("cam1")->GetColumnNames().size());
        }
        EXPECT_TRUE(m_loader.unrepairable.empty());
    }
}

// Action 5 on a name ending in "_TEMP" moves folder and row to "cam1_LOCAL_" plus the time, and
// the row is left with action 2. The other table test covers the same action on a plain name,
// which keeps its name.
TEST_F(TableRecoveryActionHandlerTest, ATempTableBecomesALocalArchiveOfItsFinalTable)
{
    for (const std::string name : {"cam1_TEMP", "cam1_temp"})
    {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(Root());
        std::filesystem::create_directories(Root());
        Prepare(name, 5, EmFolder::Present);
        SmCreationWorld world(Root(), false);
        SmTableOpenInfo record;
        EXPECT_TRUE(Recover(world, name, record));
        const std::string local = "cam1_LOCAL_" + LocalStamp();
        // The record is renamed in place, because the caller goes on to load the table from it.
        EXPECT_EQ(local, record.m_name);
        EXPECT_EQ(local + " 2\n", Rows(world.DatabaseFile()));
        EXPECT_EQ(local, std::regex_replace(Listing(Bank()), std::regex(" ?(cache.xml|config.xml|synckey)"), ""));
        // The source is checked twice: here in the file, for later loads, and below in the table
        // bank already open.
        EXPECT_EQ("cam1", NmTestSupport::CommandOutput(
                              NmTestSupport::PythonCommand() +
                              " -c 'import sys, xml.etree.ElementTree as t; "
                              "print(t.parse(sys.argv[1]).getroot().findtext(\"archive_source\"), end=\"\")' " +
                              Bank() + "/" + local + "/config.xml"));
        EXPECT_EQ("cam1", record.m_tableBank->GetArchiveSource());
    }
    // Without its folder only the row goes.
    std::filesystem::remove_all(Root());
    std::filesystem::create_directories(Root());
    Prepare("cam1_TEMP", 5, EmFolder::Absent);
    SmCreationWorld world(Root(), false);
    SmTableOpenInfo record;
    EXPECT_FALSE(Recover(world, "cam1_TEMP", record));
    EXPECT_EQ("", Rows(world.DatabaseFile()));
}

// findall counts the direct "column" children that have the element, so "2 2" means two begin
// times and two end times for the two columns.
TEST_F(TableRecoveryActionHandlerTest, ConfigureWritesColumnsWithoutTimesAsTimed)
{
    Prepare("cam1", 6, EmFolder::Present);
    SmCreationWorld world(Root(), false);
    SmTableOpenInfo record;
    EXPECT_TRUE(Recover(world, "cam1", record));
    // Both columns were stored without times: each is written with its begin and end.
    EXPECT_EQ("2 2",
              NmTestSupport::CommandOutput(
                  NmTestSupport::PythonCommand() +
                  " -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); "
                  "print(len(r.findall(\"column/begin_time\")), len(r.findall(\"column/end_time\")), end=\"\")' " +
                  Bank() + "/cam1/config.xml"));
}

// Shows two different ways to fail: an unknown action throws, while an unreadable configuration is
// answered with false and reported to the loader.
TEST_F(TableRecoveryActionHandlerTest, BrokenInvariantsAndUnreadableFolders)
{
    Prepare("cam1", 2, EmFolder::Present);
    SmCreationWorld world(Root(), false);
    TableRecoveryActionHandler handler(*world.storageBank, *world.database, *world.factory, world.sink, m_loader);
    SmTableOpenInfo record;
    record.m_name = "cam1";
    // The action is set on the record alone, past the row, which still says 2; that is why Recover
    // is not used here.
    record.m_recoveryAction = 7;
    try
    {
        handler.HandleRecoveryActions(record, m_folders);
        // Reached only if nothing was thrown; FAIL also returns from the test.
        FAIL() << "handled";
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_STREQ("CmDatabase::HandleRecoveryActions - unknown recovery action.", error.what());
    }
    // A configuration that cannot be read goes to the unrepairable tables.
    std::ofstream(Bank() + "/cam1/config.xml", std::ios::trunc) << "<bank";
    // The same handler and record serve again after the exception, now with an action that has to
    // read the truncated "<bank".
    record.m_recoveryAction = 2;
    EXPECT_FALSE(handler.HandleRecoveryActions(record, m_folders));
    EXPECT_EQ(std::list<std::string>{"cam1: table configuration unreadable"}, m_loader.unrepairable);
}
} // namespace
} // namespace NmDatabase
