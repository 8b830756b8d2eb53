/*
 * Checks the archive and delete entry points of the database by the events, log lines and progress
 * calls they leave behind, and by where the tables end up. Most cases call the facade directly
 * with a hand-made task, so the outcome is there when the call returns. The last one sends tasks
 * through the real queues and has to wait for events instead. Each test builds its own world,
 * because a successful run moves or deletes the archive.
 */
#include "Database/Tasks/ArchiveProgressTestSupport.h"
#include "Database/MasterTables/ArchiveScheduler.h"
#include "Database/MasterTables/MasterTableManager.h"
#include "Database/Engine/Database.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Engine/DatabaseTestSupport.h"
#include "Database/Core/Sticker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using NmArchiveTest::SmRecordingProgress;
using NmEngineTest::SmDatabaseWorld;
using NmEngineTest::table_ptr_t;

// A world whose first bank holds "cam" with an archive "cam old" of two records.
struct SmArchiveWorld : SmDatabaseWorld
{
    // "cam old" starts as an ordinary table with records at 0 and 100 and is closed before it
    // becomes the archive of "cam". The listener is cleared last, so that tests see no events from
    // the set-up. Stickers stay unset: ArchiveTable and DeleteTable do not ask for them, unlike
    // the trigger and the schedule.
    SmArchiveWorld()
    {
        Create("cam", first);
        const table_ptr_t old = Create("cam old", first);
        Write(*old, {0, 100});
        facade->CloseTable(old);
        facade->MakeTableArchiveOfOtherTable("cam old", "cam");
        listener.Clear();
    }

    // Archives "cam old" from the first bank into the second, with events naming the task.
    IArchiveTaskQueue::ArchiveTaskData ArchiveTask(const std::string& table = "cam old",
                                                   const std::string& live = "cam") const
    {
        IArchiveTaskQueue::ArchiveTaskData task;
        task.m_beginEvent = SmEvent(4001, 0, "archive begun");
        task.m_successEvent = SmEvent(4002, 0, "archive done");
        task.m_failureEvent = SmEvent(4003, 2, "archive failed");
        task.m_tableName = table;
        // A name with no table behind it, such as "nobody", makes the run end with the missing
        // live table.
        task.m_baseName = live;
        task.m_sourceBank = NmFile::CmDirectory(first);
        task.m_destinationBank = NmFile::CmDirectory(second);
        return task;
    }
    IDeleteTaskQueue::SmDeleteTaskData DeleteTask(const std::string& table = "cam old",
                                                  const std::string& live = "cam") const
    {
        IDeleteTaskQueue::SmDeleteTaskData task;
        task.m_beginEvent = SmEvent(4011, 0, "delete begun");
        task.m_successEvent = SmEvent(4012, 0, "delete done");
        task.m_failureEvent = SmEvent(4013, 2, "delete failed");
        task.m_tableName = table;
        // The deletion goes through the master table of this name, so an unknown live table makes
        // the task fail even though the archive exists.
        task.m_archiveSource = live;
        task.m_bankPath = first;
        return task;
    }
    // "id text" of the events of the task ids, in order.
    std::vector<std::string> TaskEvents()
    {
        std::vector<std::string> lines;
        // Integer division keeps the ids 4000 to 4019: 4013 / 10 is 401, while 5088 / 10 is 508
        // and is dropped. The session events 4005 and 4006 would pass as well, so this suits tests
        // that call the facade directly, where no session is announced.
        for (const SmEvent& event : listener.Events())
            if (event.m_eventId / 10 == 400 || event.m_eventId / 10 == 401)
                lines.push_back(std::to_string(event.m_eventId) + " " + event.m_text);
        return lines;
    }
};

// Matches the time appended to a success text, as in "4012 delete done(elapsed: 0.05 s)": no space
// before the bracket and exactly two decimals. The dot does not match a line break, so a text with
// an error description below it fails.
const std::regex Elapsed(".*\\(elapsed: [0-9]+\\.[0-9]{2} s\\)$");

// Nothing is archived or planned before the stickers say what must stay.
TEST(DatabaseArchiving, NothingRunsBeforeTheStickersAreSet)
{
    SmDatabaseWorld world;
    world.listener.Clear();
    EXPECT_TRUE(world.facade->TriggerArchivingOfBank(world.first));
    // The sticker check comes before the path is looked up, so a path that is no bank gets the
    // same answer.
    EXPECT_TRUE(world.facade->TriggerArchivingOfBank(world.root / "no bank"));
    EXPECT_EQ(ArchiveScheduler::RetryInterval, world.facade->RunScheduledArchiving());
    EXPECT_TRUE(world.listener.Events().empty());

    // No stickers at all is still a known state, and planning may begin. The wait is now computed
    // by the scheduler, so only its bounds can be checked.
    world.facade->SetStickers({});
    const NmTimeStamp::CmTimeSpan wait = world.facade->RunScheduledArchiving();
    EXPECT_LE(ArchiveScheduler::ShortestWait, wait);
    EXPECT_GE(ArchiveScheduler::LongestWait, wait);
}

