/*
 * Checks the table manager through its public operations, with recording tables in place of real
 * ones. The tests register such tables, call the manager and compare what it returns with the
 * opens and closes the tables counted. One test runs the manager from several threads, and the
 * last one pins the order of the interface's virtual functions. Each test builds its own manager,
 * so none depends on another having run.
 */
#include "Database/Tables/TableManager.h"

#include "Database/Banks/TableBank.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Tables/TableManagerTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/SlotOrder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using NmTableManagerTest::SmManagedTable;

// Builds a live table in /banks/a unless told otherwise. Its bank is null and its opens and closes
// start at zero.
std::shared_ptr<SmManagedTable> Table(const std::string& name, const std::string& parent = "/banks/a", bool live = true)
{
    return std::make_shared<SmManagedTable>(name, parent, live);
}

// Covers one name from registration to removal, and in between the suffixes given to names that
// are taken.
TEST(TableManagerTest, NamesAreFoundIgnoringCaseAndMadeUnique)
{
    CmTableManager manager;
    const auto cam1 = Table("Cam1");
    EXPECT_EQ(cam1, manager.AddTable("Cam1", cam1));
    // The first registration holds; a second spelling adds nothing.
    EXPECT_EQ(cam1, manager.AddTable("CAM1", Table("CAM1")));
    for (const char* spelling : {"Cam1", "CAM1", "cam1"})
    {
        EXPECT_TRUE(manager.IsTableRegistered(spelling)) << spelling;
        EXPECT_EQ(cam1, manager.FindTable(spelling)) << spelling;
    }
    EXPECT_EQ(nullptr, manager.FindTable("Cam2"));

    // One starting state of a manager and the name it must give when asked for "Cam1".
    struct Case
    {
        std::vector<std::string> registered;
        std::vector<std::string> pending;
        std::string expected;
    };
    // The suffix counts up from _1 until a name is neither registered nor pending. In the last
    // case "cam1" takes the plain name and the pending "CAM1_1" takes the first suffix, so _2 is
    // the first free one. The result keeps the spelling asked for, not the registered one.
    const std::vector<Case> cases = {
        {{}, {}, "Cam1"},
        {{"Cam1", "Cam1_1"}, {}, "Cam1_2"},
        {{}, {"Cam1"}, "Cam1_1"},
        {{"cam1"}, {"CAM1_1"}, "Cam1_2"},
    };
    for (const Case& c : cases)
    {
        // A fresh manager for each case, or names from the case before would push the suffix
        // further.
        CmTableManager unique;
        for (const std::string& name : c.registered)
            unique.AddTable(name, Table(name));
        for (const std::string& name : c.pending)
            unique.RegisterPendingDelete(name, "/banks/a/" + name, "bank");
        EXPECT_EQ(c.expected, unique.MakeUniqueTableName("Cam1"));
    }

    // Removal hands back the table that was registered, whatever the spelling; a second removal
    // finds nothing and gives null.
    EXPECT_EQ(cam1, manager.RemoveTable("cAM1"));
    EXPECT_EQ(nullptr, manager.RemoveTable("Cam1"));
    EXPECT_FALSE(manager.IsTableRegistered("Cam1"));
}

