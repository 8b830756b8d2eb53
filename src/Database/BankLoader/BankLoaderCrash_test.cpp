// A bank load cut by a power loss at every change it makes, the table database's writes among
// them: the next load finds every table again, loaded, queued for repair or moved away, and
// no record is lost (columnfmt.py counts them over the whole tree).
#include "Database/BankLoader/BankLoader.h"

#include "Database/BankLoader/BankLoaderTestSupport.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace NmDatabase::NmBankLoaderTest
{
namespace
{
namespace fs = std::filesystem;

constexpr uint64_t TemporaryRecords = 3;
// 2024-03-05 06:08:09 UTC.
constexpr int64_t StartSeconds = 1'709'618'889;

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

struct SmTreeFindings
{
    uint64_t records = 0;
    std::set<std::string> rows;
};

// For each tree: the records columnfmt.py counts in its block files, and the names of the rows
// python's sqlite3 reads from its table database.
std::vector<SmTreeFindings> ReadTrees(const std::vector<std::string>& trees)
{
    const std::string script = "import importlib.util, pathlib, sqlite3, sys\n"
                               "spec = importlib.util.spec_from_file_location('columnfmt', sys.argv[1])\n"
                               "columnfmt = importlib.util.module_from_spec(spec)\n"
                               "spec.loader.exec_module(columnfmt)\n"
                               "for tree in sys.argv[3:]:\n"
                               "    records = sum(len(columnfmt.records(block.read_bytes()))\n"
                               "                  for block in pathlib.Path(tree).rglob('block*.blk'))\n"
                               "    rows = sqlite3.connect(tree + '/tables/' + sys.argv[2] + '.sqlite3').execute(\n"
                               "        'SELECT Name FROM Tables').fetchall()\n"
                               "    print(records, len(rows))\n"
                               "    for (name,) in rows:\n"
                               "        print(name)\n";
    std::string command = NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(script) + " " +
                          NmTestSupport::ShellQuoted(ColumnFormatScript()) + " " + BankId;
    for (const std::string& tree : trees)
        command += " " + NmTestSupport::ShellQuoted(tree);
    std::istringstream lines(NmTestSupport::CommandOutput(command));
    std::vector<SmTreeFindings> findings;
    std::string line;
    while (std::getline(lines, line))
    {
        SmTreeFindings found;
        size_t rows = 0;
        std::istringstream(line) >> found.records >> rows;
        for (size_t i = 0; i < rows && std::getline(lines, line); ++i)
            found.rows.insert(line);
        findings.push_back(found);
    }
    return findings;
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
            // Every load starts in the same second, so the next load's names meet the rows the
            // cut one left.
            clock.SetRealTimeNanoseconds(StartSeconds * 1'000'000'000);
            SmLoaderWorld world(root);
            LoadWithDuplicate(world);
            self.Acknowledge("loaded");
        });
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, 10u);
    std::vector<std::string> cuts;
    std::vector<std::string> trees;
    std::vector<std::set<std::string>> foldersAfterCut;
    NmTestSupport::AtEveryCrash(run, changes, 1,
                                [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
                                {
                                    // What the cut left: the table database as it stands, and the folders in the bank,
                                    // each of which must have its row (read below, with the record counts, in one
                                    // python run rather than a process per cut).
                                    const std::string tree = snapshots + "/" + std::to_string(trees.size());
                                    trees.push_back(tree);
                                    cuts.push_back(where);
                                    fs::create_directories(tree);
                                    fs::copy(root + "/tables", tree + "/tables", fs::copy_options::recursive);
                                    std::set<std::string> folders;
                                    for (const auto& entry : fs::directory_iterator(root + "/bank"))
                                        if (entry.is_directory())
                                            folders.insert(entry.path().filename().string());
                                    foldersAfterCut.push_back(folders);
                                    {
                                        clock.SetRealTimeNanoseconds(StartSeconds * 1'000'000'000);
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
                                    fs::copy(root + "/bank", trees.back() + "/bank", fs::copy_options::recursive);
                                    if (fs::exists(root + "/bank_unrepairable_tables"))
                                        fs::copy(root + "/bank_unrepairable_tables",
                                                 trees.back() + "/bank_unrepairable_tables",
                                                 fs::copy_options::recursive);
                                });
    // A folder the cut left in the bank has its row, so a load from the table database finds it
    // too: rows go in before folders appear and go out after they are gone. No record is lost.
    const std::vector<SmTreeFindings> findings = ReadTrees(trees);
    ASSERT_EQ(trees.size(), findings.size());
    for (size_t i = 0; i < findings.size(); ++i)
    {
        SCOPED_TRACE(cuts[i]);
        for (const std::string& folder : foldersAfterCut[i])
            EXPECT_EQ(1u, findings[i].rows.count(folder)) << folder << " has no row";
        EXPECT_EQ(recordsBefore - TemporaryRecords, findings[i].records);
    }
}
} // namespace
} // namespace NmDatabase::NmBankLoaderTest
