/*
 * Tests the repair queue from three sides: the percentages and batch ends seen during one batch,
 * which paths can be collected after a cancel, and a run with producers, watchers and a cancel in
 * mid-batch. SmRepairThread runs RunRepairs on a thread of its own and records what each repair
 * call saw. The tests control timing by filling the queue before the thread starts, or by holding
 * one repair on a condition variable, so their expected results do not depend on scheduling.
 */
#include "Database/ColumnStore/RepairQueue.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace NmDatabase;

namespace
{
using collected_t = std::map<std::string, std::set<std::string>>;

// A repair thread over the queue that records what each call saw; paths in `failing` throw.
struct SmRepairThread
{
    RepairQueue& queue;
    std::set<std::string> failing;
    std::mutex mutex;
    std::vector<std::string> repaired;
    std::vector<uint16_t> percents;
    std::atomic<int> batchEnds{0};
    std::thread thread;

    SmRepairThread(RepairQueue& q, std::set<std::string> f)
        : queue(q)
        , failing(std::move(f))
    {
        // Started in the body, when the members the thread uses are already built.
        thread = std::thread(
            [this]
            {
                queue.RunRepairs([] {}, [this] { ++batchEnds; },
                                 [this](const std::string& path, SmRepairInfo&)
                                 {
                                     // GetProgress takes the counters lock, which RunRepairs does
                                     // not hold during a repair. The percentage is read before
                                     // this path is counted, so it covers the paths before it.
                                     std::lock_guard lock(mutex);
                                     percents.push_back(queue.GetProgress().m_percent);
                                     if (failing.count(path) != 0)
                                         throw NmError::CmError(QM_LOCATION, "repair failed");
                                     repaired.push_back(path);
                                 });
            });
    }
    // Yields at first, as a batch is short, then sleeps 1 ms a turn. RunRepairs resets its counts
    // before it calls batchEnd, so a caller that returns from here sees them reset.
    void WaitForBatchEnds(int count)
    {
        for (int i = 0; i < 5000 && batchEnds < count; ++i)
            std::this_thread::yield();
        while (batchEnds < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SmRepairThread()
    {
        // Without the cancel RunRepairs would go on waiting for paths and the join would not
        // return. The queue has to outlive this object.
        queue.Cancel();
        thread.join();
    }
};
} // namespace

TEST(RepairQueue, ProgressFollowsTheBatch)
{
    RepairQueue queue(8);
    const SmRepairProgress idle = queue.GetProgress();
    EXPECT_FALSE(idle.m_repairing);
    EXPECT_EQ(0u, idle.m_percent);
    EXPECT_FALSE(queue.HasPendingRepairs());

    // Queued before the repair thread starts, so the total is 3 from the first call on: 0, 1 and 2
    // done give 0, 33 and 66.
    queue.AddTables({"bank/a", "bank/b", "bank/c"});
    EXPECT_TRUE(queue.HasPendingRepairs());
    {
        SmRepairThread repairs(queue, {"bank/b"});
        repairs.WaitForBatchEnds(1);
        // A failed repair counts as done and is not retried.
        EXPECT_EQ((std::vector<uint16_t>{0, 33, 66}), repairs.percents);
        EXPECT_EQ((std::vector<std::string>{"bank/a", "bank/c"}), repairs.repaired);
        EXPECT_FALSE(queue.HasPendingRepairs());
        EXPECT_FALSE(queue.GetProgress().m_repairing);
    }
    // bank/b failed before the cancel, so it was dropped rather than put back.
    EXPECT_TRUE(queue.CancelAndCollect().empty());
}

TEST(RepairQueue, CancelKeepsWaitingAndLatePathsByBank)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        collected_t expected;
    };
    const std::vector<Case> cases = {
        {"grouped and sorted",
         {"D:\\banks\\one\\t2", "/banks/two/t1", "D:\\banks\\one\\t1"},
         {},
         {{"D:\\banks\\one", {"D:\\banks\\one\\t1", "D:\\banks\\one\\t2"}}, {"/banks/two", {"/banks/two/t1"}}}},
        {"added after the cancel", {"/b/t1"}, {"/b/t3", "/b/t2"}, {{"/b", {"/b/t1", "/b/t2", "/b/t3"}}}},
        {"added after the cancel to a full queue",
         {"/b/1", "/b/2", "/b/3", "/b/4"},
         {"/b/5"},
         {{"/b", {"/b/1", "/b/2", "/b/3", "/b/4"}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No repair thread runs yet, so AddTables would wait without end if a case had more than 4
        // paths before the cancel. The last case fills the queue, and its fifth path is dropped.
        RepairQueue queue(4);
        queue.AddTables(c.before);
        queue.Cancel();
        EXPECT_TRUE(queue.IsCancelled());
        queue.AddTables(c.after);
        // The repair thread stops although paths wait.
        std::thread([&] { queue.RunRepairs([] {}, [] {}, [](const std::string&, SmRepairInfo&) { FAIL(); }); }).join();
        EXPECT_EQ(c.expected, queue.CancelAndCollect());
    }
}

// Producers meet a full queue while the repair thread drains it and request threads watch;
// a cancel in mid-batch stops everything, and no path goes missing.
TEST(RepairQueue, ConcurrentProducersRepairsAndCancel)
{
    constexpr int Producers = 4;
    constexpr int PathsEach = 30;
    constexpr size_t Capacity = 8;
    // The 112th of 120 calls is held. The 8 paths left then just fit in the queue, so the
    // producers can finish while the repair thread stands still.
    constexpr size_t HoldAt = Producers * PathsEach - Capacity;
    RepairQueue queue(Capacity);

    std::mutex mutex;
    std::condition_variable changed;
    size_t calls = 0;
    bool held = false;
    bool release = false;
    std::string heldPath;
    std::set<std::string> repaired, droppedBeforeCancel, failedAfterCancel;
    // Table numbers ending in 3 or 7 fail: 3, 7, 13, 17, 23 and 27, so 6 of each producer's 30.
    const auto fails = [](const std::string& path) { return path.back() == '3' || path.back() == '7'; };

    std::thread repairThread(
        [&]
        {
            queue.RunRepairs([] {}, [] {},
                             [&](const std::string& path, SmRepairInfo& info)
                             {
                                 std::unique_lock lock(mutex);
                                 if (++calls == HoldAt)
                                 {
                                     held = true;
                                     heldPath = path;
                                     changed.notify_all();
                                     // The wait gives up the mutex, so the main thread can see
                                     // held and set release. The cancel comes before the release,
                                     // so this call goes on to the cancelled branch.
                                     changed.wait(lock, [&] { return release; });
                                 }
                                 if (info.IsCancelled())
                                 {
                                     failedAfterCancel.insert(path);
                                     throw NmError::CmError(QM_LOCATION, "cancelled");
                                 }
                                 if (fails(path))
                                 {
                                     droppedBeforeCancel.insert(path);
                                     throw NmError::CmError(QM_LOCATION, "repair failed");
                                 }
                                 repaired.insert(path);
                             });
        });
    std::atomic<bool> watching{true};
    std::atomic<int> outOfRange{0};
    std::vector<std::thread> watchers;
    for (int i = 0; i < 2; ++i)
        watchers.emplace_back(
            [&]
            {
                while (watching)
                {
                    const SmRepairProgress progress = queue.GetProgress();
                    // With no batch counted the percentage has to be 0.
                    if (progress.m_percent > 100 || (!progress.m_repairing && progress.m_percent != 0))
                        ++outOfRange;
                    queue.HasPendingRepairs();
                    std::this_thread::yield();
                }
            });
    std::vector<std::future<void>> producers;
    std::set<std::string> all;
    for (int p = 0; p < Producers; ++p)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < PathsEach; ++i)
            paths.push_back("/bank" + std::to_string(p) + "/table" + std::to_string(i));
        all.insert(paths.begin(), paths.end());
        // The lambda takes a copy of paths because the original may go out of scope before the
        // producer is done with it.
        producers.push_back(std::async(std::launch::async, [&queue, paths] { queue.AddTables(paths); }));
    }

    // Producers that wait for room while holding the counters lock would stop the repair
    // thread for good; a cancel frees them so the test ends either way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool producersFinished = true;
    // The wait stands before the && so that each producer is waited for even after one has timed
    // out.
    for (auto& producer : producers)
        producersFinished = producer.wait_until(deadline) == std::future_status::ready && producersFinished;
    EXPECT_TRUE(producersFinished);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_until(lock, deadline, [&] { return held; }));
    }
    queue.Cancel();
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    if (!producersFinished)
        queue.Cancel();
    repairThread.join();
    // Passes on an exception thrown in a producer.
    for (auto& producer : producers)
        producer.get();
    watching = false;
    for (std::thread& watcher : watchers)
        watcher.join();

    // RunRepairs has ended, so nothing else takes from the queue now.
    const collected_t collected = queue.CancelAndCollect();
    std::set<std::string> accounted;
    size_t collectedCount = 0;
    for (const auto& [bank, paths] : collected)
        for (const std::string& path : paths)
        {
            EXPECT_EQ(0u, path.rfind(bank + "/", 0));
            accounted.insert(path);
            ++collectedCount;
        }
    EXPECT_EQ((std::set<std::string>{heldPath}), failedAfterCancel);
    // The path in hand at the cancel went back, unless the queue was full.
    if (collectedCount == Capacity)
        accounted.insert(heldPath);
    // A failed insert means a path was both handled and still waiting, or handled twice with
    // different results.
    for (const auto* set : {&repaired, &droppedBeforeCancel})
        for (const std::string& path : *set)
            EXPECT_TRUE(accounted.insert(path).second) << path;
    EXPECT_EQ(all, accounted);
    EXPECT_EQ(0, outOfRange.load());
}
