// Power lost at each journaled change of the master table's operations that move tables
// between master tables: every table whose records were written before keeps a row that the
// next load keeps (nothing pending, or its archive source being changed) and its records, and an
// operation that returned has left every row settled.
#include "Database/Archive/Master/MasterTable.h"

#include "Database/Archive/Master/MasterTableTestSupport.h"
#include "Database/Core/Chunk.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmMasterTableTest;
using table_t = ITableCreateDelete::table_t;

// A table the check expects: its bank, the begin of its first record, and the archive source
// it has once the operation returned.
struct SmExpected
{
    const char* name;
    bool secondBank;
    uint64_t begin;
    const char* finalSource;
};

class MasterTableCrashTest : public ::testing::Test
{
protected:
    using work_t = std::function<void(SmMasterWorld& world)>;
    using check_t = std::function<void(SmMasterWorld& world, bool returned)>;

    // `keptStates` are the row states a crash may leave on a table that must survive. The crash
    // points are shared out among `parts` tests (the one whose number is the point's remainder),
    // so that long suites run side by side.
    void Suite(const work_t& prepare, const work_t& operation, const std::vector<SmExpected>& expected,
               const std::string& keptStates, const check_t& more, uint64_t part, uint64_t parts)
    {
        NmTestSupport::CmCrashRun run(
            Root(),
            [&](const std::string& root)
            {
                SmMasterWorld world(root, true);
                prepare(world);
            },
            [&](NmTestSupport::CmCrashRun& self)
            {
                SmMasterWorld world(Root(), false);
                operation(world);
                self.Acknowledge("done");
            });
        const uint64_t changes = run.CountChanges();
        ASSERT_GT(changes, 2u);
        for (uint64_t point = 1; point <= changes + 1; ++point)
        {
            if (point % parts != part)
                continue;
            for (const auto mode : {NmPlatform::EmPowerLoss::KeepAll, NmPlatform::EmPowerLoss::DropUnsynced,
                                    NmPlatform::EmPowerLoss::TearUnsynced})
            {
                run.Run(point, mode, 0);
                SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes) + ", mode " +
                             std::to_string(static_cast<int>(mode)));
                Check(expected, keptStates, !run.Acknowledged().empty(), more);
                if (HasFailure())
                    return;
            }
        }
    }

    void Check(const std::vector<SmExpected>& expected, const std::string& keptStates, bool returned,
               const check_t& more)
    {
        SmMasterWorld world(Root(), false);
        if (more)
            more(world, returned);
        for (const SmExpected& table : expected)
        {
            SCOPED_TRACE(table.name);
            const SmWorldBank& bank = table.secondBank ? world.second : world.first;
            const std::map<std::string, std::string> rows = RowsByName(world.RowsOf(bank));
            const auto row = rows.find(table.name);
            ASSERT_NE(rows.end(), row) << "the row of a table with acknowledged records is gone";
            EXPECT_NE(std::string::npos, (returned ? std::string("0") : keptStates).find(row->second)) << row->second;
            ASSERT_TRUE(world.FolderExists(bank, table.name));
            const table_t reopened = world.Reopen(bank, table.name);
            EXPECT_EQ(At(table.begin), SmMasterWorld::FirstBegin(*reopened));
            if (returned)
            {
                EXPECT_EQ(table.finalSource, reopened->GetArchiveSource());
            }
            reopened->Close();
        }
    }

    static std::map<std::string, std::string> RowsByName(const std::string& text)
    {
        std::map<std::string, std::string> rows;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            const size_t space = line.rfind(' ');
            rows[line.substr(0, space)] = line.substr(space + 1);
        }
        return rows;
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

    std::string Root() const { return m_root.Path().string(); }
    void MakeArchiveSuite(uint64_t part);
    // The dump's table says "discard" from the writer's opening until it is filed with its
    // target; the tables around it keep their records throughout.
    void DumpSuite(uint64_t part);

    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
};

const std::vector<std::string> FirstBankTables = {"Cam 1", "Cam 2", "Cam 2_a", "Src", "Cam 1_d"};
} // namespace

void MasterTableCrashTest::MakeArchiveSuite(uint64_t part)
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
        {{"Cam 1", false, 500, ""},
         {"Cam 2", false, 300, "Cam 1"},
         {"Cam 2_a", false, 100, "Cam 1"},
         {"Cam 2_b", true, 200, "Cam 1"}},
        "06", nullptr, part, 3);
}

TEST_F(MasterTableCrashTest, MakeTableArchiveOfOtherTableFirstThird)
{
    MakeArchiveSuite(0);
}

TEST_F(MasterTableCrashTest, MakeTableArchiveOfOtherTableSecondThird)
{
    MakeArchiveSuite(1);
}

TEST_F(MasterTableCrashTest, MakeTableArchiveOfOtherTableLastThird)
{
    MakeArchiveSuite(2);
}

void MasterTableCrashTest::DumpSuite(uint64_t part)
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
        {{"Cam 1", false, 500, ""}, {"Src", false, 100, ""}}, "0",
        [](SmMasterWorld& world, bool returned)
        {
            // Before its row says discard, the table is the empty one it was; once the row is
            // settled again, the table holds the dump and belongs to its target.
            const std::string state = RowsByName(world.RowsOf(world.first))["Cam 1_d"];
            EXPECT_TRUE(state == "0" || (state == "1" && !returned)) << state;
            if (state != "0")
                return;
            const table_t dumped = world.Reopen(world.first, "Cam 1_d");
            const bool filed = dumped->GetArchiveSource() == "Cam 1";
            EXPECT_EQ(filed, returned || SmMasterWorld::FirstBegin(*dumped) != NmTimeStamp::CmTimeStamp());
            if (filed)
            {
                EXPECT_EQ(At(100), SmMasterWorld::FirstBegin(*dumped));
            }
            dumped->Close();
        },
        part, 3);
}

TEST_F(MasterTableCrashTest, DumpWriterOpenAndCloseFirstThird)
{
    DumpSuite(0);
}

TEST_F(MasterTableCrashTest, DumpWriterOpenAndCloseSecondThird)
{
    DumpSuite(1);
}

TEST_F(MasterTableCrashTest, DumpWriterOpenAndCloseLastThird)
{
    DumpSuite(2);
}
} // namespace NmDatabase
