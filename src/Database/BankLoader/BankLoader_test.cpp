// The bank loader over real banks and tables, damaged with testdata's columnfmt.py: what comes
// into service, what waits for repair and what is moved away, checked with find listings, the
// sqlite3 command line, python's zoneinfo for the local time in folder names, and the events.
#include "Database/BankLoader/BankLoader.h"

#include "Database/BankLoader/BankLoaderTestSupport.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Tables/PostponedWork.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace NmDatabase::NmBankLoaderTest
{
namespace
{
namespace fs = std::filesystem;

// 2024-03-05 06:08:09 UTC.
constexpr int64_t NowSeconds = 1'709'618'889;
const std::string Media = GetStandardColumnNames(0x1).begin()->str();

// The stamp of "_REPAIR_" and "_unrepairable_tables" names as python's zoneinfo gives the
// local time.
std::string LocalStamp()
{
    return NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                        " -c \"import datetime, zoneinfo; print(datetime.datetime."
                                        "fromtimestamp(" +
                                        std::to_string(NowSeconds) +
                                        ", zoneinfo.ZoneInfo('Europe/Berlin')).strftime('%Y-%m-%d_%H-%M-%S'), "
                                        "end='')\"");
}

// One table of every kind the loader tells apart, in a bank below `root`:
//   live, archive (of live), mismatched: sound tables, the last with a second column on disk
//   that its configuration does not know;
//   Cam1, cam1: two folders whose names differ only in case;
//   unreadable: its configuration cannot be read; self: an archive of itself;
//   temporary: its rewrite never completed; repair: marked for repair;
//   damaged, damagedArchive: a live and an archive table with a column left open;
//   emptyArchive: an archive table without records.
void BuildDamagedBank(const std::string& bankPath)
{
    {
        SmBankBuilder builder(bankPath);
        for (const char* name :
             {"live", "mismatched", "Cam1", "cam1", "unreadable", "temporary", "repair", "damaged", "failing"})
            builder.Table(name, 3);
        builder.Table("archive", 2, "live");
        builder.Table("self", 2, "self");
        builder.Table("damagedArchive", 2, "live");
        builder.Table("emptyArchive", 0, "live");
        builder.Table("extra", 4);
    }
    const std::string second = GetStandardColumnNames(0x2).begin()->str();
    fs::rename(bankPath + "/extra/" + Media, bankPath + "/mismatched/" + second);
    fs::remove_all(bankPath + "/extra");
    WriteText(bankPath + "/unreadable/config.xml", "<bank");
    WriteText(bankPath + "/temporary/temporary.txt", "");
    WriteText(bankPath + "/repair/repair.txt", "repair");
    LeaveColumnOpen(bankPath, "damaged");
    LeaveColumnOpen(bankPath, "damagedArchive");
    LeaveColumnOpenUnrepairable(bankPath, "failing");
}

class BankLoaderTest : public ::testing::Test
{
protected:
    BankLoaderTest() { m_clock.SetRealTimeNanoseconds(NowSeconds * 1'000'000'000); }

    std::string Root() const { return m_root.Path().string(); }
    std::string BankPath() const { return Root() + "/bank"; }
    // `find` below the root: the entries of `folder` down to `depth`, sorted.
    std::string FindIn(const std::string& folder, int depth) const
    {
        return NmTestSupport::CommandOutput("cd " + NmTestSupport::ShellQuoted(Root()) + " && find " + folder +
                                            " -mindepth 1 -maxdepth " + std::to_string(depth) + " | LC_ALL=C sort");
    }

    NmPlatform::CmFileFaultScope m_faults;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmScopedTimeZone m_zone{"Europe/Berlin"};
    NmTestSupport::CmTempDirectory m_root;
};

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::list<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST_F(BankLoaderTest, FolderLoadChecksEveryTable)
{
    BuildDamagedBank(BankPath());
    const uint64_t recordsBefore = CountRecords(Root());
    const std::string bank = BankPath();
    const std::vector<uint64_t> damagedBefore = CountRecords({bank + "/damaged", bank + "/damagedArchive"});
    const std::string stamp = LocalStamp();
    ASSERT_EQ(19u, stamp.size());
    SmLoaderWorld world(Root());

    const SmAddBankResult result = world.Load();

    EXPECT_EQ(0u, result.status);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(
        std::vector<std::string>({"Cam1", "archive", "damaged", "damagedArchive", "failing", "live", "mismatched"}),
        Sorted(world.masterTables->registered));
    // The failing repair's retries took the clock on, so its folder's stamp is a later one.
    const std::string failing = "/failing_REPAIR_";
    ASSERT_EQ(3u, result.tablesToRepair.size());
    const std::string failingStamp = std::next(result.tablesToRepair.begin())->substr(bank.size() + failing.size());
    ASSERT_EQ(19u, failingStamp.size());
    EXPECT_EQ(bank + "/emptyArchive_REPAIR_" + stamp + "\n" + bank + failing + failingStamp + "\n" + bank + "/repair\n",
              Joined(result.tablesToRepair));
    EXPECT_TRUE(result.tablesToDelete.empty());
    ASSERT_EQ(1u, world.banks->GetBankIds().size());

    // Only the table of the unfinished rewrite is gone; everything else is where the load put it.
    EXPECT_EQ("bank/Cam1\nbank/archive\nbank/cam1\nbank/config.xml\nbank/damaged\nbank/damagedArchive\nbank/"
              "emptyArchive_REPAIR_" +
                  stamp + "\nbank/failing\nbank/failing_REPAIR_" + failingStamp +
                  "\nbank/live\nbank/mismatched\nbank/repair\nbank/synckey\n",
              FindIn("bank", 1));
    EXPECT_EQ("bank_unrepairable_tables/" + failingStamp + "\nbank_unrepairable_tables/" + failingStamp +
                  "/self\nbank_unrepairable_tables/" + failingStamp + "/unreadable\n",
              FindIn("bank_unrepairable_tables", 2));
    EXPECT_TRUE(fs::exists(bank + "/emptyArchive_REPAIR_" + stamp + "/repair.txt"));
    EXPECT_TRUE(fs::exists(bank + failing + failingStamp + "/repair.txt"));
    EXPECT_EQ("failing", NmTestSupport::CommandOutput("cat " + bank + failing + failingStamp + "/repair.txt"));
    // A crash's open index files are repaired where the table lies: every record stays in its
    // table, which knows them.
    EXPECT_EQ(damagedBefore, CountRecords({bank + "/damaged", bank + "/damagedArchive"}));
    for (const auto& table : world.masterTables->tables)
        if (table->GetName() == "damaged" || table->GetName() == "damagedArchive")
        {
            EXPECT_FALSE(table->IsEmpty()) << table->GetName();
            EXPECT_FALSE(table->NeedsRepair()) << table->GetName();
        }
    // A table its repair cannot read waits beside it; the live table records again into an
    // empty folder of its own.
    EXPECT_EQ(0u, CountRecords(bank + "/failing"));
    // Repairing, moving and setting aside loses no record; the unfinished rewrite held three.
    EXPECT_EQ(recordsBefore - 3, CountRecords(Root()));

    EXPECT_EQ(
        std::vector<std::string>(
            {"2030 1 Loaded empty archive table 'emptyArchive'",
             "2010 1 Moved unrepairable table '" + bank + "/self' away. Reason:table is self-referencing",
             "2010 1 Moved unrepairable table '" + bank + "/unreadable' away. Reason:table configuration unreadable",
             "2017 0 Rebuilding missing bank cache file for '" + bank + "' succeeded!"}),
        world.Events({2010, 2016, 2017, 2019, 2030, 7003}));
    // Every row the load wrote: the tables in service, and the folders waiting for repair.
    EXPECT_EQ("archive|0\nCam1|0\ndamaged|0\ndamagedArchive|0\nemptyArchive_REPAIR_" + stamp +
                  "|2\nfailing|0\nfailing_REPAIR_" + failingStamp + "|2\nlive|0\nmismatched|0\nrepair|2\n",
              Rows(world.DatabaseFile()));
    // Opening built the column the configuration did not know.
    for (const auto& table : world.masterTables->tables)
    {
        if (table->GetName() == "mismatched")
        {
            EXPECT_EQ(2u, table->GetColumnInformation().size());
        }
    }
}

// The checks follow the status the storage bank loader reports: only a bank rebuilt from its
// folders (0) looks at markers and repair needs; a bank read from its cache (1) or table
// database (2) takes its tables as they are, except that empty archive tables and unreadable
// ones still go; a new bank (3) has no tables; a stopped load (4) adds nothing.
TEST_F(BankLoaderTest, EachLoadStatus)
{
    struct SmCase
    {
        uint32_t status;
        bool withBank;
        std::vector<std::string> registered;
        std::vector<std::string> repairs; // below the bank, without the stamp
        std::vector<uint32_t> events;
        bool added;
    };
    const std::vector<SmCase> cases = {
        {0, true, {"damaged", "live"}, {"emptyArchive_REPAIR_", "repair"}, {2030, 2010, 2017}, true},
        {1, true, {"damaged", "live", "repair", "temporary"}, {"emptyArchive_REPAIR_"}, {2030, 2010}, true},
        {2, true, {"damaged", "live", "repair", "temporary"}, {"emptyArchive_REPAIR_"}, {2030, 2010, 2017}, true},
        {3, false, {}, {}, {}, true},
        {4, true, {}, {}, {}, false},
    };
    const std::string stamp = LocalStamp();
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE("status " + std::to_string(c.status));
        fs::remove_all(Root());
        fs::create_directories(Root());
        if (c.withBank)
        {
            {
                SmBankBuilder builder(BankPath());
                for (const char* name : {"live", "temporary", "repair", "damaged", "unreadable"})
                    builder.Table(name, 3);
                builder.Table("emptyArchive", 0, "live");
            }
            WriteText(BankPath() + "/unreadable/config.xml", "<bank");
            WriteText(BankPath() + "/temporary/temporary.txt", "");
            WriteText(BankPath() + "/repair/repair.txt", "repair");
            LeaveColumnOpen(BankPath(), "damaged");
        }
        SmLoaderWorld world(Root());
        world.folders->status = c.status;

        const SmAddBankResult result = world.Load();

        EXPECT_EQ(c.status, result.status);
        EXPECT_TRUE(result.completed);
        EXPECT_EQ(c.registered, Sorted(world.masterTables->registered));
        std::vector<std::string> repairs;
        for (const std::string& path : result.tablesToRepair)
        {
            std::string name = path.substr(BankPath().size() + 1);
            if (name.size() > stamp.size() && name.compare(name.size() - stamp.size(), stamp.size(), stamp) == 0)
                name.resize(name.size() - stamp.size());
            repairs.push_back(name);
        }
        EXPECT_EQ(c.repairs, repairs);
        std::vector<uint32_t> events;
        for (const SmEvent& event : world.sink.Events())
            if (event.m_eventId == 2010 || event.m_eventId == 2016 || event.m_eventId == 2017 ||
                event.m_eventId == 2019 || event.m_eventId == 2030 || event.m_eventId == 7003)
                events.push_back(event.m_eventId);
        EXPECT_EQ(c.events, events);
        EXPECT_EQ(c.added ? 1u : 0u, world.banks->GetBankIds().size());
        // Markers are looked at only when the folders were read.
        EXPECT_EQ(c.status != 0 && c.withBank, fs::exists(BankPath() + "/temporary"));
        EXPECT_EQ(c.withBank, fs::exists(BankPath() + "/repair/repair.txt"));
        EXPECT_TRUE(fs::exists(BankPath() + "/config.xml"));
    }
}

// A bank that another add holds reserved is left alone.
TEST_F(BankLoaderTest, ReservedBankIsSkipped)
{
    BuildDamagedBank(BankPath());
    const std::string before = FindListing(BankPath(), "%p %s %T@\\n");
    SmLoaderWorld world(Root());
    const auto other = world.banks->ReserveBankForAdd(BankPath(), BankId);
    ASSERT_TRUE(other->IsReserved());

    const SmAddBankResult result = world.Load();

    EXPECT_EQ(0u, result.status);
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(result.tablesToRepair.empty());
    EXPECT_TRUE(result.tablesToDelete.empty());
    EXPECT_TRUE(world.masterTables->registered.empty());
    EXPECT_TRUE(world.banks->GetBankIds().empty());
    EXPECT_EQ(before, FindListing(BankPath(), "%p %s %T@\\n"));
}

// A name another bank already serves: an empty live table of it is deleted, any other table of
// it fails the whole bank.
TEST_F(BankLoaderTest, TablesKnownFromAnotherBank)
{
    struct SmCase
    {
        const char* name;
        uint32_t records;
        const char* archiveSource;
        bool fails;
    };
    for (const SmCase& c : {SmCase{"dup", 0, "", false}, SmCase{"dup", 2, "", true}, SmCase{"dup", 2, "live", true}})
    {
        SCOPED_TRACE(std::to_string(c.records) + " records, archive of '" + c.archiveSource + "'");
        fs::remove_all(Root());
        fs::create_directories(Root());
        {
            SmBankBuilder builder(BankPath());
            builder.Table("live", 1);
            builder.Table(c.name, c.records, c.archiveSource);
        }
        SmLoaderWorld world(Root());
        world.masterTables->known.insert("DUP");
        SmAddBankResult result;
        std::string failure;
        try
        {
            result = world.Load();
        }
        catch (const CmDatabaseError& error)
        {
            failure = error.GetDescription();
        }
        const std::string clash = "Loading " + BankPath() + ": The table 'dup' already exists in a different bank";
        if (c.fails)
        {
            EXPECT_NE(std::string::npos, failure.find("Error adding bank to database!")) << failure;
            EXPECT_NE(std::string::npos, failure.find(clash)) << failure;
            const std::vector<std::string> events = world.Events({2016});
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(0u, events[0].find("2016 1 Error rebuilding missing bank cache file for '" + BankPath() + "!\n"));
            EXPECT_NE(std::string::npos, events[0].find(clash));
            const std::vector<std::string> lines = world.sink.Lines();
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), clash));
            EXPECT_TRUE(world.banks->GetBankIds().empty());
            EXPECT_TRUE(world.masterTables->registered.empty());
            EXPECT_TRUE(fs::exists(BankPath() + "/dup"));
            // The names reserved for the commit are given back.
            EXPECT_FALSE(world.reservations->IsReserved("live"));
            EXPECT_FALSE(world.reservations->IsReserved("dup"));
        }
        else
        {
            EXPECT_EQ("", failure);
            EXPECT_EQ(std::vector<std::string>({"live"}), world.masterTables->registered);
            EXPECT_EQ(std::vector<std::string>({"7003 1 Deleting empty, duplicate live table 'dup'."}),
                      world.Events({2016, 2019, 7003}));
            EXPECT_FALSE(fs::exists(BankPath() + "/dup"));
            EXPECT_EQ("live|0\n", Rows(world.DatabaseFile()));
            EXPECT_FALSE(world.reservations->IsReserved("live"));
        }
    }
}

