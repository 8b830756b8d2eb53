/*
 * Tests the thread pool and its built-in queue, mostly with real worker threads. Tasks report
 * through counters or a locked log, and WaitFor spins on an atomic counter until the expected
 * number is reached; where tasks must all run, this has to happen before Stop, which drops waiting
 * ones. Two substitute queues, one that fails on demand and one that counts calls, show how the
 * pool treats a replaced queue. The remaining tests cover refused arguments, order, parallel work,
 * stopping and restarting, and a load of many producers.
 */
#include "Primitives/Thread/ThreadPool.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Thread/ClosureTask.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/FifoQueue.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Thread/ThreadError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace NmThread;

namespace
{
// Order of the tasks that ran, safe to append from workers.
class CmRunLog
{
public:
    void Add(int id)
    {
        std::lock_guard guard(m_lock);
        m_ids.push_back(id);
    }
    std::vector<int> Ids()
    {
        std::lock_guard guard(m_lock);
        return m_ids;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_ids;
};

// A replacement queue that delegates to the built-in one and can fail its Start or its first Stop.
class CmProbeQueue : public CmThreadPool::ImQueue
{
public:
    void Enqueue(std::shared_ptr<ImThreadPoolTask> task) override { m_inner.Enqueue(std::move(task)); }
    std::shared_ptr<ImThreadPoolTask> Dequeue() override { return m_inner.Dequeue(); }
    uint64_t GetSize() override { return m_inner.GetSize(); }
    void Start(uint64_t numberOfWorkers) override
    {
        startedWith = numberOfWorkers;
        if (failStart)
            throw CmThreadError("Probe::Start", "no start", 9);
        m_inner.Start(numberOfWorkers);
    }
    // Counts failed calls as well, and fails once: the next Stop reaches the inner queue and ends
    // the workers.
    void Stop() override
    {
        ++stops;
        if (failNextStop)
        {
            failNextStop = false;
            throw CmThreadError("Probe::Stop", "no stop", 8);
        }
        m_inner.Stop();
    }

    uint64_t startedWith = 0;
    int stops = 0;
    bool failStart = false;
    bool failNextStop = false;

private:
    CmThreadPool::CmFifoQueue m_inner;
};

// Compares the location up to the line number, so that moved code does not upset the test. An
// exception of another type is not caught here and fails the test in the framework.
template <class F> void ExpectIntegrityError(F&& call, const std::string& location, const std::string& message)
{
    try
    {
        call();
        FAIL() << "no error for " << message;
    }
    catch (const NmError::CmIntegrityError& e)
    {
        EXPECT_EQ(2, e.GetErrorCode());
        EXPECT_EQ(message, e.what());
        EXPECT_EQ(0u, e.GetLocation().find(location + " (line ")) << e.GetLocation();
    }
}

// Has no time limit: a task that never runs shows as a hanging test, not as a failed check.
void WaitFor(const std::atomic<int>& value, int target)
{
    while (value.load() < target)
        std::this_thread::yield();
}
} // namespace

TEST(ThreadPool, RefusesBadArguments)
{
    CmThreadPool pool;
    // Refused before the queue or the count is touched, so the pool can still be started below.
    ExpectIntegrityError([&] { pool.Start(0); }, "NmThread::CmThreadPool::Start",
                         "Thread pool size must be greater than zero!");
    EXPECT_EQ(0u, pool.GetNumberOfWorkers());
    // The error names the task's constructor because Enqueue sends an empty callable there, even
    // with the built-in queue.
    ExpectIntegrityError([&] { pool.Enqueue(nullptr); }, "NmThread::CmThreadPool::CmClosureTask::CmClosureTask",
                         "Empty function is not permitted");
    ExpectIntegrityError([&] { CmThreadPool::CreateClosureTask(std::function<void()>()); },
                         "NmThread::CmThreadPool::CmClosureTask::CmClosureTask", "Empty function is not permitted");

    pool.Start(1);
    ExpectIntegrityError([&] { pool.SetQueue(std::make_shared<CmThreadPool::CmFifoQueue>()); },
                         "NmThread::CmThreadPool::SetQueue", "Cannot set the queue when the thread pool is started");
    pool.Stop();
    pool.SetQueue(std::make_shared<CmThreadPool::CmFifoQueue>());
}

TEST(ThreadPool, OneWorkerRunsTasksInOrderAndSurvivesFailingOnes)
{
    CmThreadPool pool;
    CmRunLog log;
    for (int i = 0; i < 3; ++i)
        pool.Enqueue([&log, i] { log.Add(i); });
    // Neither this error nor the foreign one below may end the single worker; ids 3 and 4, logged
    // by later tasks, show that it goes on.
    pool.Enqueue([] { throw CmThreadError("Task", "failed", 1); });
    pool.Enqueue([&log] { log.Add(3); });
    pool.Enqueue([] { throw std::runtime_error("foreign"); });
    std::atomic<int> done{0};
    pool.Enqueue(
        [&]
        {
            log.Add(4);
            ++done;
        });
    EXPECT_TRUE(log.Ids().empty()); // nothing runs before Start
    pool.Start(1);
    WaitFor(done, 1);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), log.Ids());
    pool.Stop();
    EXPECT_EQ(0u, pool.GetNumberOfWorkers());
}

