#include "Database/Archive/Master/ArchiveExecution.h"

#include "Database/Archive/Master/ArchiveExecutionTestSupport.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace NmDatabase::NmArchiveExecutionTest
{
namespace
{
constexpr uint64_t SourceRecords = 6;

// An archive run cut at every journaled change of the run in every power-loss mode, then both
// banks as their next load settles them from the rows: a row at 0 loads its table as it is, a
// row at 1 (or none) discards it. Every record of the source must load from one of the two.
class ArchiveExecutionCrashTest : public ::testing::Test
{
protected:
    void Suite(bool prune)
    {
        // Made once and copied before each run: the banks as a finished load left them.
        Names records;
        const std::string made = m_made.Path().string();
        {
            SmArchiveWorld world(made, true);
            world.MakeLiveAndArchive(SourceRecords);
            records = world.Records("cam1_LOCAL");
        }
        NmTestSupport::CmCrashRun run(
            Root(),
            [&](const std::string& root)
            { std::filesystem::copy(made, root, std::filesystem::copy_options::recursive); },
            [&](NmTestSupport::CmCrashRun& self)
            {
                SmArchiveWorld world(Root(), false);
                world.Load(world.source, "cam1");
                world.Load(world.source, "cam1_LOCAL", "cam1");
                task_t task = world.Task();
                task.m_pruneSubRecords = prune;
                if (world.execution->Archive(world.progress, task) == ArchiveExecution::Archived)
                    self.Acknowledge("archived");
            });
        const uint64_t changes = run.CountChanges();
        ASSERT_EQ(SourceRecords, records.size());
        ASSERT_FALSE(run.Acknowledged().empty());
        ASSERT_GT(changes, 2u);
        NmTestSupport::AtEveryCrash(run, changes, 1,
                                    [&](uint64_t, NmPlatform::EmPowerLoss, const std::string&)
                                    { Check(!run.Acknowledged().empty(), records); });
    }

    void Check(bool returned, const Names& records)
    {
        SmArchiveWorld world(Root(), false);
        const auto [sourceRows, archiveRows] = world.RowStates();
        ASSERT_EQ(1u, sourceRows.count("cam1"));
        EXPECT_EQ(0, sourceRows.at("cam1"));
        const auto state = [](const std::map<std::string, int>& rows, const std::string& name)
        { return rows.count(name) != 0 ? rows.at(name) : -1; };
        const int source = state(sourceRows, "cam1_LOCAL");
        const std::string name =
            ArchiveExecution::MakeArchiveName("cam1", NmTimeStamp::CmTimeStamp::FromTicks(T0 + SourceRecords * Second));
        const int archive = state(archiveRows, name);
        // Nothing else reaches either storage: a table under another name would be a stray.
        EXPECT_EQ(sourceRows.size(), source == -1 ? 1u : 2u);
        EXPECT_EQ(archiveRows.size(), archive == -1 ? 0u : 1u);

        // The one transaction that moves the records: exactly one of the two loads as it is.
        EXPECT_NE(source == 0, archive == 0) << "source row " << source << ", archive row " << archive;
        if (source == 0)
        {
            EXPECT_EQ(records, world.RecordsOnDisk(world.source, "cam1_LOCAL"));
        }
        if (archive == 0)
        {
            EXPECT_EQ(records, world.RecordsOnDisk(world.archive, name)) << "an archive registered before it was whole";
        }
        // Without a row a folder is left to nobody: a table folder is only ever made under a row.
        if (archive == -1)
        {
            EXPECT_FALSE(std::filesystem::exists(world.archive.path + "/" + name));
        }
        if (source == -1)
        {
            EXPECT_FALSE(std::filesystem::exists(world.source.path + "/cam1_LOCAL"));
        }
        if (returned)
        {
            EXPECT_EQ(-1, source);
            EXPECT_EQ(0, archive);
        }
    }

    std::string Root() const { return m_root.Path().string(); }

    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
    NmTestSupport::CmTempDirectory m_made;
};

TEST_F(ArchiveExecutionCrashTest, ACopiedArchiveLosesNoRecordAtAnyCrash)
{
    Suite(false);
}

TEST_F(ArchiveExecutionCrashTest, APrunedArchiveLosesNoRecordAtAnyCrash)
{
    Suite(true);
}
} // namespace
} // namespace NmDatabase::NmArchiveExecutionTest