// A bank that must not be written is not: what the load would move, set aside or delete stays
// where it is, out of service, and is reported.
TEST_F(BankLoaderTest, ReadOnlyBankIsNeverWritten)
{
    BuildDamagedBank(BankPath());
    {
        SmBankBuilder builder(BankPath() + "_more");
        builder.Table("dup", 0);
    }
    fs::rename(BankPath() + "_more/dup", BankPath() + "/dup");
    fs::remove_all(BankPath() + "_more");
    const std::string before = FindListing(BankPath(), "%p %s %T@\\n");
    {
        SmLoaderWorld world(Root());
        world.masterTables->known.insert("dup");

        const SmAddBankResult result = world.Load(true);

        EXPECT_EQ(0u, result.status);
        EXPECT_EQ(std::vector<std::string>({"Cam1", "archive", "live", "mismatched"}),
                  Sorted(world.masterTables->registered));
        EXPECT_TRUE(result.tablesToRepair.empty());
        const std::string skipped = "' skipped since bank is not writable. The table will not be accessible!";
        std::vector<std::string> reported;
        for (const std::string& line : world.Events({2010, 2019, 2030, 7003}))
            reported.push_back(line);
        const std::string bank = BankPath();
        EXPECT_EQ(std::vector<std::string>({"2019 0 Background repair of table '" + bank + "/damaged" + skipped,
                                            "2019 0 Background repair of table '" + bank + "/damagedArchive" + skipped,
                                            "2030 1 Loaded empty archive table 'emptyArchive'",
                                            "2019 0 Background repair of table '" + bank + "/emptyArchive" + skipped,
                                            "2019 0 Background repair of table '" + bank + "/failing" + skipped,
                                            "2019 0 Background repair of table '" + bank + "/repair" + skipped,
                                            "2019 0 Background repair of table '" + bank + "/self" + skipped,
                                            "2019 0 Background repair of table '" + bank + "/unreadable" + skipped,
                                            "2019 0 Background repair of table '" + bank + "/dup" + skipped}),
                  reported);
    }
    EXPECT_EQ(before, FindListing(BankPath(), "%p %s %T@\\n"));
    EXPECT_FALSE(fs::exists(BankPath() + "_unrepairable_tables"));
}