// The archive name is built from the clock and the time zone, so both are fixed before the manager
// is asked.
TEST(TableManagerTest, LocalArchiveNamesCarryTheLocalTime)
{
    const NmTestSupport::CmScopedTimeZone zone("Europe/Berlin");
    NmPlatform::CmSimulatedClock clock;
    // 2024-03-05 07:08:09 in Berlin (python's zoneinfo).
    clock.SetRealTimeNanoseconds(int64_t{1'709'618'889} * 1'000'000'000 + 400'000'000);
    CmTableManager manager;
    // The time is 06:08:09 in UTC and Berlin is one hour ahead in March, hence 07-08-09. The extra
    // 400 milliseconds leave no trace in the name.
    EXPECT_EQ("Cam1_LOCAL_2024-03-05_07-08-09", manager.MakeUniqueLocalArchiveName("Cam1"));
    manager.AddTable("Cam1_LOCAL_2024-03-05_07-08-09", Table("Cam1_LOCAL_2024-03-05_07-08-09"));
    // The clock has not been moved, so the same name comes up again and, now registered, gets a
    // suffix.
    EXPECT_EQ("Cam1_LOCAL_2024-03-05_07-08-09_1", manager.MakeUniqueLocalArchiveName("Cam1"));
    // Pending deletions do not count for archives.
    manager.RegisterPendingDelete("Cam1_LOCAL_2024-03-05_07-08-09_1", "/banks/a/x", "bank");
    EXPECT_EQ("Cam1_LOCAL_2024-03-05_07-08-09_1", manager.MakeUniqueLocalArchiveName("Cam1"));
}

// Uses a live table and an archive in one directory and a third table elsewhere, to tell the
// effect of the archive flag from that of the directory.
TEST(TableManagerTest, ArchivesCountOnlyWhenIncluded)
{
    CmTableManager manager;
    const auto live = Table("Live", "/banks/a");
    // The directory differs from that of the live table in case only, so the queries below also
    // show that directories are compared ignoring case.
    const auto archive = Table("Archive", "/BANKS/A", false);
    manager.AddTable("Live", live);
    manager.AddTable("Archive", archive);
    manager.AddTable("Other", Table("Other", "/banks/b"));

    // A registered archive is reported as not open unless archives are included, while a missing
    // table is not open either way.
    EXPECT_FALSE(manager.IsTableOpen("Archive", false));
    EXPECT_TRUE(manager.IsTableOpen("Archive", true));
    EXPECT_TRUE(manager.IsTableOpen("live", false));
    EXPECT_FALSE(manager.IsTableOpen("Missing", true));
    EXPECT_EQ(live, manager.FindLiveTable("LIVE"));
    EXPECT_EQ(nullptr, manager.FindLiveTable("Missing"));
    // An archive under the requested name is an error and not a null result. The catch is written
    // out because the message is checked too.
    try
    {
        manager.FindLiveTable("Archive");
        ADD_FAILURE() << "an archive was handed out as live table";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ("A live table was requested, but we found an archive.", error.what());
    }

    EXPECT_TRUE(manager.IsDirectoryInUse("/Banks/A"));
    EXPECT_FALSE(manager.IsDirectoryInUse("/banks/c"));
    EXPECT_EQ((std::list<std::string>{"Live"}), manager.GetTableNames("/banks/A", false));
    EXPECT_EQ((std::list<std::string>{"Archive", "Live"}), manager.GetTableNames("/banks/a", true));
    EXPECT_EQ((std::list<std::string>{"Archive", "Live", "Other"}), manager.GetTableNames("", true));
    EXPECT_EQ(ImTableManager::tables_t{live}, manager.GetTablesInDirectory("/banks/a", false));
}

// Two tables share a bank and a third has none, so the third must survive the removal.
TEST(TableManagerTest, TablesOfABankAreRemovedTogether)
{
    CmTableManager manager;
    NmThread::CmCriticalSection lock;
    const auto bank = std::make_shared<CmTableBank>(NmFile::CmDirectory("/banks/a/First"), lock, nullptr, nullptr);
    const auto first = Table("First");
    const auto second = Table("Second");
    // The helper leaves the bank null, so it is set by hand before the tables are registered.
    first->bank = bank;
    second->bank = bank;
    manager.AddTable("First", first);
    manager.AddTable("Second", second);
    manager.AddTable("Third", Table("Third"));
    // The removed tables are returned, so the caller can still work with them after they have left
    // the registry.
    EXPECT_EQ((ImTableManager::tables_t{first, second}), manager.RemoveTablesOfBank(bank));
    EXPECT_EQ((std::list<std::string>{"Third"}), manager.GetTableNames("", true));
    manager.RemoveAllTables();
    EXPECT_TRUE(manager.GetTableNames("", true).empty());
}

// A handle opens its table when it is made and closes it when the last owner goes, however often
// it was moved.
TEST(TableManagerTest, HandlesOpenOnceAndCloseOnce)
{
    CmTableManager manager;
    const auto table = Table("Cam1");
    manager.AddTable("Cam1", table);
    {
        CmTableWrapperSharedPtr handle = manager.OpenTableWrapper("CAM1");
        EXPECT_EQ(1, table->opens);
        // Move construction and move assignment both pass on the duty to close. If a moved-from
        // handle kept it, the table would be closed more than once by the end of the block.
        CmTableWrapperSharedPtr moved = std::move(handle);
        CmTableWrapperSharedPtr assigned;
        assigned = std::move(moved);
        EXPECT_EQ(table, assigned.Get());
        EXPECT_EQ(0, table->closes);
    }
    EXPECT_EQ(1, table->opens);
    EXPECT_EQ(1, table->closes);
    // OpenTable returns the table itself with no handle around it, so it opens again and nothing
    // here closes it.
    EXPECT_EQ(table, manager.OpenTable("cam1"));
    EXPECT_EQ(2, table->opens);
}

// Covers three ways an open can fail: the table is missing, the table refuses with a general
// error, or it refuses with a table error.
TEST(TableManagerTest, OpenFailuresBecomeTableErrors)
{
    CmTableManager manager;
    try
    {
        manager.OpenTable("Missing");
        ADD_FAILURE() << "a missing table opened";
    }
    catch (const CmTableError& error)
    {
        // The error from the lookup comes through OpenTable unchanged; its location still names
        // FindExistingTable, and it is not wrapped in code 6.
        EXPECT_EQ(4u, error.GetErrorCode());
        EXPECT_EQ("Table 'Missing' does not exist!", error.GetMessage());
        EXPECT_NE(std::string::npos, error.GetLocation().find("NmDatabase::CmTableManager::FindExistingTable"));
    }

    const auto table = Table("Cam1");
    manager.AddTable("Cam1", table);
    // A general error is wrapped in a table error with code 6, and the refusal stays readable as
    // the inner error.
    table->failEnsure = [] { throw NmError::CmError(QM_LOCATION, "Unable to continue.'Cam1' is being archived"); };
    try
    {
        manager.OpenTable("Cam1");
        ADD_FAILURE() << "the table opened";
    }
    catch (const CmTableError& error)
    {
        EXPECT_EQ(6u, error.GetErrorCode());
        EXPECT_EQ("Error opening 'Cam1'!", error.GetMessage());
        EXPECT_NE(std::string::npos, error.GetLocation().find("NmDatabase::CmTableManager::OpenTable"));
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_EQ("Unable to continue.'Cam1' is being archived", error.GetInnerError()->GetMessage());
    }
    // This refusal is already a table error, so it keeps its own code 5 instead of becoming a 6.
    table->failEnsure = [] { throw CmTableError(QM_LOCATION, "Table 'Cam1' is currently being dumped!", 5); };
    try
    {
        manager.OpenTableWrapper("Cam1");
        ADD_FAILURE() << "the table opened";
    }
    catch (const CmTableError& error)
    {
        EXPECT_EQ(5u, error.GetErrorCode());
    }
    // The table is asked whether it may be opened before Open is called, so a refused table was
    // never opened and must not be closed either.
    EXPECT_EQ(0, table->opens);
    EXPECT_EQ(0, table->closes);
}

// Pending deletions can be read by table name or grouped by parent directory. The table name is
// the last part of the path, with either kind of slash.
TEST(TableManagerTest, PendingDeletesAreKeptByNameAndDirectory)
{
    CmTableManager manager;
    manager.RegisterPendingDeletes("Bank", {"/banks/a/Cam1", "D:\\banks\\b\\Cam2", "Cam3", "/banks/a/Cam4"});
    const IPendingDelete::pending_map_t pending = manager.GetPendingDeletes();
    ASSERT_EQ(4u, pending.size());
    EXPECT_EQ("/banks/a/Cam1", pending.at("CAM1").first);
    EXPECT_EQ("D:\\banks\\b\\Cam2", pending.at("cam2").first);
    EXPECT_EQ("Cam3", pending.at("Cam3").first);
    EXPECT_EQ("Bank", pending.at("Cam3").second.str());
    const IPendingDelete::by_directory_t byDirectory = manager.GetPendingDeletesByDirectory();
    // The key is the parent directory, found ignoring case, and the set holds full paths: Cam1 and
    // Cam4 share one entry.
    EXPECT_EQ((std::set<std::string>{"/banks/a/Cam1", "/banks/a/Cam4"}), byDirectory.at("/BANKS/A"));
    EXPECT_EQ((std::set<std::string>{"D:\\banks\\b\\Cam2"}), byDirectory.at("D:\\banks\\b"));
    EXPECT_EQ((std::set<std::string>{"Cam3"}), byDirectory.at(""));

    // The name alone decides, so a different directory and bank do not help while "Cam1" is
    // pending. Once it is unregistered the same call succeeds.
    EXPECT_THROW(manager.RegisterPendingDelete("cam1", "/banks/c/cam1", "Other"), std::logic_error);
    manager.UnregisterPendingDelete("CAM1");
    manager.RegisterPendingDelete("cam1", "/banks/c/cam1", "Other");
    EXPECT_EQ("/banks/c/cam1", manager.GetPendingDeletes().at("Cam1").first);
}

// Threads that register, open, query and remove tables at once: every table opened through a
// handle is closed once, and the registry ends with the tables not removed.
TEST(TableManagerThreads, RegisterOpenAndRemoveAtOnce)
{
    CmTableManager manager;
    constexpr int Threads = 4;
    constexpr int Rounds = 50;
    // One inner list for each thread, all made before the threads start. A thread appends only to
    // its own list, so the lists need no lock.
    std::vector<std::vector<std::shared_ptr<SmManagedTable>>> made(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < Rounds; ++i)
                {
                    const std::string name = "Cam" + std::to_string(t) + "_" + std::to_string(i);
                    // The thread and round numbers make the name unique already, so the manager
                    // has no reason to add a suffix.
                    auto table = Table(manager.MakeUniqueTableName(name));
                    EXPECT_EQ(table, manager.AddTable(table->name, table));
                    made[t].push_back(table);
                    {
                        // The inner block closes the handle before the table may be removed.
                        // Meanwhile the thread's own table is registered, so both queries hold
                        // whatever the other threads do.
                        CmTableWrapperSharedPtr handle = manager.OpenTableWrapper(table->name);
                        EXPECT_TRUE(manager.IsDirectoryInUse("/banks/a"));
                        EXPECT_FALSE(manager.GetTableNames("", false).empty());
                    }
                    // Odd rounds remove their table, 25 of 50 in each thread, which leaves 4 * 50
                    // / 2 = 100 tables at the end.
                    if (i % 2 == 1)
                    {
                        EXPECT_EQ(table, manager.RemoveTable(table->name));
                    }
                }
            });
    // The lists and counters are read without a lock below, so the threads must have ended first.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(size_t{Threads * Rounds / 2}, manager.GetTableNames("", true).size());
    for (const auto& tables : made)
        for (const auto& table : tables)
        {
            EXPECT_EQ(1, table->opens);
            EXPECT_EQ(1, table->closes);
        }
}

