/*
 * Runs two archive queues, a delete queue and two background monitors at once, with eight producer
 * threads adding tasks through the manager. Each of 20 cycles starts the queues, lets the
 * producers finish, stops the queues and checks that no progress entry or table booking is left.
 * The monitors run across all the cycles and count their passes in one shared object.
 */
#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/Tasks/ArchiveTaskQueue.h"
#include "Database/Tasks/ArchiveTestSupport.h"
#include "Database/Tasks/BackgroundMonitors.h"
#include "Database/Tasks/DeleteTaskQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace NmDatabase;
using namespace NmArchiveTest;

namespace
{
// Serves both monitors at the same time, which is why the counter is atomic.
class CmBusyWork : public IPeriodicWork, public IArchivingScheduling
{
public:
    virtual ~CmBusyWork() = default;
    bool DoPeriodicWork() override
    {
        ++m_passes;
        return true;
    }
    NmTimeStamp::CmTimeSpan RunScheduledArchiving() override
    {
        ++m_passes;
        return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 1);
    }
    std::atomic<int> m_passes{0};
};
} // namespace

// Producers feed both archive pools and the delete pool through the manager across stop and start
// cycles while the monitors run: after every stop nothing stays booked.
TEST(ArchiveStress, ProducersAndStopStartCycles)
{
    CmRecordingExecution execution;
    CmRecordingDeletion deletion;
    ArchiveTaskQueue low;
    ArchiveTaskQueue high;
    DeleteTaskQueue deletes;
    for (TaskQueue* queue : std::initializer_list<TaskQueue*>{&low, &high, &deletes})
        queue->SetQueueStrategy(ArchiveQueueHelper::StrategyRoundRobin);
    CmArchiveTaskManager manager(low, high, deletes);
    CmBusyWork work;
    CmDiskSpaceUsageMonitor disk;
    CmArchiveScheduleMonitor schedule;
    disk.Start(work, NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 1));
    schedule.Start(work);
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        deletes.Start(deletion, 2);
        low.Start(execution, 1);
        high.Start(execution, 4);
        std::vector<std::thread> producers;
        // The producer number is captured by value because the loop goes on changing it while the
        // threads run.
        for (int producer = 0; producer < 8; ++producer)
            producers.emplace_back(
                [&, producer]
                {
                    for (int task = 0; task < 10; ++task)
                    {
                        const std::string name = "t" + std::to_string(producer) + "_" + std::to_string(task);
                        // The remainder picks the bank as well as the kind of task. Of ten tasks,
                        // 0, 3, 6 and 9 go to high priority, 1, 4 and 7 to low, and 2, 5 and 8 are
                        // deletions.
                        const std::string bank = "/bank" + std::to_string(task % 3);
                        if (task % 3 == 0)
                            manager.CreateHighPriorityArchiveTask(Task(name, bank, "/archive"));
                        else if (task % 3 == 1)
                            manager.CreateLowPriorityArchiveTask(Task(name, bank, "/archive"));
                        else
                            manager.CreateDeleteTask(DeleteTask(name, bank));
                        // The answer depends on timing and is ignored. The call only makes the
                        // lookup compete with the running workers.
                        manager.IsTableBeingArchived(name);
                    }
                });
        // All producers are done before the first Stop, so nothing is added to a stopped queue.
        for (auto& producer : producers)
            producer.join();
        high.Stop();
        low.Stop();
        deletes.Stop();
        std::list<SmArchiveProgressInfo> progress;
        class : public ImBankTextLookup
        {
        public:
            std::string GetBankText(const NmFile::CmDirectory& bank) override { return bank.GetPath(); }
        } texts;
        manager.GetArchiveProgressInfo(progress, texts);
        EXPECT_TRUE(progress.empty()) << "cycle " << cycle;
        // Task 0 was an archive task and task 2 a deletion, so both kinds of booking are checked.
        // The names repeat in each cycle, so a leftover booking would also get in the way of the
        // next one.
        EXPECT_FALSE(manager.IsTableBeingArchived("t0_0"));
        EXPECT_FALSE(deletes.IsTableQueued("t0_2"));
    }
    schedule.Stop();
    disk.Stop();
    EXPECT_GT(work.m_passes.load(), 0);
}