TEST(ThreadPool, WorkersRunInParallelAndTasksMayEnqueueTasks)
{
    CmThreadPool pool;
    pool.Start(4);
    EXPECT_EQ(4u, pool.GetNumberOfWorkers());
    // Each task waits until all four run at once: only four parallel workers get past it.
    std::atomic<int> arrived{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i)
        pool.Enqueue(
            [&]
            {
                ++arrived;
                WaitFor(arrived, 4);
                pool.Enqueue([&] { ++done; });
            });
    // Waits for the inner tasks, which Stop could otherwise drop.
    WaitFor(done, 4);
    pool.Stop();
}

TEST(ThreadPool, StopDropsWaitingTasksAndLetsRunningOnesFinish)
{
    CmThreadPool pool;
    CmCondition release(false, false);
    std::atomic<int> started{0};
    std::atomic<bool> finished{false};
    std::atomic<int> others{0};
    pool.Enqueue(
        [&]
        {
            ++started;
            release.Wait();
            finished = true;
        });
    for (int i = 0; i < 3; ++i)
        pool.Enqueue([&] { ++others; });
    // The sole worker is held by the first task, so the other three are still queued when Stop
    // comes.
    pool.Start(1);
    WaitFor(started, 1);
    // Stop joins the worker, so the blocked task needs another thread to release it; the 30 ms let
    // Stop begin first in the usual case.
    std::thread releaser(
        [&]
        {
            CmThread::Sleep(30);
            release.Set();
        });
    pool.Stop();
    releaser.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(0, others);

    // The queue stays stopped until the next Start: tasks wait, then run.
    pool.Enqueue([&] { ++others; });
    CmThread::Sleep(10);
    EXPECT_EQ(0, others);
    pool.Start(2);
    WaitFor(others, 1);
    pool.Stop();
}

TEST(FifoQueue, CountsWaitingTasksAndStopDropsThemAndEndsEveryWaiter)
{
    CmThreadPool::CmFifoQueue queue;
    std::atomic<int> ran{0};
    queue.Enqueue(CmThreadPool::CreateClosureTask([&] { ++ran; }));
    queue.Enqueue(CmThreadPool::CreateClosureTask([&] { ++ran; }));
    EXPECT_EQ(2u, queue.GetSize());
    queue.Dequeue()->Execute();
    queue.Dequeue()->Execute();
    EXPECT_EQ(0u, queue.GetSize());
    EXPECT_EQ(2, ran);

    std::atomic<int> tasks{0};
    std::atomic<int> empties{0};
    std::vector<std::thread> waiters;
    // The conditional picks the counter: a waiter that gets a task raises tasks, one that gets an
    // empty pointer raises empties.
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { ++(queue.Dequeue() ? tasks : empties); });
    CmThread::Sleep(10);
    queue.Enqueue(CmThreadPool::CreateClosureTask([&] { ++ran; })); // wakes one waiter
    WaitFor(tasks, 1);
    EXPECT_EQ(0, empties);
    queue.Stop();
    for (auto& w : waiters)
        w.join();
    // Of the three waiters one took the task and the stop ended the other two: 1 + 2 = 3.
    EXPECT_EQ(1, tasks);
    EXPECT_EQ(2, empties);

    // A stopped queue still accepts and counts a task but hands nothing out; the second Stop drops
    // it, taking the size from 1 to 0.
    queue.Enqueue(CmThreadPool::CreateClosureTask([&] { ++ran; }));
    EXPECT_EQ(1u, queue.GetSize());
    EXPECT_EQ(nullptr, queue.Dequeue()); // stopped, even with a task waiting
    queue.Stop();
    EXPECT_EQ(0u, queue.GetSize());
}

TEST(ThreadPool, ReplacedQueueIsStartedAndStoppedAndItsFailuresAreWrapped)
{
    auto queue = std::make_shared<CmProbeQueue>();
    CmThreadPool pool;
    pool.SetQueue(queue);

    queue->failStart = true;
    try
    {
        // The queue throws before the worker count is set, so the count stays at 0, and Start
        // calls Stop once to clean up.
        pool.Start(3);
        FAIL() << "started";
    }
    catch (const CmThreadPoolError& e)
    {
        EXPECT_EQ(0u, e.GetErrorCode());
        EXPECT_STREQ("Error starting thread pool!", e.what());
        ASSERT_NE(nullptr, e.GetInnerError());
        EXPECT_STREQ("no start", e.GetInnerError()->what());
    }
    EXPECT_EQ(3u, queue->startedWith);
    EXPECT_EQ(0u, pool.GetNumberOfWorkers());
    EXPECT_EQ(1, queue->stops); // the failed start stopped the pool again

    queue->failStart = false;
    pool.Start(2);
    std::atomic<int> ran{0};
    pool.Enqueue([&] { ++ran; });
    WaitFor(ran, 1);
    // The probe throws before stopping its inner queue, so both workers live on and the pool keeps
    // its count of 2.
    queue->failNextStop = true;
    try
    {
        pool.Stop();
        FAIL() << "stopped";
    }
    catch (const CmThreadPoolError& e)
    {
        EXPECT_EQ(1u, e.GetErrorCode());
        EXPECT_STREQ("Error stopping thread pool!", e.what());
    }
    EXPECT_EQ(2u, pool.GetNumberOfWorkers()); // still started; the destructor stops it
}

