// Power lost at each journaled change of the master table's operations that move tables between
// master tables or banks, then both banks attached twice as the next starts attach them: through
// the bank loader, the storage bank loader and table recovery. No record written before is lost
// or comes back twice, no name comes into service twice, nothing is set aside, the rows of each
// bank name its folders, and an operation that returned has left its outcome.
#include "Database/MasterTables/MasterTable.h"

#include "Database/MasterTables/MasterTableTestSupport.h"
#include "Database/BankLoader/StartLoadTestSupport.h"
#include "Database/BankLoader/TempName.h"
#include "Database/Banks/StorageSyncKey.h"
#include "Database/Core/Chunk.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmMasterTableTest;
using table_t = ITableCreateDelete::table_t;
using started_t = std::map<std::string, NmLoaderTest::SmStartedTable>;
using Names = std::vector<std::string>;

// The record Write gives the table at `begin`, as the start reads it back.
std::string RecordOf(const std::string& table, uint64_t begin)
{
    return std::to_string(At(begin).GetTicks()) + "-" + std::to_string(At(begin + 10).GetTicks()) + " " + table + "@" +
           std::to_string(begin);
}

// One power-loss mode and one third of the crash points, so that the long suites run side by
// side.
struct SmCrashShare
{
    NmPlatform::EmPowerLoss mode;
    uint64_t share;
};
constexpr uint64_t Shares = 3;

std::vector<SmCrashShare> CrashShares()
{
    std::vector<SmCrashShare> shares;
    for (const auto mode : {NmPlatform::EmPowerLoss::KeepAll, NmPlatform::EmPowerLoss::DropUnsynced,
                            NmPlatform::EmPowerLoss::TearUnsynced})
        for (uint64_t share = 0; share < Shares; ++share)
            shares.push_back({mode, share});
    return shares;
}

std::string NameOf(const SmCrashShare& share)
{
    static const char* const modes[] = {"KeepAll", "DropUnsynced", "TearUnsynced"};
    return std::string(modes[static_cast<int>(share.mode)]) + "Share" + std::to_string(share.share);
}

void PrintTo(const SmCrashShare& share, std::ostream* out)
{
    *out << NameOf(share);
}

class MasterTableCrashTest : public ::testing::TestWithParam<SmCrashShare>
{
protected:
    using work_t = std::function<void(SmMasterWorld& world)>;
    using judge_t = std::function<void(const started_t& started, bool returned)>;