// The recovery moves tables through the loader; on a bank that is not writable the move is
// reported instead.
TEST_F(BankLoaderTest, RecoveryMovesThroughTheLoader)
{
    for (const bool readOnly : {false, true})
    {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        fs::remove_all(Root());
        fs::create_directories(Root());
        {
            SmBankBuilder builder(BankPath());
            builder.Table("kept", 1);
            builder.Table("given up", 1);
        }
        SmLoaderWorld world(Root());
        world.script.moveAway = {"given up"};

        world.Load(readOnly);

        EXPECT_EQ(std::vector<std::string>({"given up", "kept"}), world.script.seen);
        EXPECT_EQ(std::vector<std::string>({"kept"}), world.masterTables->registered);
        const std::string moved = BankPath() + "_unrepairable_tables/" + LocalStamp() + "/given up";
        EXPECT_EQ(!readOnly, fs::exists(moved));
        EXPECT_EQ(readOnly, fs::exists(BankPath() + "/given up"));
        EXPECT_EQ(std::vector<std::string>({readOnly ? "2019 0 Background repair of table '" + BankPath() +
                                                           "/given up' skipped since bank is not writable. The "
                                                           "table will not be accessible!"
                                                     : "2010 1 Moved unrepairable table '" + BankPath() +
                                                           "/given up' away. Reason:recovery gave up"}),
                  world.Events({2010, 2019}));
    }
}