TEST(ThreadPool, CallablesQueuedByThePoolComeOutOfTheBuiltInQueueAsTasks)
{
    // Of exactly the built-in type, so the pool stores its callable bare, and Dequeue has to give
    // it out as a task. The test thread takes the entries itself, as no worker is started.
    auto queue = std::make_shared<CmThreadPool::CmFifoQueue>();
    CmThreadPool pool;
    pool.SetQueue(queue);
    int ran = 0;
    pool.Enqueue([&] { ++ran; });
    queue->Enqueue(CmThreadPool::CreateClosureTask([&] { ran += 10; }));
    EXPECT_EQ(2u, queue->GetSize());
    // First in, first out: the pool's callable makes 0 into 1, then the direct task makes 1 into
    // 11.
    for (int expected : {1, 11})
    {
        const std::shared_ptr<ImThreadPoolTask> task = queue->Dequeue();
        ASSERT_NE(nullptr, task);
        task->Execute();
        EXPECT_EQ(expected, ran);
    }
}

TEST(ThreadPool, AQueueDerivedFromTheBuiltInOneIsCalledThroughItsOverrides)
{
    class CmCountingQueue : public CmThreadPool::CmFifoQueue
    {
    public:
        void Enqueue(std::shared_ptr<ImThreadPoolTask> task) override
        {
            ++enqueued;
            CmFifoQueue::Enqueue(std::move(task));
        }
        std::shared_ptr<ImThreadPoolTask> Dequeue() override
        {
            ++dequeued;
            return CmFifoQueue::Dequeue();
        }
        std::atomic<int> enqueued{0};
        std::atomic<int> dequeued{0};
    };
    auto queue = std::make_shared<CmCountingQueue>();
    CmThreadPool pool;
    // The type differs from the built-in one, so the pool uses the virtual calls instead of its
    // shortcut.
    pool.SetQueue(queue);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        pool.Enqueue([&] { ++ran; });
    pool.Start(2);
    WaitFor(ran, 3);
    pool.Stop();
    EXPECT_EQ(3, queue->enqueued);
    EXPECT_EQ(5, queue->dequeued); // three tasks and each worker's last, empty answer
}

// A worker busy with a long task leaves the tasks that come meanwhile to the idle ones.
TEST(ThreadPool, TasksDoNotWaitForABusyWorkerWhileAnotherIsIdle)
{
    CmThreadPool pool;
    pool.Start(2);
    CmCondition release(false, false);
    std::atomic<int> blocked{0};
    pool.Enqueue(
        [&]
        {
            ++blocked;
            release.Wait();
        });
    WaitFor(blocked, 1);
    std::atomic<int> ran{0};
    for (int i = 1; i <= 20; ++i)
    {
        pool.Enqueue([&] { ++ran; });
        // Waiting after each task would hang if one were left to the busy worker.
        WaitFor(ran, i);
        if (i % 5 == 0)
            CmThread::Sleep(2); // lets the idle worker fall asleep between some of them
    }
    // Has to precede Stop, which would otherwise wait for the blocked task for good.
    release.Set();
    pool.Stop();
}

// Producers outside and inside the pool, every task run exactly once (run under tsan as well).
TEST(ThreadPool, EveryTaskOfManyProducersRunsOnce)
{
    constexpr int Producers = 4;
    constexpr int TasksEach = 5000;
    for (const uint64_t workers : {1u, 3u, 8u})
    {
        CmThreadPool pool;
        pool.Start(workers);
        // One counter per task: 4 * 5000 outer tasks and as many inner ones make 40000.
        std::vector<std::atomic<int>> runs(Producers * TasksEach * 2);
        std::atomic<int> done{0};
        std::vector<std::thread> producers;
        for (int p = 0; p < Producers; ++p)
            producers.emplace_back(
                [&, p]
                {
                    for (int i = 0; i < TasksEach; ++i)
                    {
                        // Outer tasks get even numbers and inner ones the odd number after: p = 1
                        // and i = 2 give 2 * 5002 = 10004, and 10005 for the inner task.
                        const int id = 2 * (p * TasksEach + i);
                        pool.Enqueue(
                            [&, id]
                            {
                                ++runs[id];
                                pool.Enqueue(
                                    [&, id]
                                    {
                                        ++runs[id + 1];
                                        // Counting inner tasks is enough, since an outer task
                                        // marks its own slot before it enqueues the inner one.
                                        ++done;
                                    });
                            });
                    }
                });
        for (auto& p : producers)
            p.join();
        WaitFor(done, Producers * TasksEach);
        pool.Stop();
        for (size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(1, runs[i]) << "task " << i << " with " << workers << " workers";
    }
}
