/*
 * Checks which tasks the archiver queues, in what order and with what events, for scripted
 * archives and banks. Each run pairs a fresh archiver with recording doubles, while the limits,
 * split span, stop flag and bank manager come from the fixture. A test adds archives with a begin
 * time and a size, calls the archiver and compares summary lines such as "delete a1" or "high a1",
 * whose first word tells the kind of task. The list of asked banks shows where archives were
 * selected.
 */
#include "Database/MasterTables/DatabaseArchiver.h"
#include "Database/MasterTables/ArchivingTestSupport.h"
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmArchivingTest;
using Strings = std::vector<std::string>;

CmTimeSpan Days(int32_t days)
{
    return CmTimeSpan(days, 0, 0, 0);
}
CmTimeSpan Hours(int32_t hours)
{
    return CmTimeSpan(0, hours, 0, 0);
}
const CmTimeSpan Day = Days(1);
const CmTimeSpan Hour = Hours(1);
// Half the fixture's split span, so a limit plus this still lies within the margin.
const CmTimeSpan HalfHour(0, 0, 30, 0);

// Measured against the running clock, so the archiver sees ages slightly above those given; the
// cases keep well away from their limits for that reason.
CmTimeStamp Ago(const CmTimeSpan& span)
{
    return Now() - span;
}

class DatabaseArchiverTest : public ::testing::Test
{
protected:
    // One planning run's archives, tasks and events; the banks and limits are the fixture's.
    struct SmRun
    {
        // The archiver keeps references into the fixture, so limits changed there reach it and a
        // run must not outlive its test.
        explicit SmRun(DatabaseArchiverTest& test)
            : archiver(archives, test.m_repair, sink, test.m_bankManager, tasks, test.m_splitSpan, test.m_deleteLimit,
                       test.m_archiveLimit)
        {
        }

        CmScriptedArchives archives;
        CmRecordingTaskManager tasks;
        NmBankCacheTest::CmRecordingSink sink;
        // Declared last so that it is built after the doubles it refers to and destroyed before
        // them.
        CmDatabaseArchiver archiver;
    };

    // Attaches the one target directory; a move to another path fails the HasBank check.
    DatabaseArchiverTest() { AttachScriptedBank(m_bankManager, Target()); }
    std::string Target() const { return m_temp / "target"; }

    NmTestSupport::CmTempDirectory m_temp;
    CmBankManager m_bankManager;
    SmRepairInfo m_repair;
    CmTimeSpan m_splitSpan = Hour;
    // Under 100 free bytes deletes, 100 to 199 moves or, without a target, deletes, and 200 or
    // more leaves the volume alone.
    uint64_t m_deleteLimit = 100;
    uint64_t m_archiveLimit = 200;
};

TEST_F(DatabaseArchiverTest, BankWithoutArchivesIsLeftOutOfThePass)
{
    SmRun run(*this);
    CmScriptedBank empty("/banks/empty");
    // Far over its size, yet never asked: with no archive the bank drops out before its limits are
    // looked at.
    empty.m_maxSize = 10;
    empty.m_used = 1000;
    empty.m_maxAge = Day;
    CmScriptedBank full("/banks/full");
    run.archives.Add(full, "cam_1", "cam", Ago(Day), 100);

    EXPECT_FALSE(run.archiver.ApplyStorageLimits({{&empty, "v", 0}, {&full, "v", 0}}));
    // One entry, from the space step; full has no size or age limit that would lead to a second
    // selection.
    EXPECT_EQ(std::vector<uint64_t>{GetBankIdentity(full)}, run.archives.AskedBanks());
    EXPECT_EQ(Strings{"delete cam_1"}, run.tasks.Summary());
}

TEST_F(DatabaseArchiverTest, FreeSpaceBelowTheDeleteLimitOnlyDeletes)
{
    // The shortfalls are 100, 1, 50 and 0 bytes. Even 1 byte costs a whole table, and the 100
    // bytes of a1 cover each shortfall, so a2 stays.
    const struct
    {
        uint64_t free;
        Strings tasks;
        uint32_t begun;
    } cases[] = {
        {0, {"delete a1"}, SpaceDeletionBegunEvent},
        {99, {"delete a1"}, SpaceDeletionBegunEvent},
        {150, {"high a1"}, ArchiveLimitMoveBegunEvent},
        {200, {}, 0},
    };
    for (const auto& c : cases)
    {
        SmRun run(*this);
        CmScriptedBank bank("/banks/a");
        // The target is set in each case, so the deletions show that the delete limit overrides
        // it.
        bank.SetTarget(Target());
        run.archives.Add(bank, "a1", "a", Ago(Day), 100);
        run.archives.Add(bank, "a2", "a", Ago(Hour), 100);

        EXPECT_FALSE(run.archiver.ApplyStorageLimits({{&bank, "v", c.free}}));
        EXPECT_EQ(c.tasks, run.tasks.Summary()) << c.free;
        if (!c.tasks.empty())
        {
            EXPECT_EQ(c.begun, run.tasks.Tasks()[0].Begun().m_eventId) << c.free;
        }
    }
}