TEST(DatabaseArchiving, FailedTriggerPostsAndNamesTheBank)
{
    SmDatabaseWorld world;
    world.facade->SetStickers({});
    const std::string path = world.root / "no bank";
    try
    {
        world.facade->TriggerArchivingOfBank(path);
        ADD_FAILURE() << "archived a bank that is none";
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_EQ("Error triggering archiving of bank '" + path + "'!", error.GetMessage());
        EXPECT_EQ(16u, error.GetErrorType());
        const std::vector<SmEvent> events = world.listener.Events();
        ASSERT_FALSE(events.empty());
        // The event is posted before the banks are checked. Being the last one also shows that the
        // check added no event of its own.
        const SmEvent& event = events.back();
        EXPECT_EQ(5088u, event.m_eventId);
        // The event carries the description of the inner error, while the thrown error has only
        // the general message with the path.
        EXPECT_EQ("Triggering archiving of bank failed!\n\n" + error.GetInnerError()->GetDescription(), event.m_text);
        EXPECT_EQ(path, event.m_path);
        // No bank holds the path, so the event has a path but no bank id.
        EXPECT_EQ("", event.m_names[0]);
    }
}

// The start and end of a run between two banks are told by the destination bank; a destination
// that is no bank tells nothing.
TEST(DatabaseArchiving, RunsBetweenBanksAreAnnouncedByTheDestination)
{
    SmDatabaseWorld world;
    world.listener.Clear();
    const NmFile::CmDirectory source(world.first);
    const NmFile::CmDirectory destination(world.second);
    world.facade->ArchivingBegun(source, destination);
    world.facade->ArchivingCompleted(source, destination);
    // The source is a real bank here and only the destination is not; the count of two below
    // proves that this call posted nothing.
    world.facade->ArchivingBegun(destination, NmFile::CmDirectory(world.root / "no bank"));

    const std::vector<SmEvent> events = world.listener.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(4005u, events[0].m_eventId);
    EXPECT_EQ("Archiving from bank " + source.GetPath() + " to bank " + destination.GetPath() + " begun!",
              events[0].m_text);
    EXPECT_EQ(4006u, events[1].m_eventId);
    EXPECT_EQ("Archiving from bank " + source.GetPath() + " to bank " + destination.GetPath() +
                  " completed successfully!",
              events[1].m_text);
    for (const SmEvent& event : events)
    {
        EXPECT_EQ(0u, event.m_severity);
        EXPECT_EQ(destination, NmFile::CmDirectory(event.m_path));
    }
}

// Each answer of the archive run has its own events and progress; failures end as the task's
// failure event and never reach the pool.
TEST(DatabaseArchiving, ArchiveTableReportsEachOutcome)
{
    // The rows stand for the answers 0 to 3 of the master table manager, in that order. Only the
    // first has an elapsed time, and the cancelled run has no closing event at all.
    struct SmCase
    {
        const char* what;
        const char* live;
        bool emptied;
        // 0 makes the progress object cancel the run; SIZE_MAX lets it go through.
        size_t stopAfter;
        std::vector<std::string> events;
        bool finished;
    };
    // The events of the task, as patterns.
    const SmCase cases[] = {
        {"archived",
         "cam",
         false,
         SIZE_MAX,
         {"4001 archive begun", "4002 archive done\\(elapsed: [0-9]+\\.[0-9]{2} s\\)"},
         true},
        {"nothing to archive", "cam", true, SIZE_MAX, {"4001 archive begun", "4002 archive done"}, true},
        {"no live table",
         "nobody",
         false,
         SIZE_MAX,
         {"4001 archive begun", "4003 archive failed\n\n[^\n]*: Live table for the archive is missing\\."},
         false},
        {"cancelled", "cam", false, 0, {"4001 archive begun"}, false},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new world for each row, since the first one moves the archive out of its bank.
        SmArchiveWorld world;
        if (c.emptied)
            world.facade->OpenTable("cam old")->RemoveAllRecords();
        SmRecordingProgress progress;
        progress.stopAfter = c.stopAfter;
        world.facade->ArchiveTable(progress, world.ArchiveTask("cam old", c.live));

        const std::vector<std::string> events = world.TaskEvents();
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(c.events.size(), events.size());
        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_TRUE(std::regex_match(events[i], std::regex(c.events[i]))) << events[i];
        // Begin is called before the outcome is known, so it counts once in each row, while Finish
        // is reached only for the answers 0 and 1.
        EXPECT_EQ(1, progress.begun);
        EXPECT_EQ(c.finished ? 1 : 0, progress.finished);
        const std::vector<std::string> lines = world.log.Lines();
        // Checks both ways: the log line has to be there for the cancelled run and absent from the
        // others.
        EXPECT_EQ(c.stopAfter == 0, std::find(lines.begin(), lines.end(), "Archiving cancelled") != lines.end());
    }

    // The archive left its bank for the other.
    SmArchiveWorld world;
    SmRecordingProgress progress;
    world.facade->ArchiveTable(progress, world.ArchiveTask());
    // The second bank now holds one table, yet the name "cam old" is gone. The moved archive has
    // to be found by listing its bank, not by its former name.
    EXPECT_EQ(1u, world.facade->ListTableNames(NmFile::CmDirectory(world.second), true).size());
    EXPECT_FALSE(world.facade->TableExists("cam old", true));
}

