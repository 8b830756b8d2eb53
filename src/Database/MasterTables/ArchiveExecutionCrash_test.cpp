#include "Database/MasterTables/ArchiveExecution.h"

#include "Database/MasterTables/ArchiveExecutionTestSupport.h"
#include "Database/BankLoader/LoaderTestSupport.h"
#include "Database/BankLoader/RecoveryTestSupport.h"
#include "Database/BankLoader/TableRecoveryActionHandler.h"
#include "Database/Banks/TableBank.h"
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
constexpr uint64_t SourceRecords = 3;

// An archive run cut at every journaled change of the run in a power-loss mode, then both
// banks loaded as the next start loads them: the storage bank loader finds their tables and
// recovery settles what each row asks. Every record of the source must load from one of the two.
class ArchiveExecutionCrashTest : public ::testing::Test
{
protected:
    void Suite(bool prune, NmPlatform::EmPowerLoss mode)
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
        for (uint64_t point = 1; point <= changes + 1 && !HasFailure(); ++point)
        {
            run.Run(point, mode);
            SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes));
            Check(!run.Acknowledged().empty(), records);
        }
    }

    // The tables a load of the bank keeps, as the storage bank loader finds them and recovery
    // settles each one, with the media records each table holds.
    std::map<std::string, Names> LoadBank(const std::string& name, const char* id)
    {
        std::map<std::string, Names> kept;
        NmLoaderTest::SmLoadWorld world(Root(), name, true, id);
        const storageloadinfo_t result = world.Load();
        SmServerParameters parameters;
        Signatures::CmCertificate certificate;
        CmTableFactory factory(&parameters, certificate, 3600, &world.sink);
        NmLoaderTest::CmLoaderActions loader;
        TableRecoveryActionHandler handler(*world.bank, *world.database, factory, world.sink, loader);
        std::list<std::string> folders;
        for (const SmTableLoadInfo& entry : result.entries)
        {
            SmTableOpenInfo record;
            static_cast<SmTableLoadInfo&>(record) = entry;
            if (!handler.HandleRecoveryActions(record, folders))
                continue;
            const std::shared_ptr<CmTableBank> bank =
                record.m_tableBank ? record.m_tableBank
                                   : world.bank->OpenTableBank(record.m_name, world.repairInfo).m_tableBank;
            const table_t table = factory.CreateTable(bank);
            kept[record.m_name] = ColumnRecords(dynamic_cast<CmTable&>(*table), MediaName);
        }
        EXPECT_TRUE(loader.unrepairable.empty()) << loader.unrepairable.front();
        return kept;
    }

    void Check(bool returned, const Names& records)
    {
        const std::string name =
            ArchiveExecution::MakeArchiveName("cam1", NmTimeStamp::CmTimeStamp::FromTicks(T0 + SourceRecords * Second));
        const std::map<std::string, Names> source = LoadBank("source", SourceId);
        const std::map<std::string, Names> archive = LoadBank("archive", ArchiveId);
        ASSERT_EQ(1u, source.count("cam1"));
        const bool sourceKept = source.count("cam1_LOCAL") != 0;
        const bool archiveKept = archive.count(name) != 0;
        // Nothing else reaches either bank: a table under another name would be a stray.
        EXPECT_EQ(sourceKept ? 2u : 1u, source.size());
        EXPECT_EQ(archiveKept ? 1u : 0u, archive.size());
        // The one transaction that moves the records: exactly one of the two is kept, and whole.
        EXPECT_NE(sourceKept, archiveKept);
        if (sourceKept)
        {
            EXPECT_EQ(records, source.at("cam1_LOCAL"));
        }
        if (archiveKept)
        {
            EXPECT_EQ(records, archive.at(name)) << "an archive registered before it was whole";
        }
        // What the load discarded is gone from the folders and from the rows.
        EXPECT_EQ(sourceKept ? "cam1 0\ncam1_LOCAL 0\n" : "cam1 0\n",
                  NmTableCreationTest::Rows(Root() + "/tables/" + SourceId + ".sqlite3"));
        EXPECT_EQ(archiveKept ? name + " 0\n" : "",
                  NmTableCreationTest::Rows(Root() + "/tables/" + ArchiveId + ".sqlite3"));
        EXPECT_EQ(sourceKept ? "cam1 cam1_LOCAL" : "cam1", Folders(Root() + "/source"));
        EXPECT_EQ(archiveKept ? name : "", Folders(Root() + "/archive"));
        if (returned)
        {
            EXPECT_FALSE(sourceKept);
            EXPECT_TRUE(archiveKept);
        }
    }

    // The table folders of the bank, in name order.
    static std::string Folders(const std::string& bank)
    {
        std::string names;
        for (const std::string& folder : SmArchiveWorld::Folders(SmArchiveWorld::SmBank{bank, ""}))
            names += (names.empty() ? "" : " ") + folder;
        return names;
    }

    std::string Root() const { return m_root.Path().string(); }

    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
    NmTestSupport::CmTempDirectory m_made;
};

// One test per kind of archive and power loss, so that each stays well inside the test time limit.
TEST_F(ArchiveExecutionCrashTest, ACopiedArchiveLosesNoRecordWhenTheProcessDies)
{
    Suite(false, NmPlatform::EmPowerLoss::KeepAll);
}

TEST_F(ArchiveExecutionCrashTest, ACopiedArchiveLosesNoRecordWhenPowerIsLost)
{
    Suite(false, NmPlatform::EmPowerLoss::DropUnsynced);
}

TEST_F(ArchiveExecutionCrashTest, ACopiedArchiveLosesNoRecordWhenPowerIsLostWithTornWrites)
{
    Suite(false, NmPlatform::EmPowerLoss::TearUnsynced);
}

TEST_F(ArchiveExecutionCrashTest, APrunedArchiveLosesNoRecordWhenTheProcessDies)
{
    Suite(true, NmPlatform::EmPowerLoss::KeepAll);
}

TEST_F(ArchiveExecutionCrashTest, APrunedArchiveLosesNoRecordWhenPowerIsLost)
{
    Suite(true, NmPlatform::EmPowerLoss::DropUnsynced);
}

TEST_F(ArchiveExecutionCrashTest, APrunedArchiveLosesNoRecordWhenPowerIsLostWithTornWrites)
{
    Suite(true, NmPlatform::EmPowerLoss::TearUnsynced);
}
} // namespace
} // namespace NmDatabase::NmArchiveExecutionTest
