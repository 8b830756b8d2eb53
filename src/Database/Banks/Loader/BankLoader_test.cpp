// The bank loader over real banks and tables, damaged with testdata's columnfmt.py: what comes
// into service, what waits for repair and what is moved away, checked with find listings, the
// sqlite3 command line, python's zoneinfo for the local time in folder names, and the events.
#include "Database/Banks/Loader/BankLoader.h"

#include "Database/Banks/Loader/BankLoaderTestSupport.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/Tables/PostponedWork.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/ScopedTimeZone.h"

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
    return NmTestSupport::CommandOutput("python3 -c \"import datetime, zoneinfo; print(datetime.datetime."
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
        for (const char* name : {"live", "mismatched", "Cam1", "cam1", "unreadable", "temporary", "repair", "damaged"})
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
    for (const std::string table : {"damaged", "damagedArchive"})
    {
        const std::string column = bankPath + "/" + table + "/" + Media;
        fs::remove_all(column);
        NmTestSupport::CommandOutput("python3 " + NmTestSupport::ShellQuoted(ColumnFormatScript()) +
                                     " layout open-markers " + NmTestSupport::ShellQuoted(column));
    }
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
    const std::string stamp = LocalStamp();
    ASSERT_EQ(19u, stamp.size());
    SmLoaderWorld world(Root());

    const SmAddBankResult result = world.Load();

    EXPECT_EQ(0u, result.status);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(std::vector<std::string>({"Cam1", "archive", "damaged", "live", "mismatched"}),
              Sorted(world.masterTables->registered));
    const std::string bank = BankPath();
    EXPECT_EQ(bank + "/damaged_REPAIR_" + stamp + "\n" + bank + "/damagedArchive_REPAIR_" + stamp + "\n" + bank +
                  "/emptyArchive_REPAIR_" + stamp + "\n" + bank + "/repair\n",
              Joined(result.tablesToRepair));
    EXPECT_TRUE(result.tablesToDelete.empty());
    ASSERT_EQ(1u, world.banks->GetBankIds().size());

    // Only the table of the unfinished rewrite is gone; everything else is where the load put it.
    EXPECT_EQ("bank/Cam1\nbank/archive\nbank/cam1\nbank/config.xml\nbank/damaged\nbank/damagedArchive_REPAIR_" + stamp +
                  "\nbank/damaged_REPAIR_" + stamp + "\nbank/emptyArchive_REPAIR_" + stamp +
                  "\nbank/live\nbank/mismatched\nbank/repair\nbank/synckey\n",
              FindIn("bank", 1));
    EXPECT_EQ("bank_unrepairable_tables/" + stamp + "\nbank_unrepairable_tables/" + stamp +
                  "/self\nbank_unrepairable_tables/" + stamp + "/unreadable\n",
              FindIn("bank_unrepairable_tables", 2));
    for (const std::string folder : {"damaged_REPAIR_", "damagedArchive_REPAIR_", "emptyArchive_REPAIR_"})
        EXPECT_TRUE(fs::exists(bank + "/" + folder + stamp + "/repair.txt")) << folder;
    EXPECT_EQ("damaged", NmTestSupport::CommandOutput("cat " + bank + "/damaged_REPAIR_" + stamp + "/repair.txt"));
    EXPECT_EQ("live", NmTestSupport::CommandOutput("cat " + bank + "/damagedArchive_REPAIR_" + stamp + "/repair.txt"));
    // The live table records again into an empty folder of its own.
    EXPECT_EQ(0u, CountRecords(bank + "/damaged"));
    // Moving and setting aside loses no record; the unfinished rewrite held three.
    EXPECT_EQ(recordsBefore - 3, CountRecords(Root()));

    EXPECT_EQ(
        std::vector<std::string>(
            {"2030 1 Loaded empty archive table 'emptyArchive'",
             "2010 1 Moved unrepairable table '" + bank + "/self' away. Reason:table is self-referencing",
             "2010 1 Moved unrepairable table '" + bank + "/unreadable' away. Reason:table configuration unreadable",
             "2017 0 Rebuilding missing bank cache file for '" + bank + "' succeeded!"}),
        world.Events({2010, 2016, 2017, 2019, 2030, 7003}));
    // Every row the load wrote: the tables in service, and the folders waiting for repair.
    EXPECT_EQ("archive|0\nCam1|0\ndamaged|0\ndamaged_REPAIR_" + stamp + "|2\ndamagedArchive_REPAIR_" + stamp +
                  "|2\nemptyArchive_REPAIR_" + stamp + "|2\nlive|0\nmismatched|0\nrepair|2\n",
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
} // namespace
} // namespace NmDatabase::NmBankLoaderTest