// A table that fails on its way into service is moved away with the failure as its reason; the
// bank loads without it.
TEST_F(BankLoaderTest, TableThatFailsOnItsWayIsMovedAway)
{
    {
        SmBankBuilder builder(BankPath());
        builder.Table("good", 2);
        builder.Table("bad", 2);
    }
    const std::string index = BankPath() + "/bad/" + Media + "/sindex0.idx";
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, index, 5, 1000);
    SmLoaderWorld world(Root());

    const SmAddBankResult result = world.Load();

    NmPlatform::CmFileFaults::Clear();
    EXPECT_EQ(std::vector<std::string>({"good"}), world.masterTables->registered);
    // Retries on the simulated clock moved the time on; the folder is the one stamp there is.
    const std::vector<std::string> moved =
        Sorted({NmTestSupport::CommandOutput("cd " + NmTestSupport::ShellQuoted(Root()) +
                                             " && find bank_unrepairable_tables -mindepth 2 -maxdepth 2 -printf %f")});
    EXPECT_EQ(std::vector<std::string>({"bad"}), moved);
    EXPECT_EQ(2u, CountRecords(BankPath() + "_unrepairable_tables"));
    const std::vector<std::string> events = world.Events({2010});
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0u, events[0].find("2010 1 Moved unrepairable table '" + BankPath() + "/bad' away. Reason:Error: "))
        << events[0];
    EXPECT_EQ("good|0\n", Rows(world.DatabaseFile()));
}

