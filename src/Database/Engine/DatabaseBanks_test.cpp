#include "Database/Engine/DatabaseBanksTestSupport.h"

#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Records/ConfigurationInput.h"
#include "Database/Core/Sticker.h"
#include "Database/Tables/PostponedWork.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace NmDatabase::NmBanksTest
{
namespace
{
namespace fs = std::filesystem;

class DatabaseBanksTest : public ::testing::Test
{
protected:
    std::string Root() const { return m_root.Path().string(); }

    NmPlatform::CmFileFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_root;
    SmBanksWorld m_world{Root()};
};

std::vector<std::string> Names(const std::vector<NmCommon::cistring_t>& names)
{
    std::vector<std::string> texts;
    for (const NmCommon::cistring_t& name : names)
        texts.push_back(name.str());
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A bank comes into service with its events, leaves with its cache file written and comes back.
TEST_F(DatabaseBanksTest, BankIsAddedRemovedAndAddedAgain)
{
    m_world.Start();
    const std::string path = m_world.BankPath("one");

    const SmAddBankResult added = m_world.Add("one", "one-id");

    EXPECT_EQ(3u, added.status);
    EXPECT_EQ(std::vector<std::string>({"2031 Bank '" + path + "' queued 0 tables for repair",
                                        "3005 Bank '" + path + "' is now available again!"}),
              m_world.Events({2031, 3005}));
    EXPECT_EQ(path, m_world.LastEvent(2031)->m_path);
    EXPECT_EQ("one-id", m_world.LastEvent(3005)->m_names[0]);
    EXPECT_EQ(1u, m_world.notifier.m_count);
    EXPECT_EQ(std::vector<std::string>({path}), m_world.database->Public_ListBanks());

    m_world.database->Public_ApplyBankDescription(path, "front door");
    EXPECT_EQ("front door", m_world.database->Public_GetBankConfiguration("one-id"));

    m_world.database->Public_RemoveBank("one-id", false);

    EXPECT_TRUE(m_world.database->Public_ListBanks().empty());
    EXPECT_TRUE(m_world.database->Public_ListBankStatus().empty());
    EXPECT_TRUE(fs::exists(path + "/config.xml"));
    EXPECT_EQ(0u, Text(path + "/cache.xml").find("<?xml"));
    EXPECT_EQ(3u, m_world.notifier.m_count);

    m_world.Add("one", "one-id");
    EXPECT_EQ(2u, m_world.Events({3005}).size());
    const std::vector<SmBankStatus> status = m_world.database->Public_ListBankStatus();
    ASSERT_EQ(1u, status.size());
    EXPECT_EQ(path, status[0].m_directoryPath);
    EXPECT_TRUE(status[0].m_available);
}

// The cache file a removal writes describes the tables as they were before they were taken out,
// columns included, so that the next start reading it finds them whole.
TEST_F(DatabaseBanksTest, CacheFileOfARemovedBankKeepsTheColumns)
{
    {
        NmBankLoaderTest::SmBankBuilder builder(m_world.BankPath("bank"));
        AddTable(builder, "cam", 3, 100);
    }
    m_world.Start();
    m_world.Add("bank");
    const uint64_t size = m_world.database->Public_OpenTable("cam")->GetSize();
    m_world.Stop();

    m_world.Start();
    EXPECT_EQ(1u, m_world.Add("bank").status);
    const std::shared_ptr<NmInterface::ImTable> cam = m_world.database->Public_OpenTable("cam");
    EXPECT_EQ(1u, cam->GetColumnInformation().size());
    EXPECT_EQ(size, cam->GetSize());
}

// The master password belongs to the bank at a directory.
TEST_F(DatabaseBanksTest, MasterPasswordOfTheBankAtADirectory)
{
    m_world.Start();
    m_world.Add("one", "one-id");
    const std::string path = m_world.BankPath("one");
    ASSERT_TRUE(m_world.database->Public_IsBankMasterPasswordValid(path, Master));

    m_world.database->Public_SetMasterPasswordOfBank(path, "bank-master-02");

    EXPECT_TRUE(m_world.database->Public_IsBankMasterPasswordValid(path, "bank-master-02"));
    EXPECT_FALSE(m_world.database->Public_IsBankMasterPasswordValid(path, Master));
}

// Every failed removal posts 5003 and leaves the bank in service; removing the contents waits
// for the stickers and spares a bank whose archives a sticker holds.
TEST_F(DatabaseBanksTest, RemovalsThatAreRefused)
{
    {
        NmBankLoaderTest::SmBankBuilder builder(m_world.BankPath("bank"));
        AddTable(builder, "cam", 3, 100);
    }
    m_world.Start();
    m_world.Add("bank");
    const std::string archive = m_world.database->Public_CreateLocalArchiveOfTable("cam");
    ASSERT_FALSE(archive.empty());

    struct SmCase
    {
        const char* what;
        const char* id;
        bool contents;
        std::function<void()> before;
        std::string message;
        std::string inner;
    };
    const std::vector<SmCase> cases = {
        {"contents before the stickers", BankId, true, [] {}, "Error removing bank from database!",
         std::string("Cannot remove contents of bank '") + BankId + "': stickers have not been set."},
        {"unknown bank with contents", "nope", true, [] {}, "Could not find bank 'nope'", "Could not find bank 'nope'"},
        {"unknown bank", "nope", false, [] {}, "Error removing bank from database!",
         "Could not remove bank. It has not been added!"},
        {"contents while a sticker holds an archive", BankId, true,
         [&]
         {
             m_world.database->Public_SetStickers({{"cam",
                                                    {SmSticker{"evidence", NmTimeStamp::CmTimeStamp::FromTicks(T0),
                                                               NmTimeStamp::CmTimeStamp::FromTicks(T0 + 1'000'000)}}}});
         },
         "Error removing bank from database!",
         std::string("Cannot remove contents of bank '") + BankId + "': a table still uses it."},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.before();
        const size_t failures = m_world.Events({5003}).size();

        const SmCaught caught = Catch([&] { m_world.database->Public_RemoveBank(c.id, c.contents); });

        EXPECT_TRUE(caught.thrown);
        EXPECT_EQ(c.message, caught.message);
        EXPECT_EQ(c.inner, caught.inner);
        ASSERT_EQ(failures + 1, m_world.Events({5003}).size());
        const SmEvent* event = m_world.LastEvent(5003);
        EXPECT_EQ(std::string("Removing bank '") + c.id + "' from database failed!\n\n" + caught.description,
                  event->m_text);
        EXPECT_EQ(c.id, event->m_names[0]);
        EXPECT_EQ(2u, event->m_severity);
        EXPECT_EQ(1u, m_world.database->Public_ListBanks().size());
        EXPECT_TRUE(fs::exists(m_world.BankPath("bank") + "/cam"));
    }
}

TEST_F(DatabaseBanksTest, ContentsGoOnceTheStickersAreSet)
{
    {
        NmBankLoaderTest::SmBankBuilder builder(m_world.BankPath("bank"));
        AddTable(builder, "cam", 3, 100);
    }
    m_world.Start();
    m_world.Add("bank");
    m_world.database->Public_SetStickers({});

    m_world.database->Public_RemoveBank(BankId, true);

    EXPECT_TRUE(m_world.database->Public_ListBanks().empty());
    EXPECT_FALSE(fs::exists(m_world.BankPath("bank")));
    EXPECT_FALSE(m_world.database->Public_TableExists("cam", true));
}

// A bank whose folder vanished leaves service as unavailable and comes back when added again; an
// unavailable bank is forgotten when removed without its contents.
TEST_F(DatabaseBanksTest, VanishedBankIsTakenOutOfServiceAndComesBack)
{
    m_world.Start();
    const std::string path = m_world.BankPath("one");
    m_world.Add("one", "one-id");
    fs::rename(path, path + ".away");

    m_world.database->Public_CheckBanks();

    EXPECT_EQ(std::vector<std::string>({"3004 Bank '" + path + "' is unavailable!"}), m_world.Events({3004}));
    EXPECT_EQ(path, m_world.LastEvent(3004)->m_path);
    EXPECT_EQ("one-id", m_world.LastEvent(3004)->m_names[0]);
    EXPECT_TRUE(m_world.database->Public_ListBanks().empty());
    std::vector<SmBankStatus> status = m_world.database->Public_ListBankStatus();
    ASSERT_EQ(1u, status.size());
    EXPECT_FALSE(status[0].m_available);
    // Once out of service, checking again reports nothing more.
    m_world.database->Public_CheckBanks();
    EXPECT_EQ(1u, m_world.Events({3004}).size());

    fs::rename(path + ".away", path);
    m_world.Add("one", "one-id");

    EXPECT_EQ(2u, m_world.Events({3005}).size());
    status = m_world.database->Public_ListBankStatus();
    ASSERT_EQ(1u, status.size());
    EXPECT_TRUE(status[0].m_available);

    fs::rename(path, path + ".away");
    m_world.database->Public_CheckBanks();
    m_world.database->Public_RemoveBank("one-id", false);
    EXPECT_TRUE(m_world.database->Public_ListBankStatus().empty());
}

// The bank's bytes, the free space its size limit leaves, and the file system's figures, which
// are zeros when the file system cannot be asked.
TEST_F(DatabaseBanksTest, DiskUsageOfBankAndFileSystem)
{
    {
        NmBankLoaderTest::SmBankBuilder builder(m_world.BankPath("bank"));
        AddTable(builder, "cam", 24, 65'536);
    }
    m_world.Start();
    m_world.Add("bank");
    const std::string path = m_world.BankPath("bank");
    constexpr uint64_t Free = 3 * 1'048'576;
    NmPlatform::CmFileFaults::SetFreeSpace(path, Free);

    SmBankDiskUsage usage = m_world.database->Public_GetBankDiskUsage(BankId);
    EXPECT_LT(24u * 65'536u, usage.m_usedBytes);
    EXPECT_EQ(Free, usage.m_availableBytes);
    EXPECT_EQ(0u, usage.m_tableBytes);

    SmStorageConfiguration limited;
    limited.m_bankId = path;
    limited.m_maximumSizeMegabytes = 1;
    m_world.database->Public_ApplyStorageConfiguration({limited});
    usage = m_world.database->Public_GetBankDiskUsage(BankId);
    EXPECT_EQ(0u, usage.m_availableBytes);

    const auto bankEntry = [&]
    {
        const std::vector<SmFilesystemDiskUsage> all = m_world.database->Public_ListFilesystemDiskUsage();
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const SmFilesystemDiskUsage& entry)
                                        { return entry.m_bankUsedBytes == usage.m_usedBytes; });
        EXPECT_NE(all.end(), found);
        return found != all.end() ? *found : SmFilesystemDiskUsage();
    };
    SmFilesystemDiskUsage system = bankEntry();
    const uint64_t total = std::stoull(
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                     " -c 'import os,sys; s=os.statvfs(sys.argv[1]); print(s.f_blocks*s.f_frsize)' " +
                                     NmTestSupport::ShellQuoted(path)));
    EXPECT_EQ("/", system.m_root.GetPath());
    EXPECT_EQ(Free, system.m_availableBytes);
    EXPECT_EQ(total, system.m_totalBytes);
    EXPECT_EQ(total - Free, system.m_usedBytes);

    // The bank's own free space is asked first; the query after it fails.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::QueryFileSystem, path, EIO, 1, 1);
    system = bankEntry();
    EXPECT_EQ(0u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::QueryFileSystem, path));
    EXPECT_EQ(usage.m_usedBytes, system.m_bankUsedBytes);
    EXPECT_EQ(0u, system.m_availableBytes);
    EXPECT_EQ(0u, system.m_totalBytes);
    EXPECT_EQ(0u, system.m_usedBytes);
}

// The live table moves with its master table; the bank is reconfigured so that it keeps nothing.
TEST_F(DatabaseBanksTest, MoveAllTablesToOtherBank)
{
    {
        NmBankLoaderTest::SmBankBuilder builder(m_world.BankPath("one"));
        AddTable(builder, "cam", 3, 100);
    }
    m_world.Start();
    m_world.Add("one");
    m_world.Add("two", "two-id");
    const NmFile::CmDirectory one(m_world.BankPath("one"));
    const NmFile::CmDirectory two(m_world.BankPath("two"));

    m_world.database->Public_MoveAllTablesToOtherBank(one, two);

    // The live table records on in the target; what it held stays behind as an archive, queued to
    // follow it.
    EXPECT_EQ(std::vector<std::string>({"cam"}), Names(m_world.database->Public_ListTableNames(two, true)));
    const std::vector<std::string> left = Names(m_world.database->Public_ListTableNames(one, true));
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(0u, left[0].find("cam_LOCAL_"));
    const std::vector<NmArchivingTest::SmQueuedTask> queued = m_world.tasks.Tasks();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ("move", queued[0].m_queue);
    EXPECT_EQ(left[0], queued[0].m_archive.m_tableName);
    EXPECT_EQ("cam", queued[0].m_archive.m_baseName);
    EXPECT_EQ(one.GetPath(), queued[0].m_archive.m_sourceBank.GetPath());
    EXPECT_EQ(two.GetPath(), queued[0].m_archive.m_destinationBank.GetPath());

    const SmCaught caught =
        Catch([&] { m_world.database->Public_MoveAllTablesToOtherBank(two, NmFile::CmDirectory(Root() + "/none")); });
    EXPECT_EQ("Error moving all tables of bank '" + two.GetPath() + "' to bank '" + Root() + "/none'!", caught.message);
    EXPECT_EQ(32u, caught.type);
}

// A table the loader set aside, as its repair at load failed, is repaired by the repair thread
// into an archive of its table.
TEST_F(DatabaseBanksTest, DamagedTableIsQueuedAndRepaired)
{
    {
        NmBankLoaderTest::SmBankBuilder builder(m_world.BankPath("bank"));
        AddTable(builder, "damaged", 3, 100);
    }
    NmBankLoaderTest::LeaveColumnOpenUnrepairable(m_world.BankPath("bank"), "damaged");
    m_world.Start();
    const std::string path = m_world.BankPath("bank");

    const SmAddBankResult added = m_world.Add("bank");

    ASSERT_EQ(1u, added.tablesToRepair.size());
    EXPECT_EQ(std::vector<std::string>({"2031 Bank '" + path + "' queued 1 tables for repair"}),
              m_world.Events({2031}));
    // The batch's end stops the repair thread, which has nothing more to do.
    m_world.sink.m_onEvent = [&](const SmEvent& event)
    {
        if (event.m_eventId == 2023)
            m_world.database->CancelRepair();
    };
    std::thread repairs([&] { m_world.database->RepairBlocking(); });
    repairs.join();

    const std::vector<std::string> events = m_world.Events({2020, 2021, 2022, 2023});
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("2022 Repairing tables in background begun!", events[0]);
    EXPECT_EQ("2023 Repairing tables in background succeeded!", events[2]);
    // The folder set aside is now an archive of its table, no longer marked for repair.
    const std::string folder = added.tablesToRepair.front().substr(path.size() + 1);
    EXPECT_EQ(std::vector<std::string>({"damaged", folder}),
              Names(m_world.database->Public_ListTableNames(NmFile::CmDirectory(path), true)));
    EXPECT_EQ("2021 Repairing table '" + folder + "' in background succeeded!", events[1]);
    EXPECT_FALSE(fs::exists(added.tablesToRepair.front() + "/repair.txt"));
    EXPECT_FALSE(m_world.database->Public_GetRepairInfo().m_repairing);
}

// A repair the shutdown stops in the middle is not dropped as failed: the folder waits in the
// bank's postponed repairs, and the next start queues it again.
TEST_F(DatabaseBanksTest, ARepairStoppedByTheShutdownIsKeptForTheNextStart)
{
    const std::string path = m_world.BankPath("bank");
    {
        NmBankLoaderTest::SmBankBuilder builder(path);
        AddTable(builder, "damaged", 3, 100);
    }
    NmBankLoaderTest::LeaveColumnOpenUnrepairable(path, "damaged");
    m_world.Start();
    const SmAddBankResult added = m_world.Add("bank");
    ASSERT_EQ(1u, added.tablesToRepair.size());
    // The shutdown comes as the repair of the folder begins.
    m_world.sink.m_onEvent = [&](const SmEvent& event)
    {
        if (event.m_eventId == 2018)
            m_world.database->CancelRepair();
    };
    std::thread repairs([&] { m_world.database->RepairBlocking(); });
    repairs.join();
    m_world.sink.m_onEvent = nullptr;
    EXPECT_TRUE(m_world.Events({2021}).empty()) << "not repaired";
    EXPECT_TRUE(m_world.Events({2020}).empty()) << "not failed either";

    m_world.Stop();

    EXPECT_EQ(added.tablesToRepair.front() + "\n", Text(path + "/" + PostponedRepairsFileName));
    EXPECT_TRUE(fs::exists(added.tablesToRepair.front() + "/repair.txt"));
    m_world.Start();
    EXPECT_EQ(added.tablesToRepair, m_world.Add("bank").tablesToRepair);
}

// The bank operations' failures: their database error types, the long location of the
// operation, and the event posted first where there is one.
TEST_F(DatabaseBanksTest, FailuresCarryTheirTypeAndEvent)
{
    m_world.Start();
    m_world.Add("one", "one-id");
    const std::string one = m_world.BankPath("one");
    CmDatabase& database = *m_world.database;
    struct SmCase
    {
        const char* operation;
        std::function<void()> call;
        std::string message;
        uint32_t type;
        uint32_t event;
    };
    const std::vector<SmCase> cases = {
        {"Public_GetBankDiskUsage", [&] { database.Public_GetBankDiskUsage("nope"); }, "Could not find bank nope", 10,
         0},
        {"Public_SetMasterPasswordOfBank", [&] { database.Public_SetMasterPasswordOfBank("nope", "secret"); },
         "Error setting master password of bank 'nope'", 15, 0},
        {"Public_MakeDirectory", [&] { database.Public_MakeDirectory(one + "/inside"); },
         "Error making directory on database server!", 30, 0},
        {"Public_ApplyStorageConfiguration",
         [&] { database.Public_ApplyStorageConfiguration({SmStorageConfiguration()}); },
         "Error applying configuration of database!", 13, 0},
        {"RemoveBankInternal", [&] { database.Public_RemoveBank("nope", false); }, "Error removing bank from database!",
         6, 5003},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.operation);
        const size_t events = m_world.sink.Events().size();

        const SmCaught caught = Catch(c.call);

        EXPECT_TRUE(caught.thrown);
        EXPECT_EQ(c.message, caught.message);
        EXPECT_EQ(c.type, caught.type);
        EXPECT_EQ(std::string("NmDatabase::CmDatabase::") + c.operation + " (line ",
                  caught.location.substr(0, 31 + std::string(c.operation).size()));
        const std::vector<SmEvent> posted = m_world.sink.Events();
        ASSERT_EQ(events + (c.event != 0 ? 1 : 0), posted.size());
        if (c.event != 0)
        {
            EXPECT_EQ(c.event, posted.back().m_eventId);
        }
    }
    EXPECT_FALSE(fs::exists(one + "/inside"));
}

