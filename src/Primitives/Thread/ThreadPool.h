#pragma once

#include "Primitives/Thread/Thread.h"
#include "Primitives/Thread/ThreadPoolTask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace NmThread
{
// A fixed number of worker threads that take their tasks from one queue. The queue is
// replaceable while the pool is not started, so a user can produce tasks from elsewhere; the
// built-in one is first in, first out. Enqueue may be called from any thread, also from inside a
// task; Start, Stop, SetQueue and destruction belong to the owner and never to a worker.
class CmThreadPool
{
public:
    class CmClosureTask;
    class CmFifoQueue;

    // Where the workers take their tasks from.
    class ImQueue
    {
    public:
        virtual void Enqueue(std::shared_ptr<ImThreadPoolTask> task) = 0;
        // Blocks until a task is available; an empty pointer once the queue is stopped, which
        // ends the calling worker.
        virtual std::shared_ptr<ImThreadPoolTask> Dequeue() = 0;
        virtual uint64_t GetSize() = 0;
        // Called once as the pool starts, before any worker runs.
        virtual void Start(uint64_t numberOfWorkers) = 0;
        // Afterwards every blocked and every later Dequeue returns an empty pointer.
        virtual void Stop() = 0;
        virtual ~ImQueue() = default;
    };

    CmThreadPool();
    ~CmThreadPool();
    CmThreadPool(const CmThreadPool&) = delete;
    CmThreadPool& operator=(const CmThreadPool&) = delete;

    // Only while the pool is not started.
    void SetQueue(std::shared_ptr<ImQueue> queue);
    // Starts `numberOfWorkers` workers (at least one). Called once per Stop.
    void Start(uint64_t numberOfWorkers);
    // Stops the queue (waiting tasks are dropped unrun), lets running tasks finish and joins the
    // workers.
    void Stop();
    // Queues `function` as a task; before Start it waits for the workers.
    void Enqueue(std::function<void()> function);
    static std::shared_ptr<ImThreadPoolTask> CreateClosureTask(std::function<void()> function);

    uint64_t GetNumberOfWorkers() const { return m_numberOfWorkers; }

private:
    static bool WorkerFunction(uint64_t pool);
    void UseQueue(std::shared_ptr<ImQueue> queue);

    uint64_t m_numberOfWorkers = 0;
    std::vector<std::unique_ptr<CmThread>> m_workers;
    std::shared_ptr<ImQueue> m_queue;
    // The queue when it is the built-in one itself (not a class derived from it): then callables
    // are queued as they are and workers run them without a task object.
    CmFifoQueue* m_fifo = nullptr;
};
} // namespace NmThread