TEST_F(DatabaseArchiverTest, BanksOfOneVolumeAreAskedOldestArchiveFirst)
{
    for (const bool olderLocked : {false, true})
    {
        SmRun run(*this);
        CmScriptedBank newer("/banks/newer");
        CmScriptedBank older("/banks/older");
        run.archives.Add(newer, "n1", "n", Ago(Day), 100);
        // The bank listed second has the older archive, so order by age and order in the list
        // differ.
        run.archives.Add(older, "o1", "o", Ago(Days(3)), 100, olderLocked);

        // The volume's free bytes are those of its first bank in the list.
        run.archiver.ApplyStorageLimits({{&newer, "v", 0}, {&older, "v", 1000}});
        // Without a target, protected archives are passed over and the next bank is asked.
        const std::vector<uint64_t> asked = olderLocked
                                                ? std::vector<uint64_t>{GetBankIdentity(older), GetBankIdentity(newer)}
                                                : std::vector<uint64_t>{GetBankIdentity(older)};
        // When o1 can go, older is asked and newer is not; with o1 locked, older yields nothing
        // and newer is asked next.
        EXPECT_EQ(asked, run.archives.AskedBanks()) << olderLocked;
        EXPECT_EQ(Strings{olderLocked ? "delete n1" : "delete o1"}, run.tasks.Summary()) << olderLocked;
    }
}

TEST_F(DatabaseArchiverTest, VolumesAreVisitedInTheOrderOfTheirUtf16Names)
{
    SmRun run(*this);
    // U+FF41 sorts before U+1F600 as UTF-8 bytes, after it as UTF-16 units (a surrogate pair);
    // "a" and "A" are two volumes.
    CmScriptedBank fullwidth("/banks/fullwidth");
    CmScriptedBank emoji("/banks/emoji");
    CmScriptedBank lower("/banks/lower");
    CmScriptedBank upper("/banks/upper");
    // The path doubles as the table name, so the summary spells out the order of the volumes.
    for (CmScriptedBank* bank : {&fullwidth, &emoji, &lower, &upper})
        run.archives.Add(*bank, bank->m_path, "cam", Ago(Day), 100);

    run.archiver.ApplyStorageLimits(
        {{&fullwidth, "\xEF\xBD\x81", 0}, {&emoji, "\xF0\x9F\x98\x80", 0}, {&lower, "a", 0}, {&upper, "A", 0}});
    // The first units are 0x0041, 0x0061, 0xD83D and 0xFF41, in ascending order.
    EXPECT_EQ((Strings{"delete /banks/upper", "delete /banks/lower", "delete /banks/emoji", "delete /banks/fullwidth"}),
              run.tasks.Summary());
}

TEST_F(DatabaseArchiverTest, ProtectedArchivesAreNeverDeletedButMayMove)
{
    // Free space of 50 or 150 tries the volume limits while the bank is within its own size; 1000
    // free with 650 used of 600 tries the size limit alone, 50 bytes over.
    const struct
    {
        const char* name;
        bool target;
        uint64_t free;
        uint64_t used;
        Strings tasks;
        uint32_t begun;
    } cases[] = {
        {"delete limit", true, 50, 0, {"delete new"}, SpaceDeletionBegunEvent},
        {"archive limit, no target", false, 150, 0, {"delete new"}, SpaceDeletionBegunEvent},
        {"archive limit, target", true, 150, 0, {"high old"}, ArchiveLimitMoveBegunEvent},
        {"size limit, no target", false, 1000, 650, {"delete new"}, SizeDeletionBegunEvent},
        {"size limit, target", true, 1000, 650, {"high old"}, SizeMoveBegunEvent},
    };
    for (const auto& c : cases)
    {
        SmRun run(*this);
        CmScriptedBank bank("/banks/a");
        bank.m_maxSize = 600;
        bank.m_used = c.used;
        if (c.target)
            bank.SetTarget(Target());
        // The older of the two and thus first in line, so a task for "new" shows that the lock
        // made the selection pass it over.
        run.archives.Add(bank, "old", "cam", Ago(Days(2)), 100, true);
        run.archives.Add(bank, "new", "cam", Ago(Day), 100);

        run.archiver.ApplyStorageLimits({{&bank, "v", c.free}});
        EXPECT_EQ(c.tasks, run.tasks.Summary()) << c.name;
        ASSERT_FALSE(run.tasks.Tasks().empty()) << c.name;
        EXPECT_EQ(c.begun, run.tasks.Tasks()[0].Begun().m_eventId) << c.name;
    }
}

