#pragma once

#include "Primitives/Thread/ThreadPool.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace NmThread
{
// The pool's built-in queue: tasks start in the order they were enqueued. At most one wake-up is
// on its way at a time: a task wakes a sleeping worker only when none is being woken already, and
// a worker that takes a task while more wait wakes the next one in the same way. So each task
// costs at most one wake-up, a stream of short tasks few, and the producer of many tasks does
// not pay for waking every worker. The lock is a plain std::mutex: no task runs under it, so
// nothing can abandon it or take it twice.
class CmThreadPool::CmFifoQueue : public CmThreadPool::ImQueue
{
public:
    // Accepts tasks also while stopped; they wait for the next Start.
    void Enqueue(std::shared_ptr<ImThreadPoolTask> task) override;
    // A callable that the pool queued itself comes out wrapped in a closure task.
    std::shared_ptr<ImThreadPoolTask> Dequeue() override;
    uint64_t GetSize() override;
    void Start(uint64_t numberOfWorkers) override;
    // Drops every waiting task unrun and wakes every idle worker.
    void Stop() override;

private:
    friend class CmThreadPool;

    // A waiting task, or a callable of the pool's Enqueue kept without a task object around it.
    struct SmEntry
    {
        std::function<void()> function;
        std::shared_ptr<ImThreadPoolTask> task;
    };

    // The pool's own path: `function` is not empty.
    void EnqueueFunction(std::function<void()>&& function);
    // Blocks until an entry waits and moves it to `entry` (which is empty); false once stopped.
    bool Take(SmEntry& entry);
    // Exactly one of the two is given.
    void Push(std::function<void()>&& function, std::shared_ptr<ImThreadPoolTask>&& task);
    // Under the lock, with a task waiting: whether to wake a sleeping worker for it; notes the
    // wake-up.
    bool ClaimWakeUp();

    bool m_stopped = false;
    std::mutex m_lock;
    std::condition_variable m_taskWaiting;
    // A ring of entries: m_count of them from m_head on, wrapping around, the other places
    // empty; its size is 0 or a power of two. It doubles when full and is given back when a large
    // one runs empty.
    std::vector<SmEntry> m_ring;
    size_t m_head = 0;
    size_t m_count = 0;
    // Workers asleep in Take, and whether a wake-up is on its way to one of them.
    size_t m_sleeping = 0;
    bool m_waking = false;
};
} // namespace NmThread