// The postponed work of a bank names directories that will be repaired or deleted: only those
// directly inside the bank directory that exist are taken.
TEST_F(BankLoaderTest, PostponedWorkStaysInsideTheBank)
{
    {
        SmBankBuilder builder(BankPath());
        builder.Table("table", 1);
        builder.Table("waiting", 1);
    }
    fs::create_directories(Root() + "/outside");
    WriteText(BankPath() + "/plain.txt", "");
    const std::string bank = BankPath();
    const std::vector<std::pair<std::string, bool>> lines = {
        {bank + "/waiting", true},
        {bank + "/waiting/", true},
        {bank + "/missing", false},
        {bank + "/waiting/" + Media, false},
        {bank + "/plain.txt", false},
        {bank + "/../outside", false},
        {bank + "/..", false},
        {Root() + "/outside", false},
        {bank, false},
        {"waiting", false},
        {bank + "/./waiting/..", false},
    };
    std::string text;
    std::list<std::string> kept;
    for (const auto& [line, keep] : lines)
    {
        text += line + "\n";
        if (keep)
            kept.push_back(bank + "/waiting");
    }
    WriteText(bank + "/" + PostponedRepairsFileName, text);
    WriteText(bank + "/" + PostponedDeletesFileName, text);
    SmLoaderWorld world(Root());

    const SmAddBankResult result = world.Load();

    EXPECT_EQ(kept, result.tablesToRepair);
    EXPECT_EQ(kept, result.tablesToDelete);
    const std::vector<std::string> logged = world.sink.Lines();
    for (const auto& [line, keep] : lines)
    {
        const bool warned =
            std::any_of(logged.begin(), logged.end(),
                        [&](const std::string& l) {
                            return l.find("'" + line + "' of '" + PostponedRepairsFileName + "'") != std::string::npos;
                        });
        EXPECT_EQ(!keep, warned) << line;
    }
    EXPECT_TRUE(fs::is_directory(bank + "/waiting/" + Media));
    EXPECT_TRUE(fs::is_directory(Root() + "/outside"));
}