    // `records` are every record in service after a start, those of the table `copy` left out
    // (its records are copies the judge checks). The test runs the crash points whose remainder
    // is its share, in its power-loss mode.
    void Suite(const work_t& prepare, const work_t& operation, const Names& records, const judge_t& judge,
               const std::string& copy = "")
    {
        const SmCrashShare& given = GetParam();
        NmTestSupport::CmCrashRun run(
            Root(),
            [&](const std::string& root)
            {
                {
                    SmMasterWorld world(root, true);
                    prepare(world);
                }
                KeyBanks(root);
            },
            [&](NmTestSupport::CmCrashRun& self)
            {
                SmMasterWorld world(Root(), false);
                operation(world);
                self.Acknowledge("done");
            });
        Names expected = records;
        std::sort(expected.begin(), expected.end());
        const uint64_t changes = run.CountChanges();
        ASSERT_GT(changes, 2u);
        for (uint64_t point = 1; point <= changes + 1; ++point)
        {
            if (point % Shares != given.share)
                continue;
            run.Run(point, given.mode, 0);
            SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes));
            const bool returned = !run.Acknowledged().empty();
            const started_t first = Start();
            judge(first, returned);
            Names found;
            for (const auto& [name, table] : first)
                if (name != copy)
                    found.insert(found.end(), table.records.begin(), table.records.end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(expected, found) << "a record was lost or came back twice";
            EXPECT_EQ(first, Start()) << "the second start differs from the first";
            if (HasFailure())
                return;
        }
    }

    // One start: both banks attached, then what came into service. The rows of each bank name
    // exactly its table folders, and no "_TEMP" name is left.
    started_t Start()
    {
        started_t started;
        {
            NmLoaderTest::SmStartWorld start(Root() + "/tables", NmTableCreationTest::Pragmas,
                                             NmTableCreationTest::Master);
            start.Attach(Root() + "/bankA", "bank-a");
            start.Attach(Root() + "/bankB", "bank-b");
            started = start.Tables(Column);
            EXPECT_EQ(Names{}, start.MovedAway());
        }
        for (const char* id : {"bank-a", "bank-b"})
        {
            SCOPED_TRACE(id);
            const std::string bank = Root() + (id == std::string("bank-a") ? "/bankA" : "/bankB");
            std::set<std::string> rows;
            for (const auto& [name, state] : NmTableCreationTest::RowStates(Root() + "/tables/" + id + ".sqlite3"))
                rows.insert(name);
            std::set<std::string> folders;
            for (const auto& entry : std::filesystem::directory_iterator(bank))
                if (entry.is_directory())
                    folders.insert(entry.path().filename().string());
            EXPECT_EQ(folders, rows);
            for (const std::string& name : folders)
            {
                EXPECT_FALSE(HasTempSuffix(name)) << name;
            }
        }
        return started;
    }

    // The banks and their table database in step, as a database that attached them leaves them.
    static void KeyBanks(const std::string& root)
    {
        TableDatabase database(root + "/tables", NmTableCreationTest::Pragmas);
        for (const auto& [id, folder] : {std::pair{"bank-a", "/bankA"}, std::pair{"bank-b", "/bankB"}})
        {
            const std::string key = std::string("5e0c7d1a-3b2f-4e8a-b6d1-0f3c2a4e6b8") + (folder[5] == 'A' ? "a" : "b");
            CmStorageSyncKey::Write(NmFile::CmDirectory(root + folder), key);
            database.Register(id);
            database.SetSyncKey(id, key);
        }
        database.UnregisterAllStorages();
    }

    // A live table with its records on disk, as a later load finds it.
    static void Stored(SmMasterWorld& world, const std::string& name, const std::vector<uint64_t>& begins)
    {
        const table_t table = world.Create(name, world.first);
        SmMasterWorld::Write(*table, begins);
        table->WriteCacheInformation();
        table->Close();
    }
    static void StoredArchive(SmMasterWorld& world, const std::string& liveName, const std::string& name,
                              const SmWorldBank& bank, uint64_t begin)
    {
        const table_t table = world.Archive(liveName, name, bank, {begin});
        table->Open();
        table->WriteCacheInformation();
        table->Close();
    }

    // The table came into service in the bank with the archive source and records given.
    static void ExpectTable(const started_t& started, const std::string& name, const char* bank,
                            const std::set<std::string>& sources, const Names& records)
    {
        SCOPED_TRACE(name);
        const auto table = started.find(name);
        ASSERT_NE(started.end(), table) << "not in service";
        EXPECT_EQ(bank, table->second.bank);
        EXPECT_EQ(1u, sources.count(table->second.archiveSource)) << table->second.archiveSource;
        EXPECT_EQ(records, table->second.records);
    }

    std::string Root() const { return m_root.Path().string(); }
    void MakeArchiveSuite();
    // The dump's table says "discard" from the writer's opening until it is filed with its
    // target; the tables around it keep their records throughout.
    void DumpSuite();
    // The content stays behind as a local archive in the old bank; the name goes to the new one.
    void MoveSuite();

    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
};

const std::vector<std::string> FirstBankTables = {"Cam 1", "Cam 2", "Cam 2_a", "Src", "Cam 1_d", "Cam", "Cam_a"};
} // namespace

void MasterTableCrashTest::MakeArchiveSuite()
{
    Suite(
        [](SmMasterWorld& world)
        {
            Stored(world, "Cam 1", {500});
            Stored(world, "Cam 2", {300});
            StoredArchive(world, "Cam 2", "Cam 2_a", world.first, 100);
            StoredArchive(world, "Cam 2", "Cam 2_b", world.second, 200);
        },
        [](SmMasterWorld& world)
        {
            world.Load(world.first, FirstBankTables);
            world.Load(world.second, {"Cam 2_b"});
            world.Master("Cam 2").Public_MakeTableArchiveOfOtherTable(world.Master("Cam 1"), "Cam 2", "Cam 1");
        },
        {RecordOf("Cam 2_a", 100), RecordOf("Cam 2_b", 200), RecordOf("Cam 2", 300), RecordOf("Cam 1", 500)},
        [](const started_t& started, bool returned)
        {
            // Each table keeps its source until its own turn comes.
            const auto turned = [&](const char* before) -> std::set<std::string> {
                return returned ? std::set<std::string>{"Cam 1"} : std::set<std::string>{before, "Cam 1"};
            };
            EXPECT_EQ(4u, started.size());
            ExpectTable(started, "Cam 1", "bank-a", {""}, {RecordOf("Cam 1", 500)});
            ExpectTable(started, "Cam 2", "bank-a", turned(""), {RecordOf("Cam 2", 300)});
            ExpectTable(started, "Cam 2_a", "bank-a", turned("Cam 2"), {RecordOf("Cam 2_a", 100)});
            ExpectTable(started, "Cam 2_b", "bank-b", turned("Cam 2"), {RecordOf("Cam 2_b", 200)});
        });
}

