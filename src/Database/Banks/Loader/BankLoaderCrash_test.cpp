// A bank load cut by a power loss at every change it makes, the table database's writes among
// them: the next load finds every table again, loaded, queued for repair or moved away, and
// no record is lost (columnfmt.py counts them over the whole tree).
#include "Database/Banks/Loader/BankLoader.h"

#include "Database/Banks/Loader/BankLoaderTestSupport.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace NmDatabase::NmBankLoaderTest
{
namespace
{
namespace fs = std::filesystem;

constexpr uint64_t TemporaryRecords = 3;

// A load that sets aside a live and an archive table ("damaged", "damagedArchive"), moves one
// away ("unreadable") and deletes two ("temporary" and the empty duplicate "dup").
void BuildBank(const std::string& bankPath)
{
    {
        SmBankBuilder builder(bankPath);
        builder.Table("live", 3);
        builder.Table("damaged", 3);
        builder.Table("damagedArchive", 2, "live");
        builder.Table("unreadable", 3);
        builder.Table("temporary", TemporaryRecords);
        builder.Table("dup", 0);
    }
    WriteText(bankPath + "/unreadable/config.xml", "<bank");
    WriteText(bankPath + "/temporary/temporary.txt", "");
    LeaveColumnOpen(bankPath, "damaged");
    LeaveColumnOpen(bankPath, "damagedArchive");
}

// "dup" is known from another bank.
SmAddBankResult LoadWithDuplicate(SmLoaderWorld& world)
{
    world.masterTables->known.insert("dup");
    return world.Load();
}

TEST(BankLoaderCrashTest, EveryCutLeavesEveryTableFindable)
{
    NmPlatform::CmFileFaultScope faults;
    CmHardStopFaultScope hardStops;
    NmPlatform::CmSimulatedClock clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory base;
    const std::string source = (base.Path() / "source").string();
    const std::string root = (base.Path() / "run").string();
    const std::string snapshots = (base.Path() / "after").string();
    BuildBank(source + "/bank");
    // The table database is in step with the bank, so the load writes its rows as it goes.
    PrepareTableDatabase(source, {"live", "damaged", "damagedArchive", "unreadable", "temporary", "dup"});
    const uint64_t recordsBefore = CountRecords(source);
    ASSERT_GT(recordsBefore, 100u);

    NmTestSupport::CmCrashRun run(
        root, [&](const std::string& where) { fs::copy(source, where, fs::copy_options::recursive); },
        [&](NmTestSupport::CmCrashRun& self)
        {
            SmLoaderWorld world(root);
            LoadWithDuplicate(world);
            self.Acknowledge("loaded");
        });
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, 10u);
    std::vector<std::string> cuts;
    std::vector<std::string> trees;
    NmTestSupport::AtEveryCrash(
        run, changes, 1,
        [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
        {
            // A folder the cut left in the bank has its row, so a load from the table database
            // finds it too: rows go in before folders appear and go out after they are gone.
            const std::string rows = Rows(root + "/tables/" + BankId + ".sqlite3");
            for (const auto& entry : fs::directory_iterator(root + "/bank"))
            {
                if (entry.is_directory())
                {
                    EXPECT_NE(std::string::npos, ("\n" + rows).find("\n" + entry.path().filename().string() + "|"))
                        << entry.path() << " has no row in\n"
                        << rows;
                }
            }
            {
                SmLoaderWorld world(root);
                SmAddBankResult result;
                try
                {
                    result = LoadWithDuplicate(world);
                }
                catch (const NmError::CmError& error)
                {
                    FAIL() << "the next load failed: " << error.GetDescription();
                }
                std::set<std::string> found(world.masterTables->registered.begin(),
                                            world.masterTables->registered.end());
                for (const std::string& path : result.tablesToRepair)
                    found.insert(fs::path(path).filename().string());
                for (const auto& entry : fs::directory_iterator(root + "/bank"))
                {
                    if (entry.is_directory())
                    {
                        EXPECT_EQ(1u, found.count(entry.path().filename().string()))
                            << entry.path() << " is neither loaded nor queued";
                    }
                }
                EXPECT_EQ(1u, found.count("live"));
                EXPECT_EQ(0u, found.count("dup"));
            }
            // Counted all at once below: one python run instead of one per cut.
            trees.push_back(snapshots + "/" + std::to_string(trees.size()));
            cuts.push_back(where);
            fs::create_directories(trees.back());
            fs::copy(root + "/bank", trees.back() + "/bank", fs::copy_options::recursive);
            if (fs::exists(root + "/bank_unrepairable_tables"))
                fs::copy(root + "/bank_unrepairable_tables", trees.back() + "/bank_unrepairable_tables",
                         fs::copy_options::recursive);
        });
    const std::vector<uint64_t> counts = CountRecords(trees);
    ASSERT_EQ(trees.size(), counts.size());
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(recordsBefore - TemporaryRecords, counts[i]) << cuts[i];
}
} // namespace
} // namespace NmDatabase::NmBankLoaderTest