// What a load tells of a table: its size, and per column whether it holds records, its bytes,
// its range and the times of its first record's end and last record's begin, as the cache keeps
// them.
std::string Figures(NmInterface::ImTable& table)
{
    const SmTableBankCacheInformation cache = table.GetCacheInformation();
    std::string text = std::to_string(cache.m_size);
    for (const SmColumnCacheInformation& column : cache.m_columns)
        text += " | " + std::to_string(column.m_valid) + " " + std::to_string(column.m_size) + " " +
                std::to_string(column.m_beginTime) + " " + std::to_string(column.m_endTime) + " " +
                std::to_string(column.m_endTimeFirstRecord) + " " + std::to_string(column.m_beginTimeLastRecord);
    return text;
}

// A bank rebuilt from its folders checks and opens each table by what its index files hold at
// that moment, each small one opened once: a damage that the end-marker check finds is repaired
// where the table lies, so is one that only the opening finds, and a table that its repair
// rewrote is opened from its new files, with the figures a later load reads from them.
TEST_F(BankLoaderTest, EachIndexFileIsOpenedOnceAndWhatItHoldsDecides)
{
    const auto overwriteEnd = [](const std::string& path, const std::string& bytes)
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-static_cast<std::streamoff>(bytes.size()), std::ios::end);
        file << bytes;
    };
    const auto cut = [](const std::string& path) { fs::resize_file(path, fs::file_size(path) - 1); };
    struct SmCase
    {
        const char* name;
        std::function<void(const std::string& bank, const std::string& column)> damage;
        // Whether the check found the repair (the load's repair information tells).
        bool repairNeeded;
        // Whether the table comes back with the figures it had before the damage.
        bool sameFigures;
    };
    const std::vector<SmCase> cases = {
        {"intact", nullptr, false, true},
        {"indexesLeftOpen", [](const std::string& bank, const std::string&) { LeaveColumnOpen(bank, "cam"); }, true,
         false},
        {"primaryOpen",
         [&](const std::string&, const std::string& column) { overwriteEnd(column + "/pindex.idx", "OPEN"); }, true,
         true},
        {"compoundGarbled",
         [&](const std::string&, const std::string& column) { overwriteEnd(column + "/cindex.idx", "XLOS"); }, true,
         true},
        {"primaryCut", [&](const std::string&, const std::string& column) { cut(column + "/pindex.idx"); }, true, true},
        {"secondaryCut", [&](const std::string&, const std::string& column) { cut(column + "/sindex0.idx"); }, false,
         false},
    };
    const std::vector<std::string> indexFiles = {"/pindex.idx", "/cindex.idx", "/sindex0.idx"};
    for (const SmCase& each : cases)
    {
        SCOPED_TRACE(each.name);
        const std::string root = Root() + "/" + each.name;
        const std::string bank = root + "/bank";
        const std::string column = bank + "/cam/" + Media;
        {
            SmBankBuilder builder(bank);
            builder.Table("cam", 3);
        }
        std::string opened;
        const auto load = [&](SmRepairInfo& repairInfo)
        {
            SmLoaderWorld world(root);
            const SmAddBankResult result = world.Load(repairInfo);
            opened.clear();
            for (const std::string& file : indexFiles)
                opened +=
                    std::to_string(NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::Open, column + file));
            EXPECT_TRUE(result.tablesToRepair.empty());
            EXPECT_TRUE(world.Events({2010}).empty());
            if (world.masterTables->tables.size() != 1)
                return std::string("not loaded");
            NmInterface::ImTable& table = *world.masterTables->tables.front();
            EXPECT_FALSE(table.NeedsRepair());
            return Figures(table);
        };
        SmRepairInfo first;
        const std::string before = each.damage ? load(first) : std::string();
        if (each.damage)
            each.damage(bank, column);
        else
        {
            // A second opening of one of the files would use up its fault.
            for (const std::string& file : indexFiles)
                NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, column + file, EIO, 1, 1);
        }
        const uint64_t records = CountRecords(bank);

        SmRepairInfo repairInfo;
        const std::string loaded = load(repairInfo);

        // Each file's fault is still to come after the load.
        EXPECT_EQ(each.damage ? "000" : "111", opened);
        NmPlatform::CmFileFaults::Clear();
        EXPECT_EQ(each.repairNeeded, repairInfo.m_repairNeeded);
        EXPECT_EQ(records, CountRecords(bank));
        for (const std::string& file : {column + "/pindex.idx", column + "/cindex.idx"})
            EXPECT_EQ("CLOS", NmTestSupport::CommandOutput("tail -c 4 " + NmTestSupport::ShellQuoted(file))) << file;
        SmRepairInfo again;
        EXPECT_EQ(load(again), loaded);
        EXPECT_FALSE(again.m_repairNeeded);
        if (each.damage && each.sameFigures)
        {
            EXPECT_EQ(before, loaded);
        }
    }
}
} // namespace
} // namespace NmDatabase::NmBankLoaderTest
