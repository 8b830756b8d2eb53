#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"
#include "Toolkits/MetadataSearch/Pipeline/QueryTask.h"

#include "Primitives/Thread/FifoQueue.h"
#include "Primitives/Thread/ThreadPool.h"
#include "TestSupport/BackgroundCall.h"
#include "Toolkits/MetadataSearch/Pipeline/PipelineTestSupport.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using NmTestSupport::EngineElement;
using NmTestSupport::MakeEngine;
using NmTestSupport::Sample;
using namespace NmToolkit;

namespace
{
void Pause(std::mt19937& random)
{
    for (int i = std::uniform_int_distribution<int>(0, 50)(random); i > 0; --i)
        std::this_thread::yield();
}

// Notes whether the chain ever saw the end marker: every task has then left.
class CmEndWatcher : public ImDataTransformer
{
public:
    DataList Transform(DataList input) override
    {
        for (const auto& item : input)
            m_sawEnd = m_sawEnd || !item;
        return input;
    }
    bool SawEnd() const { return m_sawEnd; }

private:
    bool m_sawEnd = false;
};

// A query over `count` indexed items of the test plug-in, started.
std::shared_ptr<CmSearchEngineQuery> Query(const std::shared_ptr<CmSearchEngine>& engine, const std::string& device,
                                           int count)
{
    const auto index = engine->CreateIndex(device, false, "p", EngineElement(nullptr));
    for (int64_t time = 1; time <= count; ++time)
        index->Index(CmSearchData(NmTimeStamp::CmTimeStamp(time), NmTimeStamp::CmTimeStamp(time), "",
                                  new std::vector<uint8_t>(1, 0), nullptr));
    auto query = engine->CreateQuery(device, false, "p", EngineElement(nullptr), {});
    query->Start(0, count + 1);
    return query;
}
} // namespace

// Four tasks at random paces into a queue of one place with a slower consumer: the consumer
// sees the merged order, however the batches of different tasks waited for room.
TEST(QueryGroupThreads, HandOverKeepsTheMergedOrderThroughAFullQueue)
{
    auto output = std::make_shared<ResultQueue>(1);
    CmQueryGroup group(output, 1'000'000);
    const int tasks = 4;
    const int64_t perTask = 3000;
    for (int task = 0; task < tasks; ++task)
        group.JoinGroup(std::to_string(task));
    std::vector<std::thread> threads;
    for (int task = 0; task < tasks; ++task)
        threads.emplace_back(
            [&group, task]
            {
                std::mt19937 random(static_cast<unsigned>(task));
                for (int64_t i = 1; i <= perTask; ++i)
                {
                    if (i % 100 == 0)
                        Pause(random);
                    // Blocks of 20 times per task in turn, so that batches are long and two tasks
                    // hand over at once.
                    const int64_t time = (i / 20) * 20 * tasks + task * 20 + i % 20;
                    group.EnqueueData(std::to_string(task), Sample(time, time));
                }
                group.LeaveGroup(std::to_string(task));
            });
    std::vector<int64_t> times;
    std::mt19937 random(99);
    for (std::shared_ptr<ImData> item; output->DequeueBlocking(item) && item;)
    {
        times.push_back(item->GetBeginTimeStamp());
        if (times.size() % 50 == 0)
            Pause(random);
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(static_cast<size_t>(tasks * perTask), times.size());
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

// Two batches waiting for room at once: the earlier one (1 and 2, released by b) goes over
// whole before the later one (5, released by a), whichever waiter the queue lets in first.
TEST(QueryGroupThreads, ALaterBatchWaitsForAnEarlierOne)
{
    const auto spin = []
    {
        for (int i = 0; i < 2000; ++i)
            std::this_thread::yield();
    };
    for (int round = 0; round < 30; ++round)
    {
        auto output = std::make_shared<ResultQueue>(1);
        ASSERT_TRUE(output->Enqueue(Sample(-1, -1)));
        CmQueryGroup group(output, 100);
        group.JoinGroup("a");
        group.JoinGroup("b");
        group.EnqueueData("a", Sample(1, 1));
        group.EnqueueData("a", Sample(2, 2));
        NmTestSupport::CmBackgroundCall earlier([&] { group.EnqueueData("b", Sample(5, 5)); });
        spin();
        NmTestSupport::CmBackgroundCall later([&] { group.EnqueueData("a", Sample(6, 6)); });
        spin();
        std::vector<int64_t> times;
        for (std::shared_ptr<ImData> item; times.size() < 4 && output->DequeueBlocking(item);)
            times.push_back(item->GetBeginTimeStamp());
        ASSERT_TRUE(earlier.WaitForEnd());
        ASSERT_TRUE(later.WaitForEnd());
        ASSERT_EQ((std::vector<int64_t>{-1, 1, 2, 5}), times) << "round " << round;
    }
}

// Tasks blocked on a full queue end when the consumer cancels it, and each leaves the group.
TEST(QueryGroupThreads, CancellingTheQueueEndsBlockedTasks)
{
    const auto engine = MakeEngine();
    auto output = std::make_shared<ResultQueue>(1);
    auto group = std::make_shared<CmQueryGroup>(output, 1'000'000);
    auto watcher = std::make_shared<CmEndWatcher>();
    group->AddTransformer(watcher);
    std::vector<std::shared_ptr<CmQueryTask>> tasks;
    for (const char* name : {"a", "b", "c"})
        tasks.push_back(std::make_shared<CmQueryTask>(name, group, Query(engine, name, 200), nullptr));
    std::vector<std::unique_ptr<NmTestSupport::CmBackgroundCall>> calls;
    for (const auto& task : tasks)
        calls.push_back(std::make_unique<NmTestSupport::CmBackgroundCall>([task] { task->Execute(); }));
    std::shared_ptr<ImData> first;
    ASSERT_TRUE(output->DequeueBlocking(first));
    output->CancelBlocking();
    for (const auto& call : calls)
        EXPECT_TRUE(call->WaitForEnd());
    EXPECT_TRUE(watcher->SawEnd());
}

// A pool that stops with tasks still waiting drops them unrun; the search's stream still ends.
TEST(QueryGroupThreads, TasksDroppedByAStoppingPoolLeave)
{
    const auto engine = MakeEngine();
    auto output = std::make_shared<ResultQueue>(10);
    auto group = std::make_shared<CmQueryGroup>(output, 100);
    auto queue = std::make_shared<NmThread::CmThreadPool::CmFifoQueue>();
    NmThread::CmThreadPool pool;
    pool.SetQueue(queue);
    for (const char* name : {"a", "b"})
        queue->Enqueue(std::make_shared<CmQueryTask>(name, group, Query(engine, name, 3), nullptr));
    group.reset();
    pool.Stop();
    std::shared_ptr<ImData> item = Sample(0, 0);
    ASSERT_TRUE(output->Dequeue(item));
    EXPECT_EQ(nullptr, item);
}
