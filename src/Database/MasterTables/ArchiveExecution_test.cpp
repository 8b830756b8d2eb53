/*
 * Archives small tables between two real banks in a temporary directory and compares what is left
 * with what was there before. A test makes the live table "cam1" and its archive "cam1_LOCAL" in
 * the source bank, runs `Archive` on a task into the archive bank, then looks at the returned
 * status, the manager, the register of archives, the SQLite rows, the folders and the
 * reservations, since a run has to keep these in step. Refused and stopped runs are checked the
 * same way, with the source expected intact. The pruning decision is tested on its own through
 * `Archive_PrepareToArchive`.
 */
#include "Database/MasterTables/ArchiveExecution.h"

#include "Database/MasterTables/ArchiveExecutionTestSupport.h"
#include "Database/Records/ConfigurationChange.h"
#include "Database/Tables/TableTime.h"

#include "Platform/FipsMode/FipsMode.h"

#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace NmDatabase::NmArchiveExecutionTest
{
namespace
{

// GoogleTest builds a new fixture for each test, so a test starts with fresh, empty banks. The
// tests that loop over cases leave `m_world` idle and build a world per case, because a run
// changes the banks it works on.
class ArchiveExecutionTest : public ::testing::Test
{
protected:
    // The records are one second long and follow each other without a gap, so the last one ends at
    // `first + records * Second`: 6 records from T0 end at T0 + 6 s. The name is built from that
    // end, in the time zone in force at the call.
    std::string ExpectedName(uint64_t records, uint64_t first = T0) const
    {
        return ArchiveExecution::MakeArchiveName("cam1", NmTimeStamp::CmTimeStamp::FromTicks(first + records * Second));
    }
    // Returns the message so that a test can tell one failure from another; "none" means that the
    // call returned normally. Exceptions of types other than `CmError` pass through and fail the
    // test.
    std::string ErrorOf(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const NmError::CmError& error)
        {
            return error.GetMessage();
        }
        return "none";
    }

    // Must stay declared before `m_world`: the world creates its banks below this path, and
    // members are destroyed in reverse order, so the world closes its files before the directory
    // goes.
    NmTestSupport::CmTempDirectory m_root;
    SmArchiveWorld m_world{m_root.Path().string(), true};
};

TEST_F(ArchiveExecutionTest, ACopiedArchiveHoldsEveryRecordAndReplacesTheSource)
{
    // Gives records T0 to T0 + 6 s in "cam1_LOCAL", while the single record of "cam1" starts where
    // they end.
    m_world.MakeLiveAndArchive(6);
    // Read before the run, because the source table no longer exists afterwards.
    const Names records = m_world.Records("cam1_LOCAL");
    ASSERT_EQ(6u, records.size());

    EXPECT_EQ(ArchiveExecution::Archived, m_world.execution->Archive(m_world.progress, m_world.Task()));
    const std::string name = ExpectedName(6);
    EXPECT_EQ(records, m_world.Records(name));
    EXPECT_EQ("cam1", m_world.manager->FindExistingTable(name)->GetArchiveSource());
    EXPECT_EQ((Names{"cam1", name}), m_world.Registered());
    EXPECT_EQ(Names{name}, m_world.ArchiveNames());
    // The source's row must be gone altogether, not just marked for discarding, and the new
    // table's row must have reached 0, the settled state.
    EXPECT_EQ("cam1 0\n", m_world.Rows(m_world.source));
    EXPECT_EQ(name + " 0\n", m_world.Rows(m_world.archive));
    EXPECT_EQ(Names{"cam1"}, SmArchiveWorld::Folders(m_world.source));
    EXPECT_EQ(Names{name}, SmArchiveWorld::Folders(m_world.archive));
    // Both names have to be free again, or later operations on them would be refused.
    EXPECT_FALSE(m_world.reservations->IsReserved("cam1_LOCAL"));
    EXPECT_FALSE(m_world.reservations->IsReserved(name));
}

// The statuses that leave no archive: an empty source goes, a missing live table and a cancelled
// copy keep the source as it was.
TEST_F(ArchiveExecutionTest, EmptySourceMissingLiveTableAndCancelledCopyMakeNoArchive)
{
    struct Case
    {
        const char* label;
        uint64_t records;
        const char* live;
        // Handed to the progress object; SIZE_MAX lets the run go through, 1 stops the copy early.
        size_t stopAfter;
        int32_t status;
        bool sourceKept;
    };
    // "cam9" is a name that no table in this world has, so the source has records but its live
    // table cannot be found.
    const Case cases[] = {
        {"empty source", 0, "cam1", SIZE_MAX, ArchiveExecution::SourceWasEmpty, false},
        {"no live table", 4, "cam9", SIZE_MAX, ArchiveExecution::LiveTableMissing, true},
        {"cancelled copy", 4, "cam1", 1, ArchiveExecution::CopyCancelled, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        NmTestSupport::CmTempDirectory root;
        SmArchiveWorld world(root.Path().string(), true);
        world.MakeLiveAndArchive(c.records);
        const Names records = world.Records("cam1_LOCAL");
        world.progress.stopAfter = c.stopAfter;

        EXPECT_EQ(c.status, world.execution->Archive(world.progress, world.Task("cam1_LOCAL", c.live)));
        // Holds for all three statuses: even the cancelled copy must take back the row and folder
        // it had begun in the archive bank.
        EXPECT_EQ("", world.Rows(world.archive));
        EXPECT_EQ(Names{}, SmArchiveWorld::Folders(world.archive));
        EXPECT_FALSE(world.reservations->IsReserved("cam1_LOCAL"));
        if (c.sourceKept)
        {
            EXPECT_EQ(records, world.Records("cam1_LOCAL"));
            EXPECT_EQ((Names{"cam1", "cam1_LOCAL"}), world.Registered());
            EXPECT_EQ(Names{"cam1_LOCAL"}, world.ArchiveNames());
            EXPECT_EQ("cam1 0\ncam1_LOCAL 0\n", world.Rows(world.source));
        }
        else
        {
            EXPECT_EQ(Names{"cam1"}, world.Registered());
            EXPECT_EQ(Names{}, world.ArchiveNames());
            EXPECT_EQ("cam1 0\n", world.Rows(world.source));
            EXPECT_EQ(Names{"cam1"}, SmArchiveWorld::Folders(world.source));
        }
    }
}

// The name holds the local time of the source's last data; a name that is taken gets a suffix.
TEST_F(ArchiveExecutionTest, TheNameIsTheLocalEndTimeAndStaysUnique)
{
    const NmTestSupport::CmScopedTimeZone zone("Asia/Kolkata");
    // 1999-12-31 18:29:58 UTC is 23:59:58 in Kolkata (UTC+05:30).
    const NmTimeStamp::CmTimeStamp end(1999, 12, 31, 18, 29, 58, 0, true);
    // Two records of one second starting 2 s before `end` make the source's data finish exactly at
    // `end`.
    m_world.MakeLiveAndArchive(2, end.GetTicks() - 2 * Second);
    EXPECT_EQ("cam1_ARCHIVE_1999-12-31_23-59-58", ArchiveExecution::MakeArchiveName("cam1", end));
    // Takes the expected name beforehand. This table is not filed in the register, so
    // `ArchiveNames` below lists just the new one, and its 2 records tell it from this table's
    // single one.
    m_world.MakeTable(m_world.archive, "cam1_ARCHIVE_1999-12-31_23-59-58", T0, 1);

    EXPECT_EQ(ArchiveExecution::Archived, m_world.execution->Archive(m_world.progress, m_world.Task()));
    EXPECT_EQ(Names{"cam1_ARCHIVE_1999-12-31_23-59-58_1"}, m_world.ArchiveNames());
    EXPECT_EQ(2u, m_world.Records("cam1_ARCHIVE_1999-12-31_23-59-58_1").size());
}

// Records still buffered inside the commit window stop the archive unless the task discards them.
TEST_F(ArchiveExecutionTest, BufferedRecordsInTheCommitWindowFailUnlessDiscarded)
{
    m_world.MakeLiveAndArchive(3);
    // Held past its deletion, as its writer would hold it.
    const table_t held = m_world.manager->FindExistingTable("cam1_LOCAL");
    // Stays valid after the second run deletes the table only because `held` still shares
    // ownership of the object.
    auto& source = dynamic_cast<CmTable&>(*held);
    source.Open();
    source.SetPrebufferMode(1, NmTimeStamp::CmTimeSpan::FromTicks(60 * Second));
    source.BeginBufferingRecords();
    const uint64_t now = NmTableTime::Now().GetTicks();
    const auto handle = source.OpenTableWriteCursor();
    // The record ended 9 seconds ago, well within the 60 seconds set above, so it is still
    // buffered when the archive is tried.
    CmRecord buffered = MakeRecord(now - 10 * Second, now - 9 * Second, 0, "young");
    // The writer stays: closing its cursor would commit what it buffered.
    source.AddRecords(handle, {source.GetColumnId(handle, NmCommon::cistring_t(MediaName))}, {{&buffered, 0}}, 0);
    ASSERT_TRUE(source.HasBufferedRecords());
    // Read while "young" is still buffered; the finished archive must match this list exactly.
    const Names committed = m_world.Records("cam1_LOCAL");

    task_t task = m_world.Task();
    EXPECT_EQ("Table contains buffered records within the commit window and cannot be archived at this moment!",
              ErrorOf([&] { m_world.execution->Archive(m_world.progress, task); }));
    // The refused run must leave the buffer, the rows and the reservation as they were, so that
    // the same task can be tried again with the discard flag.
    EXPECT_TRUE(source.HasBufferedRecords());
    EXPECT_EQ("cam1 0\ncam1_LOCAL 0\n", m_world.Rows(m_world.source));
    EXPECT_EQ("", m_world.Rows(m_world.archive));
    EXPECT_FALSE(m_world.reservations->IsReserved("cam1_LOCAL"));

    task.m_discardBufferedRecords = true;
    EXPECT_EQ(ArchiveExecution::Archived, m_world.execution->Archive(m_world.progress, task));
    EXPECT_FALSE(source.HasBufferedRecords());
    // The writer's table is gone with the archive: its cursor cannot close cleanly any more.
    EXPECT_THROW(source.CloseTableWriteCursor(handle), NmError::CmError);
    source.Close();
    const Names names = m_world.ArchiveNames();
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(committed, m_world.Records(names.front()));
}

// Whether the archive is pruned: only when asked for, permitted by the live table, not locked
// by a sticker, and not DES in FIPS mode.
TEST_F(ArchiveExecutionTest, PruningIsChosenOnlyWhenAskedPermittedUnlockedAndApproved)
{
    struct Case
    {
        const char* label;
        bool pruneSubRecords;
        uint64_t thinningSeconds;
        bool permitted;
        bool locked;
        bool fips;
        // 0 leaves the source unencrypted; the labels below give 1 as DES and 2 as AES.
        uint32_t algorithm;
        bool prune;
    };
    // Each refusing row also asks for pruning, so a single condition is what turns it off. The
    // last two rows show that neither FIPS mode nor DES is enough alone.
    const Case cases[] = {
        {"sub-records", true, 0, true, false, false, 0, true},
        {"thinning", false, 10, true, false, false, 0, true},
        {"neither asked", false, 0, true, false, false, 0, false},
        {"not permitted", true, 10, false, false, false, 0, false},
        {"locked", true, 10, true, true, false, 0, false},
        {"DES in FIPS mode", true, 0, true, false, true, 1, false},
        {"AES in FIPS mode", true, 0, true, false, true, 2, true},
        {"DES without FIPS mode", true, 0, true, false, false, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        NmTestSupport::CmTempDirectory root;
        SmArchiveWorld world(root.Path().string(), true);
        const table_t source = world.MakeLiveAndArchive(2);
        SmTableConfigurationChange change;
        change.m_firstFlag = c.permitted;
        // The permission is set on the live table, whereas the sticker lock and the encryption
        // below are set on the source.
        world.manager->FindExistingTable("cam1")->ApplyConfiguration(change);
        source->SetStickerFlag(c.locked);
        if (c.algorithm != 0)
            source->EnableEncryption(SmEncryptionSettings{c.algorithm, 1024, "archive-secret16"});
        NmPlatform::CmFipsModeFaultScope fips;
        // Switched after the source has its encryption, so the mode bears on the preparation and
        // not on the setup.
        NmPlatform::CmFipsModeFaults::Inject(c.fips);
        task_t task = world.Task();
        task.m_pruneSubRecords = c.pruneSubRecords;
        task.m_thinningSpan = NmTimeStamp::CmTimeSpan::FromTicks(static_cast<int64_t>(c.thinningSeconds * Second));

        // `Archive` takes the source name itself; calling the preparation directly leaves that to
        // the test.
        TableReservationsScope scope(*world.reservations, "cam1_LOCAL");
        const SmArchivePreparation prep = world.execution->Archive_PrepareToArchive(task);
        EXPECT_EQ(c.prune, prep.m_prune);
        EXPECT_EQ(c.algorithm, prep.m_encryption.m_algorithm);
        EXPECT_EQ("lobby", prep.m_description);
        EXPECT_EQ("group-1", prep.m_group);
        EXPECT_EQ(SourceId, prep.m_storageId);
        EXPECT_FALSE(prep.m_sourceEmpty);
        // Two records of one second from T0 end at T0 + 2 s. A time that was never read would
        // still be 1970-01-01.
        EXPECT_EQ(T0 + 2 * Second, prep.m_endTime.GetTicks());
    }
}

// A pruned archive keeps the source's encryption and the records the pruning keeps.
TEST_F(ArchiveExecutionTest, APrunedArchiveIsEncryptedAsTheSource)
{
    NmPlatform::CmFipsModeFaultScope fips;
    NmPlatform::CmFipsModeFaults::Inject(true);
    // Made with no records, so that all five are written after encryption is enabled.
    const table_t source = m_world.MakeLiveAndArchive(0);
    source->EnableEncryption(SmEncryptionSettings{2, 1024, "archive-secret16"});
    WriteSeconds(*source, T0, 5);
    const Names records = m_world.Records("cam1_LOCAL");
    task_t task = m_world.Task();
    task.m_pruneSubRecords = true;

    EXPECT_EQ(ArchiveExecution::Archived, m_world.execution->Archive(m_world.progress, task));
    const std::string name = ExpectedName(5);
    // Pruning is asked for, yet all five media records are expected back.
    EXPECT_EQ(records, m_world.Records(name));
    const table_t archive = m_world.manager->FindExistingTable(name);
    EXPECT_EQ(2u, archive->GetEncryptionSettings().m_algorithm);
    EXPECT_EQ("cam1", archive->GetArchiveSource());
    EXPECT_EQ(name + " 0\n", m_world.Rows(m_world.archive));
    EXPECT_EQ("cam1 0\n", m_world.Rows(m_world.source));
    // Rewritten record by record, the media files are not copies of the source's.
    EXPECT_EQ(Names{name}, SmArchiveWorld::Folders(m_world.archive));
}

// A pruning run that is stopped fails with its own error and leaves no archive table.
TEST_F(ArchiveExecutionTest, AStoppedPruningRunFailsAndLeavesNoArchive)
{
    m_world.MakeLiveAndArchive(4);
    const Names records = m_world.Records("cam1_LOCAL");
    task_t task = m_world.Task();
    task.m_pruneSubRecords = true;
    m_world.progress.stopAfter = 1;

    // A stopped file copy returns `CopyCancelled`, but a stopped pruning run throws, so callers
    // have to handle both.
    EXPECT_EQ("Operation cancelled!", ErrorOf([&] { m_world.execution->Archive(m_world.progress, task); }));
    EXPECT_EQ("", m_world.Rows(m_world.archive));
    EXPECT_EQ(Names{}, SmArchiveWorld::Folders(m_world.archive));
    EXPECT_EQ(records, m_world.Records("cam1_LOCAL"));
    EXPECT_EQ("cam1 0\ncam1_LOCAL 0\n", m_world.Rows(m_world.source));
}

TEST_F(ArchiveExecutionTest, AHeldSourceNameFailsBeforeAnythingChanges)
{
    m_world.MakeLiveAndArchive(2);
    // Plays the part of another operation that holds the name.
    m_world.reservations->Reserve("cam1_LOCAL");
    EXPECT_THROW(m_world.execution->Archive(m_world.progress, m_world.Task()), TableReservationError);
    // The failed run must not release a reservation that it did not take.
    EXPECT_TRUE(m_world.reservations->IsReserved("cam1_LOCAL"));
    EXPECT_EQ("", m_world.Rows(m_world.archive));
    EXPECT_EQ("cam1 0\ncam1_LOCAL 0\n", m_world.Rows(m_world.source));
}
} // namespace
} // namespace NmDatabase::NmArchiveExecutionTest