TEST_F(DatabaseArchiverTest, MovesCarryTheBankLinkAndDeletionsTheBankPath)
{
    SmRun run(*this);
    CmScriptedBank bank("/banks/a", "storage-a");
    bank.m_maxSize = 100;
    bank.m_used = 150;
    // The number is a tick count: 50,000,000 ticks of 100 nanoseconds are the 5 seconds expected
    // below.
    bank.SetTarget(Target(), true, 50'000'000);
    run.archives.Add(bank, "cam_1", "cam", Ago(Day), 120);

    // Free space below the archive limit: the move discards buffered records; the size limit's
    // move that follows in the same pass does not.
    run.archiver.ApplyStorageLimits({{&bank, "v", 150}});
    const std::vector<SmQueuedTask> tasks = run.tasks.Tasks();
    // One archive, two tasks: free space is 50 bytes short of 200, the 150 bytes used are 50 over
    // 100, and each step selects cam_1.
    ASSERT_EQ(2u, tasks.size());
    for (const SmQueuedTask& task : tasks)
    {
        EXPECT_EQ("high", task.m_queue);
        EXPECT_EQ("cam_1", task.m_archive.m_tableName);
        EXPECT_EQ("cam", task.m_archive.m_baseName);
        EXPECT_EQ("/banks/a", task.m_archive.m_sourceBank.GetPath());
        EXPECT_EQ(Target(), task.m_archive.m_destinationBank.GetPath());
        EXPECT_TRUE(task.m_archive.m_pruneSubRecords);
        EXPECT_EQ(CmTimeSpan(0, 0, 0, 5), task.m_archive.m_thinningSpan);
        EXPECT_EQ(120u, task.m_archive.m_tableSize);
        EXPECT_EQ("Archiving table cam_1 (size 1.200e+02) in /banks/a succeeded.",
                  task.m_archive.m_successEvent.m_text);
        // The extra parentheses keep the commas of the type and its braces from splitting the
        // macro's arguments.
        EXPECT_EQ((std::array<std::string, 4>{"storage-a", "cam_1", "cam", ""}), task.m_archive.m_beginEvent.m_names);
    }
    EXPECT_TRUE(tasks[0].m_archive.m_discardBufferedRecords);
    EXPECT_FALSE(tasks[1].m_archive.m_discardBufferedRecords);
    EXPECT_EQ("Archiving table cam_1 in /banks/a begun.Maximum size limit (100.00B) reached for bank.",
              tasks[1].m_archive.m_beginEvent.m_text);

    SmRun deleting(*this);
    CmScriptedBank plain("/banks/b", "storage-b");
    // Its 7 bytes do not cover the shortfall of 100, but what the bank has is still taken.
    deleting.archives.Add(plain, "cam_2", "cam", Ago(Day), 7);
    deleting.archiver.ApplyStorageLimits({{&plain, "v", 0}});
    ASSERT_EQ(1u, deleting.tasks.Tasks().size());
    const IDeleteTaskQueue::SmDeleteTaskData deletion = deleting.tasks.Tasks()[0].m_deletion;
    EXPECT_EQ("cam_2", deletion.m_tableName);
    EXPECT_EQ("cam", deletion.m_archiveSource);
    EXPECT_EQ(7u, deletion.m_size);
    EXPECT_EQ("/banks/b", deletion.m_bankPath);
    EXPECT_EQ("Deleting table cam_2 in /banks/b begun.Minimum disk space requirement (delete limit: 100.00B) reached.",
              deletion.m_beginEvent.m_text);
    EXPECT_EQ(4202u, deletion.m_successEvent.m_eventId);
    EXPECT_EQ(4203u, deletion.m_failureEvent.m_eventId);
}