void MasterTableCrashTest::DumpSuite()
{
    Suite(
        [](SmMasterWorld& world)
        {
            Stored(world, "Cam 1", {500});
            Stored(world, "Src", {100, 200});
            world.Create("Cam 1_d", world.first)->Close();
        },
        [](SmMasterWorld& world)
        {
            world.Load(world.first, FirstBankTables);
            MasterTable& master = world.Master("Cam 1_d");
            const auto writer = master.OpenTableDumpWriter();
            const table_t source = world.manager->FindTable(NmCommon::cistring_t("Src"));
            const table_t dumped = world.manager->FindTable(NmCommon::cistring_t("Cam 1_d"));
            source->Open();
            const auto reader = source->OpenDumpReader();
            CmChunk chunk;
            while (source->GetNextChunk(reader, chunk))
                dumped->PutNextChunk(writer, chunk);
            source->CloseDumpReader(reader);
            source->Close();
            master.CloseTableDumpWriter("Cam 1_d", writer, false, "Cam 1", world.Master("Cam 1"));
        },
        {RecordOf("Src", 100), RecordOf("Src", 200), RecordOf("Cam 1", 500)},
        [](const started_t& started, bool returned)
        {
            ExpectTable(started, "Cam 1", "bank-a", {""}, {RecordOf("Cam 1", 500)});
            ExpectTable(started, "Src", "bank-a", {""}, {RecordOf("Src", 100), RecordOf("Src", 200)});
            // Discarded, or the empty table it was, until it is filed with the whole dump.
            const auto dumped = started.find("Cam 1_d");
            if (dumped == started.end())
            {
                EXPECT_FALSE(returned) << "the dump is gone";
                return;
            }
            const bool filed = dumped->second.archiveSource == "Cam 1";
            EXPECT_TRUE(filed || !returned);
            const Names whole = {RecordOf("Src", 100), RecordOf("Src", 200)};
            EXPECT_EQ(filed ? whole : Names(), dumped->second.records);
        },
        "Cam 1_d");
}

void MasterTableCrashTest::MoveSuite()
{
    Suite(
        [](SmMasterWorld& world)
        {
            Stored(world, "Cam", {100, 200});
            StoredArchive(world, "Cam", "Cam_a", world.first, 50);
        },
        [](SmMasterWorld& world)
        {
            world.Load(world.first, FirstBankTables);
            world.Master("Cam").Public_MoveTableToOtherBank(world.store, "Cam", world.second.Directory(),
                                                            *world.second.bank, SmMoveSettings(), false);
        },
        {RecordOf("Cam_a", 50), RecordOf("Cam", 100), RecordOf("Cam", 200)},
        [](const started_t& started, bool returned)
        {
            ExpectTable(started, "Cam_a", "bank-a", {"Cam"}, {RecordOf("Cam_a", 50)});
            std::string local;
            for (const auto& [name, table] : started)
                if (name.rfind("Cam_LOCAL_", 0) == 0)
                {
                    EXPECT_TRUE(local.empty()) << "a second local archive " << name;
                    local = name;
                    ExpectTable(started, name, "bank-a", {"Cam"}, {RecordOf("Cam", 100), RecordOf("Cam", 200)});
                }
            const auto live = started.find("Cam");
            // The records are in the old live table until the local archive holds them.
            if (local.empty())
            {
                EXPECT_FALSE(returned);
                ExpectTable(started, "Cam", "bank-a", {""}, {RecordOf("Cam", 100), RecordOf("Cam", 200)});
            }
            else if (live != started.end())
            {
                EXPECT_EQ(Names{}, live->second.records);
                EXPECT_EQ("", live->second.archiveSource);
            }
            EXPECT_EQ(local.empty() ? 2u : live == started.end() ? 2u : 3u, started.size());
            if (returned)
            {
                ASSERT_NE(started.end(), live);
                EXPECT_EQ("bank-b", live->second.bank);
            }
        });
}

TEST_P(MasterTableCrashTest, MakeTableArchiveOfOtherTable)
{
    MakeArchiveSuite();
}

TEST_P(MasterTableCrashTest, DumpWriterOpenAndClose)
{
    DumpSuite();
}

TEST_P(MasterTableCrashTest, MoveTableToOtherBank)
{
    MoveSuite();
}

INSTANTIATE_TEST_SUITE_P(EachModeAndThird, MasterTableCrashTest, ::testing::ValuesIn(CrashShares()),
                         [](const ::testing::TestParamInfo<SmCrashShare>& info) { return NameOf(info.param); });
} // namespace NmDatabase
