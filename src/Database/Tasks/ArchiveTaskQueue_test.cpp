#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/Tasks/ArchiveTaskQueue.h"
#include "Database/Tasks/ArchiveTestSupport.h"
#include "Database/Tasks/DeleteTaskQueue.h"

#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace NmDatabase;
using namespace NmArchiveTest;

namespace
{
// The percent of the session of (/a, /b) in one queue, or -1 without a session.
int Percent(IArchiveTaskQueue& queue)
{
    archive_progress_map_t progress;
    // The queue files its sessions under the id it is given, so the 0 here is the 0 looked up
    // below.
    queue.CollectProgress(0, progress);
    const auto found = progress.find({NmFile::CmDirectory("/a"), NmFile::CmDirectory("/b")});
    return found == progress.end() ? -1 : found->second.at(0).m_percent;
}

size_t CountOf(const std::vector<std::string>& calls, const std::string& call)
{
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

// Puts a prefix before the path, so a report that mixed up text and path would show.
class CmBankTexts : public ImBankTextLookup
{
public:
    virtual ~CmBankTexts() = default;
    std::string GetBankText(const NmFile::CmDirectory& bank) override { return "bank " + bank.GetPath(); }
};
} // namespace

TEST(ArchiveTaskQueue, WithoutWorkersTasksWaitAtNoProgress)
{
    CmRecordingExecution execution;
    ArchiveTaskQueue queue;
    queue.SetQueueStrategy(ArchiveQueueHelper::StrategyRoundRobin);
    queue.Start(execution, 0);
    EXPECT_TRUE(queue.CreateTask(Task("Cam1")));
    EXPECT_TRUE(queue.CreateTask(Task("Cam2")));
    EXPECT_FALSE(queue.CreateTask(Task("CAM1"))) << "the same table in other letter case";
    EXPECT_TRUE(queue.IsTableQueued("cam2"));
    // Waiting tasks stand at -1 inside but count as 0; this helper answers -1 only when the
    // session is missing.
    EXPECT_EQ(0, Percent(queue));
    // Two tables for the same banks share one session, hence a single begin call.
    EXPECT_EQ((std::vector<std::string>{"begun /a /b"}), execution.Calls());

    // Stopping drops the tasks and their bookkeeping: the tables can be queued again.
    queue.Stop();
    EXPECT_FALSE(queue.IsTableQueued("Cam1"));
    EXPECT_EQ(-1, Percent(queue)) << "no session lingers";
    queue.Start(execution, 0);
    EXPECT_TRUE(queue.CreateTask(Task("Cam1")));
    EXPECT_TRUE(queue.CreateTask(Task("Cam2")));
    // One begin from each Start: the first Stop removed the session, so the tables queued
    // afterwards opened a new one.
    EXPECT_EQ(2u, CountOf(execution.Calls(), "begun /a /b"));
    EXPECT_EQ(0u, CountOf(execution.Calls(), "completed /a /b")) << "nothing completed";
    queue.Stop();
}

TEST(ArchiveTaskQueue, OneSessionPerBankPairWithItsProgress)
{
    CmRecordingExecution execution;
    ArchiveTaskQueue queue;
    queue.SetQueueStrategy(ArchiveQueueHelper::StrategyFifo);
    // t1 waits until every task is queued, so all four form one session.
    execution.Hold("t1");
    // Holding t3 as well freezes the session with t1 and t2 finished and t4 still waiting, which
    // makes the percentage exact.
    execution.Hold("t3");
    queue.Start(execution, 1);
    for (const char* table : {"t1", "t2", "t3", "t4"})
        EXPECT_TRUE(queue.CreateTask(Task(table)));
    // A held t1 proves that the only worker is busy, so the tasks behind it are still waiting.
    ASSERT_TRUE(execution.WaitUntilHeld("t1"));
    execution.Release("t1");
    ASSERT_TRUE(execution.WaitUntilHeld("t3"));
    EXPECT_EQ(62, Percent(queue)) << "two done, one at 50 %, one waiting: 50 + 12.5";
    EXPECT_TRUE(queue.CreateTask(Task("t5"))) << "joins the running session";
    // The fifth task enlarges the total: 2 of 5 finished give 40, and t3 at 50 % adds 10.
    EXPECT_EQ(50, Percent(queue));
    execution.Release("t3");
    // Seven calls are one begin, five archive runs and one completion. Stopping before the last of
    // them could drop waiting tasks.
    ASSERT_TRUE(execution.WaitForCalls(7));
    queue.Stop();
    // The exact order can be expected because a single worker takes the tasks first in, first out.
    EXPECT_EQ((std::vector<std::string>{"begun /a /b", "archive t1", "archive t2", "archive t3", "archive t4",
                                        "archive t5", "completed /a /b"}),
              execution.Calls());
    EXPECT_FALSE(execution.RefusedAfterRelease());
    EXPECT_FALSE(queue.IsTableQueued("t1"));
}

TEST(ArchiveTaskQueue, StopCancelsTheRunningTaskAndDropsTheQueuedOnes)
{
    CmRecordingExecution execution;
    ArchiveTaskQueue queue;
    queue.SetQueueStrategy(ArchiveQueueHelper::StrategyFifo);
    // This hold ends by itself once the queue is cancelled, so Stop can wait for the run without a
    // Release from this thread.
    execution.HoldUntilCancelled("t1");
    queue.Start(execution, 1);
    EXPECT_TRUE(queue.CreateTask(Task("t1")));
    // Other banks give t2 a session of its own, so the end of a dropped session can be told apart
    // from that of the running one.
    EXPECT_TRUE(queue.CreateTask(Task("t2", "/c", "/d")));
    ASSERT_TRUE(execution.WaitUntilHeld("t1"));
    queue.Stop();
    EXPECT_TRUE(execution.RefusedAfterRelease()) << "SetProgress answers false once stopping";
    const auto calls = execution.Calls();
    EXPECT_EQ(0u, CountOf(calls, "archive t2"));
    EXPECT_EQ(1u, CountOf(calls, "completed /a /b")) << "the running task finished its session";
    EXPECT_EQ(0u, CountOf(calls, "completed /c /d")) << "the dropped task completed nothing";

    queue.Start(execution, 1);
    EXPECT_TRUE(queue.CreateTask(Task("t2", "/c", "/d")));
    // The second start adds three calls: the begin for /c and /d, the run of t2 and the
    // completion.
    ASSERT_TRUE(execution.WaitForCalls(calls.size() + 3));
    queue.Stop();
    EXPECT_EQ(1u, CountOf(execution.Calls(), "archive t2"));
}

TEST(ArchiveTaskQueue, StrategyChangesOnlyWhileStopped)
{
    CmRecordingExecution execution;
    ArchiveTaskQueue queue;
    // The queue is not started yet, so it is the value 2 that is refused here, not the moment.
    EXPECT_THROW(queue.SetQueueStrategy(2), NmError::CmIntegrityError);
    queue.SetQueueStrategy(ArchiveQueueHelper::StrategyFifo);
    queue.Start(execution, 2);
    EXPECT_THROW(queue.SetQueueStrategy(ArchiveQueueHelper::StrategyRoundRobin), NmError::CmIntegrityError);
    EXPECT_TRUE(queue.CreateTask(Task("t1")));
    // Begin, archive and completion: the task is through before the queue stops.
    ASSERT_TRUE(execution.WaitForCalls(3));
    queue.Stop();
    // No expectation is needed: an exception here would fail the test.
    queue.SetQueueStrategy(ArchiveQueueHelper::StrategyRoundRobin);
}

TEST(ArchiveTaskManager, PrioritiesAndProgressReports)
{
    CmRecordingExecution execution;
    ArchiveTaskQueue low;
    ArchiveTaskQueue high;
    DeleteTaskQueue deletion;
    for (TaskQueue* queue : std::initializer_list<TaskQueue*>{&low, &high, &deletion})
        queue->SetQueueStrategy(ArchiveQueueHelper::StrategyRoundRobin);
    // Without workers the tasks stay queued, so the answers below do not depend on timing.
    low.Start(execution, 0);
    high.Start(execution, 0);
    CmArchiveTaskManager manager(low, high, deletion);
    EXPECT_TRUE(manager.CreateHighPriorityArchiveTask(Task("t1")));
    EXPECT_FALSE(manager.CreateLowPriorityArchiveTask(Task("T1")));
    EXPECT_FALSE(low.IsTableQueued("t1"));
    // Only the table name counts; other banks do not make it a different table.
    EXPECT_FALSE(manager.CreateHighPriorityArchiveTask(Task("t1", "/c", "/d")));
    // The low-priority queue never took t1, so it accepts it now although the high-priority queue
    // holds it too.
    EXPECT_TRUE(manager.CreateArchiveTask(Task("t1", "/c", "/d"))) << "the low-priority queue's own answer";
    EXPECT_TRUE(manager.CreateLowPriorityArchiveTask(Task("t2")));
    EXPECT_TRUE(manager.IsTableBeingArchived("T2"));
    EXPECT_FALSE(manager.IsTableBeingArchived("t3"));

    std::list<SmArchiveProgressInfo> progress;
    CmBankTexts texts;
    manager.GetArchiveProgressInfo(progress, texts);
    // The pair /a and /b has t2 in the low queue and t1 in the high one; the pair /c and /d has
    // only t1 in the low queue.
    ASSERT_EQ(2u, progress.size());
    const SmArchiveProgressInfo& first = progress.front();
    EXPECT_EQ("/a", first.m_sourceBankPath);
    EXPECT_EQ("bank /a", first.m_sourceBankText);
    EXPECT_EQ("bank /b", first.m_destinationBankText);
    ASSERT_EQ(2u, first.m_queues.size());
    EXPECT_EQ(0, first.m_queues.front().m_queueId);
    EXPECT_EQ(1, first.m_queues.back().m_queueId);
    EXPECT_EQ("/c", progress.back().m_sourceBankPath);
    ASSERT_EQ(1u, progress.back().m_queues.size());
    EXPECT_EQ(0, progress.back().m_queues.front().m_queueId);
    low.Stop();
    high.Stop();
}

// A deletion that failed leaves its table free to be queued again.
TEST(DeleteTaskQueue, EachTableOnceAndAgainAfterItsRun)
{
    // The first deletion throws, the later ones succeed.
    CmRecordingDeletion deletions(1);
    DeleteTaskQueue queue;
    queue.SetQueueStrategy(ArchiveQueueHelper::StrategyRoundRobin);
    queue.Start(deletions, 0);
    queue.CreateTask(DeleteTask("t1"));
    queue.CreateTask(DeleteTask("T1", "/b"));
    EXPECT_TRUE(queue.IsTableQueued("t1"));
    queue.Stop();
    EXPECT_FALSE(queue.IsTableQueued("t1"));
    EXPECT_TRUE(deletions.Deleted().empty());

    queue.Start(deletions, 2);
    queue.CreateTask(DeleteTask("t1"));
    ASSERT_TRUE(deletions.WaitForDeletions(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queue.IsTableQueued("t1") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_FALSE(queue.IsTableQueued("t1")) << "the failed deletion left its table queued";
    queue.CreateTask(DeleteTask("t1"));
    ASSERT_TRUE(deletions.WaitForDeletions(2));
    queue.Stop();
    // The failed attempt is recorded as well, hence t1 twice.
    EXPECT_EQ((std::vector<std::string>{"t1", "t1"}), deletions.Deleted());
}