TEST_F(DatabaseArchiverTest, MovesIntoATargetThatIsNotAttachedAreSkipped)
{
    SmRun run(*this);
    CmScriptedBank bank("/banks/a");
    bank.m_maxSize = 100;
    bank.m_used = 250;
    bank.SetTarget("/banks/detached");
    run.archives.Add(bank, "cam_1", "cam", Ago(Day), 100);
    run.archives.Add(bank, "cam_2", "cam", Ago(Hour), 100);

    // Both steps have cause to act, with free space 50 bytes short and the bank 150 bytes over its
    // size, and both stop at the target.
    run.archiver.ApplyStorageLimits({{&bank, "v", 150}});
    EXPECT_EQ(Strings{}, run.tasks.Summary());
    // A detached target is passed over silently; the skip report is for missing live tables.
    EXPECT_TRUE(run.sink.Events().empty());
}

TEST_F(DatabaseArchiverTest, AgeLimitAllowsTheSplitSpan)
{
    const CmTimeSpan limit = Days(2);
    // The margin ends at 2 days and 1 hour. At 2 days and 30 minutes the age step stays quiet, so
    // lack of space queues one early deletion; at 2 days and 2 hours the space step and the age
    // step each queue table a.
    const struct
    {
        const char* name;
        CmTimeSpan age;
        uint64_t free;
        Strings tasks;
        uint32_t begun;
    } cases[] = {
        {"within the margin", limit + HalfHour, 1000, {}, 0},
        {"beyond it", limit + Hours(2), 1000, {"delete a"}, AgeDeletionBegunEvent},
        {"space, before the age limit", limit + HalfHour, 0, {"delete a"}, SpaceDeletionBeforeAgeLimitEvent},
        {"space, after it", limit + Hours(2), 0, {"delete a", "delete a"}, SpaceDeletionBegunEvent},
    };
    for (const auto& c : cases)
    {
        SmRun run(*this);
        CmScriptedBank bank("/banks/a");
        bank.m_maxAge = limit;
        run.archives.Add(bank, "a", "cam", Now() - c.age, 100);
        run.archives.Add(bank, "b", "cam", Ago(Hour), 100);

        run.archiver.ApplyStorageLimits({{&bank, "v", c.free}});
        EXPECT_EQ(c.tasks, run.tasks.Summary()) << c.name;
        if (c.tasks.empty())
            continue;
        // The space step runs first, so where there are two tasks this is its event.
        const SmEvent begun = run.tasks.Tasks()[0].Begun();
        EXPECT_EQ(c.begun, begun.m_eventId) << c.name;
        if (c.begun == AgeDeletionBegunEvent)
        {
            EXPECT_EQ("Deleting table a in /banks/a begun.Maximum time limit(2 days) reached for bank.", begun.m_text);
        }
        if (c.begun == SpaceDeletionBeforeAgeLimitEvent)
        {
            EXPECT_EQ("Deleting table a in /banks/a begun.Minimum disk space requirement(delete limit: 100.00B) "
                      "reached before bank time limit(2 days)",
                      begun.m_text);
        }
    }
}

TEST_F(DatabaseArchiverTest, ScheduledRunMovesArchivesOlderThanTheArchiveAge)
{
    SmRun run(*this);
    CmScriptedBank bank("/banks/a");
    run.archives.Add(bank, "old", "cam", Ago(Days(3)), 100);
    run.archives.Add(bank, "busy", "cam", Ago(Days(2)), 100);
    run.archives.Add(bank, "young", "cam", Ago(Hour), 100);

    // A bank without a target queues nothing.
    EXPECT_TRUE(run.archiver.ArchiveBank(bank, Day));
    EXPECT_EQ(Strings{}, run.tasks.Summary());

    bank.SetTarget(Target());
    EXPECT_TRUE(run.archiver.ArchiveBank(bank, Day));
    EXPECT_EQ((Strings{"low old", "low busy"}), run.tasks.Summary());
    const SmQueuedTask first = run.tasks.Tasks()[0];
    EXPECT_EQ(4001u, first.Begun().m_eventId);
    EXPECT_EQ("Archiving table old in /banks/a begun.", first.Begun().m_text);
    EXPECT_FALSE(first.m_archive.m_discardBufferedRecords);

    // A refused table makes the run answer false; the others are still queued.
    SmRun refusing(*this);
    refusing.archives.Add(bank, "old", "cam", Ago(Days(3)), 100);
    refusing.archives.Add(bank, "busy", "cam", Ago(Days(2)), 100);
    refusing.archives.Add(bank, "next", "cam", Ago(Days(2)), 100);
    // Stands between two accepted tables: next is queued after the refusal, and its success does
    // not turn the answer back to true.
    refusing.tasks.m_refused = {"busy"};
    EXPECT_FALSE(refusing.archiver.ArchiveBank(bank, Day));
    EXPECT_EQ((Strings{"low old", "low next"}), refusing.tasks.Summary());
}

