/*
 * Measures how fast tasks pass through the pool and how fast integers pass through the thread
 * queue, and runs the same loads on small standard-library peers for comparison. RunTasks and
 * HandOff hold the load and take the enqueue and dequeue calls as parameters, so both sides of a
 * comparison do the same work. The pools live across the iterations of a run, while the queues and
 * the threads that use them are made anew in each iteration and count towards its time.
 */
#include "Primitives/Thread/ThreadPool.h"
#include "Primitives/Thread/ThreadQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Task throughput of the pool and hand-off through the thread queue, each beside the same work
// on a plain std::mutex + std::condition_variable peer.
namespace
{
constexpr int TasksPerIteration = 10000;
// HandOff divides this by the number of producers and of consumers; both have to divide it evenly,
// as 2 does with 50000 each, or the sides would disagree on the count and one could block for
// good.
constexpr int ItemsPerIteration = 100000;

// The peer of the pool: workers taking std::function tasks from one locked deque.
class CmStdPool
{
public:
    explicit CmStdPool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { Work(); });
    }
    ~CmStdPool()
    {
        {
            std::lock_guard guard(m_lock);
            // Changed under the lock, so a worker between its check and its sleep cannot miss the
            // wake-up.
            m_stopped = true;
        }
        m_taskWaiting.notify_all();
        for (auto& w : m_workers)
            w.join();
    }
    void Enqueue(std::function<void()> task)
    {
        {
            std::lock_guard guard(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_taskWaiting.notify_one();
    }

private:
    void Work()
    {
        for (;;)
        {
            std::function<void()> task;
            {
                std::unique_lock lock(m_lock);
                m_taskWaiting.wait(lock, [this] { return m_stopped || !m_tasks.empty(); });
                // Stopping wins over waiting tasks, which are dropped unrun as in the pool.
                if (m_stopped)
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Runs with the lock released, so other workers can take tasks meanwhile.
            task();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_taskWaiting;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopped = false;
    std::vector<std::thread> m_workers;
};

// The peer of the thread queue: bounded, blocking on both sides.
class CmStdQueue
{
public:
    explicit CmStdQueue(size_t maximum)
        : m_maximum(maximum)
    {
    }
    void Enqueue(int value)
    {
        std::unique_lock lock(m_lock);
        // A full queue holds the producer here until Dequeue has made room, for example at 10
        // items with a maximum of 10.
        m_notFull.wait(lock, [this] { return m_items.size() < m_maximum; });
        m_items.push_back(value);
        m_notEmpty.notify_one();
    }
    int Dequeue()
    {
        std::unique_lock lock(m_lock);
        m_notEmpty.wait(lock, [this] { return !m_items.empty(); });
        const int value = m_items.front();
        m_items.pop_front();
        m_notFull.notify_one();
        return value;
    }

private:
    const size_t m_maximum;
    std::mutex m_lock;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::deque<int> m_items;
};

void WaitForCount(const std::atomic<int>& count, int target)
{
    // The acquire load pairs with the release increment in the tasks, so their effects are visible
    // once the target is reached.
    while (count.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

// Producers and consumers split the items evenly; returns when every item has been taken.
template <class Enqueue, class Dequeue> void HandOff(int producers, int consumers, Enqueue enqueue, Dequeue dequeue)
{
    // The lambdas refer to this call's parameters, which holds because the joins come before the
    // return.
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ItemsPerIteration / producers; ++i)
                    enqueue(i);
            });
    for (int c = 0; c < consumers; ++c)
        threads.emplace_back(
            [&]
            {
                // DoNotOptimize keeps the compiler from discarding the otherwise unused value.
                for (int i = 0; i < ItemsPerIteration / consumers; ++i)
                    benchmark::DoNotOptimize(dequeue());
            });
    for (auto& t : threads)
        t.join();
}
} // namespace

// Enqueues the tasks of each iteration and waits until all have run.
template <class Enqueue> void RunTasks(benchmark::State& state, Enqueue enqueue)
{
    std::atomic<int> done{0};
    for (auto _ : state)
    {
        // No task of the previous iteration is left to count, as that one waited for all 10000.
        done = 0;
        for (int i = 0; i < TasksPerIteration; ++i)
            enqueue([&done] { done.fetch_add(1, std::memory_order_release); });
        WaitForCount(done, TasksPerIteration);
    }
    state.SetItemsProcessed(state.iterations() * TasksPerIteration);
}

static void BM_ThreadPoolTasks(benchmark::State& state)
{
    NmThread::CmThreadPool pool;
    // Started outside the timed loop, so thread creation is not measured.
    pool.Start(static_cast<uint64_t>(state.range(0)));
    RunTasks(state, [&](std::function<void()> task) { pool.Enqueue(std::move(task)); });
    pool.Stop();
}
// Runs with 1 to 16 workers. Wall-clock time is used because the tasks run on other threads than
// the measuring one, whose CPU time would miss them.
BENCHMARK(BM_ThreadPoolTasks)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->UseRealTime();

static void BM_StdPoolTasks(benchmark::State& state)
{
    CmStdPool pool(static_cast<int>(state.range(0)));
    RunTasks(state, [&](std::function<void()> task) { pool.Enqueue(std::move(task)); });
}
BENCHMARK(BM_StdPoolTasks)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->UseRealTime();

// Arguments: producers, consumers, maximum queued.
static void BM_ThreadQueueHandOff(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    const int consumers = static_cast<int>(state.range(1));
    for (auto _ : state)
    {
        NmThread::CmThreadQueue<int> queue(static_cast<uint64_t>(state.range(2)));
        HandOff(
            producers, consumers, [&](int value) { queue.EnqueueBlocking(value); },
            [&]
            {
                int value = 0;
                queue.DequeueBlocking(value);
                return value;
            });
    }
    state.SetItemsProcessed(state.iterations() * ItemsPerIteration);
}
// The limit of 10 makes blocking likely, while 1024 leaves room for bursts.
BENCHMARK(BM_ThreadQueueHandOff)->Args({1, 1, 10})->Args({1, 1, 1024})->Args({2, 2, 10})->UseRealTime();

static void BM_StdQueueHandOff(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    const int consumers = static_cast<int>(state.range(1));
    for (auto _ : state)
    {
        CmStdQueue queue(static_cast<size_t>(state.range(2)));
        HandOff(
            producers, consumers, [&](int value) { queue.Enqueue(value); }, [&] { return queue.Dequeue(); });
    }
    state.SetItemsProcessed(state.iterations() * ItemsPerIteration);
}
BENCHMARK(BM_StdQueueHandOff)->Args({1, 1, 10})->Args({1, 1, 1024})->Args({2, 2, 10})->UseRealTime();