// Before the stickers are set the periodic work does nothing; then it holds the banks to their
// limits and, with a check interval, checks the live tables at once: the old live table
// becomes an archive.
TEST_F(DatabaseBanksTest, PeriodicWorkWaitsForTheStickers)
{
    NmPlatform::CmSimulatedClock clock;
    struct SmCase
    {
        NmTimeStamp::CmTimeSpan interval;
        size_t tablesAfter;
    };
    const std::vector<SmCase> cases = {{NmTimeStamp::CmTimeSpan(0, 1, 0, 0), 3}, {NmTimeStamp::CmTimeSpan(), 2}};
    int run = 0;
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE("interval " + std::to_string(c.interval.GetTicks()));
        SmBanksWorld world(Root() + "/" + std::to_string(++run));
        {
            NmBankLoaderTest::SmBankBuilder builder(world.BankPath("bank"));
            AddTable(builder, "cam", 3, 100);
            AddTable(builder, "old", 24, 65'536, "cam");
        }
        world.configuration.m_liveTableCheckInterval = c.interval;
        world.configuration.m_liveTableCheckSpan = NmTimeStamp::CmTimeSpan(0, 0, 1, 0);
        world.Start();
        world.Add("bank");
        // Only a table that archives locally is split when it has been idle.
        world.database->Public_ApplyTableConfiguration(SmTableConfiguration{"cam", "", true, 0, 0, true, false});
        const NmFile::CmDirectory bank(world.BankPath("bank"));
        SmStorageConfiguration limited;
        limited.m_bankId = bank.GetPath();
        limited.m_maximumSizeMegabytes = 1;
        world.database->Public_ApplyStorageConfiguration({limited});

        EXPECT_TRUE(world.database->DoPeriodicWork());
        EXPECT_EQ(NmTimeStamp::CmTimeSpan(0, 0, 1, 0), world.database->RunScheduledArchiving());
        EXPECT_TRUE(world.tasks.Summary().empty());
        EXPECT_EQ(2u, world.database->Public_ListTableNames(bank, true).size());

        world.database->Public_SetStickers({});
        EXPECT_TRUE(world.database->DoPeriodicWork());

        EXPECT_EQ(std::vector<std::string>({"delete old"}), world.tasks.Summary());
        EXPECT_EQ(c.tablesAfter, world.database->Public_ListTableNames(bank, true).size());

        // A server that is stopping ends the monitor.
        {
            NmThread::CmCriticalSectionScope scope(world.repairInfo.m_lock, true);
            world.repairInfo.m_cancelled = true;
        }
        EXPECT_FALSE(world.database->DoPeriodicWork());
    }
}

