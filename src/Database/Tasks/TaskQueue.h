#pragma once

#include "Database/Tasks/ArchiveQueue.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/ThreadPool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
class TaskQueue;

// The pool's queue over a task queue's policy queue: workers take the closure the policy picks,
// and wait while there is none. Tasks enter through the policy queue, never through Enqueue.
class ThreadPoolQueue : public NmThread::CmThreadPool::ImQueue
{
public:
    explicit ThreadPoolQueue(TaskQueue& owner);
    ~ThreadPoolQueue() override;

    // std::logic_error: tasks enter through the policy queue.
    void Enqueue(std::shared_ptr<NmThread::ImThreadPoolTask> task) override;
    std::shared_ptr<NmThread::ImThreadPoolTask> Dequeue() override;
    uint64_t GetSize() override { return 0; }
    // Reopens the queue as the pool starts.
    void Start(uint64_t numberOfWorkers) override;
    // Cancels: every waiting and later Dequeue ends its worker.
    void Stop() override;

    // Wakes one waiting worker after an enqueue. The signal is given under the mutex that
    // workers check the policy queue under, so no wake-up is lost.
    void WakeOne();
    // Drops the waiting closures under the same mutex, so a worker never finds the queue emptied
    // between its check and its take.
    void ClearPolicy();

private:
    // Under m_mutex: whether to signal one sleeper, at most one being on its way at a time.
    bool ClaimWakeUp();

    TaskQueue& m_owner;
    bool m_cancelled = false;
    std::atomic<uint32_t> m_waiting{0}; // workers about to wait or waiting
    bool m_waking = false;              // a signalled worker is on its way (under m_mutex)
    NmThread::CmMutex m_mutex;
    NmThread::CmConditionVariable m_signal;
};

// The base of the archive and delete queues: a policy queue that orders the waiting tasks and a
// thread pool whose workers run them.
class TaskQueue
{
public:
    TaskQueue();
    virtual ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Selects the policy (0 first in first out, 1 round robin). Another number: integrity error
    // code 2; a running pool refuses the change. Either way the current policy stays.
    void SetQueueStrategy(uint32_t strategy);

protected:
    friend class ThreadPoolQueue;

    // Starts `threads` workers; none for 0, so tasks wait.
    void StartPool(uint64_t threads);
    // Drops the waiting tasks, cancels the workers and joins them.
    void StopPool();
    void EnqueueTask(const std::string& firstKey, const std::string& secondKey, IArchiveQueue::closure_t closure);

private:
    std::shared_ptr<ThreadPoolQueue> m_adapter;
    std::shared_ptr<IArchiveQueue> m_policy;
    NmThread::CmThreadPool m_pool;
    bool m_started = false;
};
} // namespace NmDatabase
