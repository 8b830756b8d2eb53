// Dispatch of small closures through a delete queue (its round-robin policy, the pool adapter and
// the queued-name bookkeeping) against the landed thread pool running the same closures directly,
// in one run, with the same number of workers.
#include "Database/Tasks/DeleteTaskQueue.h"
#include "Primitives/Thread/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace
{
constexpr int Tasks = 2000;
constexpr uint64_t Workers = 2;

// Counts finished closures and lets the producer wait for the whole batch.
class CmBatch
{
public:
    void Done()
    {
        if (m_done.fetch_add(1) + 1 == Tasks)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_changed.notify_all();
        }
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_done.load() == Tasks; });
        m_done = 0;
    }

private:
    std::atomic<int> m_done{0};
    std::mutex m_lock;
    std::condition_variable m_changed;
};

class CmCountingDeletion : public NmDatabase::IArchivingDeletion
{
public:
    explicit CmCountingDeletion(CmBatch& batch)
        : m_batch(batch)
    {
    }
    virtual ~CmCountingDeletion() = default;
    void DeleteTable(const NmDatabase::IDeleteTaskQueue::SmDeleteTaskData&) override { m_batch.Done(); }

private:
    CmBatch& m_batch;
};

// Each round names its tables anew, on both sides alike: a table leaves the queue's set only
// after its deletion has counted, so a name used again at once could still be queued.
NmDatabase::IDeleteTaskQueue::SmDeleteTaskData MakeTask(size_t round, int i)
{
    NmDatabase::IDeleteTaskQueue::SmDeleteTaskData task;
    task.m_tableName = "table" + std::to_string(round) + "_" + std::to_string(i);
    task.m_bankPath = i % 2 ? "/bank1" : "/bank0";
    return task;
}

void DeleteQueueDispatch(benchmark::State& state)
{
    CmBatch batch;
    CmCountingDeletion deletion(batch);
    size_t round = 0;
    NmDatabase::DeleteTaskQueue queue;
    queue.SetQueueStrategy(NmDatabase::ArchiveQueueHelper::StrategyRoundRobin);
    queue.Start(deletion, Workers);
    for (auto _ : state)
    {
        ++round;
        for (int i = 0; i < Tasks; ++i)
            queue.CreateTask(MakeTask(round, i));
        batch.Wait();
    }
    queue.Stop();
    state.SetItemsProcessed(state.iterations() * Tasks);
}

void ThreadPoolDirect(benchmark::State& state)
{
    CmBatch batch;
    CmCountingDeletion deletion(batch);
    size_t round = 0;
    NmThread::CmThreadPool pool;
    pool.Start(Workers);
    for (auto _ : state)
    {
        ++round;
        for (int i = 0; i < Tasks; ++i)
            pool.Enqueue([&deletion, task = MakeTask(round, i)] { deletion.DeleteTable(task); });
        batch.Wait();
    }
    pool.Stop();
    state.SetItemsProcessed(state.iterations() * Tasks);
}
} // namespace

BENCHMARK(DeleteQueueDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThreadPoolDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