// Fails when an operation of the interface is inserted, dropped or moved, since the slots must
// follow one another exactly as listed. A new order changes the layout of the virtual table that
// callers were built against.
TEST(TableManagerSlots, OperationsKeepTheirOrder)
{
    using NmTestSupport::SlotOf;
    NmTestSupport::ExpectConsecutive("ImTableManager", {SlotOf(&ImTableManager::RegisterPendingDeletes),
                                                        SlotOf(&ImTableManager::GetPendingDeletesByDirectory),
                                                        SlotOf(&ImTableManager::GetPendingDeletes),
                                                        SlotOf(&ImTableManager::UnregisterPendingDelete),
                                                        SlotOf(&ImTableManager::IsTableRegistered),
                                                        SlotOf(&ImTableManager::IsTableOpen),
                                                        SlotOf(&ImTableManager::FindTable),
                                                        SlotOf(&ImTableManager::FindLiveTable),
                                                        SlotOf(&ImTableManager::FindExistingTable),
                                                        SlotOf(&ImTableManager::RemoveTable),
                                                        SlotOf(&ImTableManager::OpenTableWrapper),
                                                        SlotOf(&ImTableManager::OpenTable),
                                                        SlotOf(&ImTableManager::ReleaseTable),
                                                        SlotOf(&ImTableManager::MakeUniqueTableName),
                                                        SlotOf(&ImTableManager::MakeUniqueLocalArchiveName),
                                                        SlotOf(&ImTableManager::IsDirectoryInUse),
                                                        SlotOf(&ImTableManager::GetTableNames),
                                                        SlotOf(&ImTableManager::GetTablesInDirectory),
                                                        SlotOf(&ImTableManager::RegisterPendingDelete),
                                                        SlotOf(&ImTableManager::RemoveAllTables),
                                                        SlotOf(&ImTableManager::RemoveTablesOfBank),
                                                        SlotOf(&ImTableManager::AddTable)});
    EXPECT_EQ(NmTestSupport::SlotOf(&ImTableLifeCycleManager::OpenTable) + 1,
              NmTestSupport::SlotOf(&ImTableLifeCycleManager::ReleaseTable));
}
} // namespace
} // namespace NmDatabase