// A master table manager whose archive run gives an answer the database has no handler for.
class CmOddAnswerManager : public MasterTableManager
{
public:
    using MasterTableManager::MasterTableManager;
    virtual ~CmOddAnswerManager() = default;
    // 7 lies outside the handled answers 0 to 3 and so reaches the default branch of
    // CmDatabase::ArchiveTable.
    int32_t ArchiveTable(ImArchiveProgressCallback&, const archive_task_t&) override { return 7; }
};

TEST(DatabaseArchiving, AnUnknownArchiveAnswerIsABrokenInvariant)
{
    SmDatabaseWorld world(false);
    const auto makeWorkers = [](IDatabaseInternal& database, ImArchiveTaskManager& taskManager,
                                DatabaseConfiguration& configuration, ImEventSink& sink, SmRepairInfo& repairInfo,
                                const CmDatabase::stop_query_t& stop)
    {
        // Starts from the engine's own parts and replaces one before the database receives them.
        // The new manager shares the bank manager, table factory and reservations with the other
        // parts, so the rest of the engine works as usual.
        auto workers = CmDatabase::MakeWorkers(database, taskManager, configuration, sink, repairInfo, stop);
        workers->m_masterTableManager = std::make_shared<CmOddAnswerManager>(
            workers->m_tableDatabase.get(), workers->m_offlineConfigurationHelper.get(), sink,
            workers->m_tableReservations, stop, workers->m_bankManager, workers->m_tableFactory, configuration);
        return workers;
    };
    CmDatabase database(world.configuration, world.events, world.wakes, world.taskManager, world.repairInfo, world.stop,
                        makeWorkers);
    SmRecordingProgress progress;
    IArchiveTaskQueue::ArchiveTaskData task;
    task.m_beginEvent = SmEvent(4001, 0, "archive begun");
    try
    {
        database.ArchiveTable(progress, task);
        ADD_FAILURE() << "no error";
    }
    catch (const std::logic_error& error)
    {
        // The error gets out because ArchiveTable turns only CmError into a failure event. The
        // begin event was posted before the answer came, so it is still seen once.
        EXPECT_STREQ("ArchiveTable missing a handler", error.what());
    }
    EXPECT_EQ(std::vector<std::string>{"archive begun"}, world.listener.Texts(4001));
    EXPECT_EQ(0, progress.finished);
}

// A planned deletion tells how it ended in the task's own events and keeps its errors.
TEST(DatabaseArchiving, DeletionTaskReportsEachOutcome)
{
    SmArchiveWorld world;
    // The failing task runs first, while the archive still exists; its only flaw is the unknown
    // live table. The second task then deletes the same archive.
    world.facade->DeleteTable(world.DeleteTask("cam old", "nobody"));
    world.facade->DeleteTable(world.DeleteTask());
    const std::vector<std::string> events = world.TaskEvents();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ("4011 delete begun", events[0]);
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text. The error description after it is left open.
    EXPECT_EQ(0u, events[1].rfind("4013 delete failed\n\n", 0)) << events[1];
    EXPECT_EQ("4011 delete begun", events[2]);
    EXPECT_TRUE(std::regex_match(events[3], Elapsed)) << events[3];
    EXPECT_EQ(0u, events[3].rfind("4012 delete done", 0)) << events[3];
    EXPECT_FALSE(world.facade->TableExists("cam old", true));
}