TEST_F(DatabaseArchiverTest, MissingLiveTablesAreReportedOncePerBatch)
{
    SmRun run(*this);
    CmScriptedBank bank("/banks/a");
    bank.SetTarget(Target());
    run.archives.Add(bank, "b_1", "b", Ago(Days(5)), 100);
    run.archives.Add(bank, "a_1", "a", Ago(Days(4)), 100);
    run.archives.Add(bank, "c_1", "c", Ago(Days(3)), 100);
    run.archives.Add(bank, "b_2", "b", Ago(Days(2)), 100);
    // With a and b gone, three of the four archives lose their live table and c_1 alone can move.
    run.archives.RemoveLiveTable("a");
    run.archives.RemoveLiveTable("b");

    // True in spite of the three skipped tables, since only refusals by the queue count.
    EXPECT_TRUE(run.archiver.ArchiveBank(bank, Day));
    EXPECT_EQ(Strings{"low c_1"}, run.tasks.Summary());
    const std::vector<SmEvent> reports = EventsNumbered(run.sink, OperationsSkippedEvent);
    ASSERT_EQ(1u, reports.size());
    // b is named once though two of its archives were skipped, and a comes first though b_1 was
    // met first.
    EXPECT_EQ("Scheduling of 3 archive operations were skipped due to missing live table.\r\n"
              "Live tables missing: a,b\r\n",
              reports[0].m_text);
}

TEST_F(DatabaseArchiverTest, StopFlagEndsThePass)
{
    SmRun run(*this);
    CmScriptedBank first("/banks/first");
    CmScriptedBank second("/banks/second");
    // The three tables hold 30 bytes together against a shortfall of 100, so without the stop all
    // of them would be deleted.
    for (int i = 0; i < 3; ++i)
        run.archives.Add(first, "f" + std::to_string(i), "cam", Ago(Hours(3 - i)), 10);
    run.archives.Add(second, "s", "cam", Ago(Hour), 100);
    // Sets the flag as soon as a task is recorded; the lock is held just for the write and is free
    // again when the archiver next reads the flag.
    run.tasks.m_onTask = [this]
    {
        NmThread::CmCriticalSectionScope scope(m_repair.m_lock, true);
        m_repair.m_cancelled = true;
    };

    EXPECT_TRUE(run.archiver.ApplyStorageLimits({{&first, "v1", 0}, {&second, "v2", 0}}));
    EXPECT_EQ(Strings{"delete f0"}, run.tasks.Summary());
    // The stop is seen before the pass reaches volume v2, so second is never asked.
    EXPECT_EQ(std::vector<uint64_t>{GetBankIdentity(first)}, run.archives.AskedBanks());
}

TEST_F(DatabaseArchiverTest, MoveTableQueuesTheDisplayName)
{
    SmRun run(*this);
    // The stored name and the display name differ, so the summary shows which of them the task
    // carries.
    run.archiver.MoveTable(NmFile::CmDirectory("/banks/a"), "cam_LOCAL_1", NmFile::CmDirectory(Target()), "cam_moved",
                           "cam", 42);
    ASSERT_EQ(Strings{"move cam_moved"}, run.tasks.Summary());
    const IArchiveTaskQueue::ArchiveTaskData task = run.tasks.Tasks()[0].m_archive;
    EXPECT_EQ("cam", task.m_baseName);
    EXPECT_EQ("/banks/a", task.m_sourceBank.GetPath());
    EXPECT_EQ(Target(), task.m_destinationBank.GetPath());
    // MoveTable leaves the pruning flag and the thinning span at their defaults, unlike moves
    // built from a bank's link.
    EXPECT_FALSE(task.m_pruneSubRecords);
    EXPECT_TRUE(task.m_thinningSpan.IsZero());
    EXPECT_TRUE(task.m_discardBufferedRecords);
    EXPECT_EQ(42u, task.m_tableSize);
    EXPECT_EQ("Moving table 'cam_moved' begun!", task.m_beginEvent.m_text);
    EXPECT_EQ(4014u, task.m_successEvent.m_eventId);
    EXPECT_EQ(4015u, task.m_failureEvent.m_eventId);
}
} // namespace
} // namespace NmDatabase