// Shutdown writes the repairs and deletions still to do into their banks, then removes the banks
// in turn; a removal that fails ends it there.
TEST_F(DatabaseBanksTest, ShutdownWritesPostponedWorkAndStopsAtAFailedRemoval)
{
    struct SmCase
    {
        bool refuse;
        std::vector<std::string> lines;
    };
    const std::vector<SmCase> cases = {
        {false, {"Removing bank bank-id", "Removed bank bank-id", "Removing bank two-id", "Removed bank two-id"}},
        {true, {"Removing bank bank-id"}},
    };
    int run = 0;
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.refuse ? "refused" : "removed");
        SmBanksWorld world(Root() + "/" + std::to_string(++run));
        const std::string path = world.BankPath("bank");
        {
            NmBankLoaderTest::SmBankBuilder builder(path);
            AddTable(builder, "damaged", 3, 100);
            AddTable(builder, "gone", 1, 100);
        }
        NmBankLoaderTest::LeaveColumnOpenUnrepairable(path, "damaged");
        std::ofstream(path + "/" + PostponedDeletesFileName) << path + "/gone\n";
        world.Start();
        const SmAddBankResult added = world.Add("bank");
        world.Add("two", "two-id");
        ASSERT_EQ(1u, added.tablesToRepair.size());
        // Whatever lies in the files now is what the shutdown wrote.
        fs::remove(path + "/" + PostponedDeletesFileName);
        world.notifier.m_refuse = c.refuse;

        world.Stop();

        EXPECT_EQ(added.tablesToRepair.front() + "\n", Text(path + "/" + PostponedRepairsFileName));
        EXPECT_EQ(path + "/gone\n", Text(path + "/" + PostponedDeletesFileName));
        std::vector<std::string> lines;
        for (const std::string& line : world.sink.Lines())
            if (line.rfind("Remov", 0) == 0)
                lines.push_back(line);
        EXPECT_EQ(c.lines, lines);

        // The next start queues the repair once, though the folder also carries its marker.
        world.notifier.m_refuse = false;
        world.Start();
        EXPECT_EQ(1u, world.Add("bank").tablesToRepair.size());
        EXPECT_EQ("Bank '" + path + "' queued 1 tables for repair", world.LastEvent(2031)->m_text);
    }
}
// A folder waiting for repair has a row without table data in the table database. A start that
// reads the bank from its table database (its cache file gone with a crash) queues the folder
// for repair again rather than moving it away as unrepairable.
TEST_F(DatabaseBanksTest, TableWaitingForRepairIsQueuedAgainFromTheTableDatabase)
{
    const std::string path = m_world.BankPath("bank");
    {
        NmBankLoaderTest::SmBankBuilder builder(path);
        AddTable(builder, "damaged", 3, 100);
    }
    NmBankLoaderTest::LeaveColumnOpenUnrepairable(path, "damaged");
    fs::create_directories(Root() + "/tables");
    m_world.configuration.m_tableDatabaseLocation = Root() + "/tables";
    m_world.configuration.m_tableDatabaseOptions = {{"journal_mode", "truncate"}, {"synchronous", "FULL"}};
    m_world.Start();
    const SmAddBankResult first = m_world.Add("bank");
    ASSERT_EQ(1u, first.tablesToRepair.size());
    const std::string folder = fs::path(first.tablesToRepair.front()).filename().string();
    m_world.Stop();
    fs::remove(path + "/cache.xml");

    m_world.Start();
    const SmAddBankResult next = m_world.Add("bank");

    EXPECT_EQ(2u, next.status);
    EXPECT_EQ(first.tablesToRepair, next.tablesToRepair);
    EXPECT_TRUE(m_world.Events({2010}).empty());
    EXPECT_TRUE(fs::exists(first.tablesToRepair.front() + "/repair.txt"));
    EXPECT_EQ("damaged|0\n" + folder + "|2\n", NmBankLoaderTest::Rows(Root() + "/tables/" + BankId + ".sqlite3"));
}
} // namespace
} // namespace NmDatabase::NmBanksTest