// A sticker over the archive's records keeps it: the completion says so.
TEST(DatabaseArchiving, DeletionOfALockedArchiveIsRefused)
{
    SmArchiveWorld world;
    // The sticker spans 0 to 1000 and so covers both records of the archive, at 0 and 100.
    world.facade->SetStickers({{"cam", {SmSticker{"evidence", NmEngineTest::At(0), NmEngineTest::At(1000)}}}});
    world.listener.Clear();
    world.facade->DeleteTable(world.DeleteTask());
    // The refusal arrives as the success event 4012, with the reason in place of an elapsed time,
    // and not as the failure event 4013.
    EXPECT_EQ((std::vector<std::string>{"4011 delete begun", "4012 delete done(not deleted, evidence locked)"}),
              world.TaskEvents());
    EXPECT_TRUE(world.facade->TableExists("cam old", true));
}

// Archive progress names each bank of a session by its id; a task waits here, as no worker runs.
TEST(DatabaseArchiving, ProgressNamesTheBanksOfEachSession)
{
    SmArchiveWorld world;
    world.low.SetQueueStrategy(0);
    world.low.Start(*world.facade, 0);
    ASSERT_TRUE(world.taskManager.CreateLowPriorityArchiveTask(world.ArchiveTask()));
    const std::list<SmArchiveProgressInfo> progress = world.facade->GetArchiveProgressInfo();
    ASSERT_EQ(1u, progress.size());
    // Ids and not paths, as the database passes the task manager a lookup that asks the bank
    // manager for each bank's id.
    EXPECT_EQ("BankA", progress.front().m_sourceBankText);
    EXPECT_EQ("BankB", progress.front().m_destinationBankText);
    ASSERT_EQ(1u, progress.front().m_queues.size());
    EXPECT_EQ(CmArchiveTaskManager::LowPriorityQueueId, progress.front().m_queues.front().m_queueId);
}

// The server's pools run archive and delete tasks on the facade: each archive session is
// announced by its destination bank around the task's own events, and a task that fails ends in
// its failure event.
TEST(DatabaseArchiving, TasksRunThroughTheQueuesEndToEnd)
{
    SmArchiveWorld world;
    world.StartQueues();
    ASSERT_TRUE(world.taskManager.CreateHighPriorityArchiveTask(world.ArchiveTask()));
    // The second task is created only once the first session has ended. With both queued together
    // the order of ids checked below would not be fixed.
    ASSERT_TRUE(world.WaitForEvent(4006));
    ASSERT_TRUE(world.taskManager.CreateLowPriorityArchiveTask(world.ArchiveTask("cam old", "nobody")));
    // Waits for the second 4006; the first is already in the list and would satisfy a plain wait
    // at once.
    ASSERT_TRUE(world.WaitForEvent(4006, 2));
    std::vector<uint32_t> ids;
    for (const SmEvent& event : world.listener.Events())
        if (event.m_eventId / 1000 == 4)
            ids.push_back(event.m_eventId);
    // Two sessions of four events each. The second has 4003 in place of 4002 and still ends with
    // 4006.
    EXPECT_EQ((std::vector<uint32_t>{4005, 4001, 4002, 4006, 4005, 4001, 4003, 4006}), ids);

    // The archive now in the second bank goes through the delete pool, then a table that is none.
    const std::vector<NmCommon::cistring_t> moved =
        world.facade->ListTableNames(NmFile::CmDirectory(world.second), true);
    // Guards the call to front() below, which is undefined on an empty vector.
    ASSERT_EQ(1u, moved.size());
    IDeleteTaskQueue::SmDeleteTaskData task = world.DeleteTask(moved.front().c_str());
    // DeleteTask fills in the first bank, but the archive has moved to the second.
    task.m_bankPath = world.second;
    world.taskManager.CreateDeleteTask(task);
    ASSERT_TRUE(world.WaitForEvent(4012));
    world.taskManager.CreateDeleteTask(world.DeleteTask("nothing", "nobody"));
    // The failure is also the signal that the delete queue is through with both tasks, so the bank
    // and the event counts can be read.
    ASSERT_TRUE(world.WaitForEvent(4013));
    EXPECT_TRUE(world.facade->ListTableNames(NmFile::CmDirectory(world.second), true).empty());
    // The begin event is posted before the deletion is tried, so the failed task counts too.
    EXPECT_EQ(2u, world.listener.Texts(4011).size());
}
} // namespace
} // namespace NmDatabase
