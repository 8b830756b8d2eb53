#pragma once

#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/ThreadPool.h"

#include <deque>

namespace NmThread
{
// The pool's built-in queue: tasks start in the order they were enqueued. Each Enqueue wakes
// one idle worker, and a worker that takes a task while others wait wakes the next one.
class CmThreadPool::CmFifoQueue : public CmThreadPool::ImQueue
{
public:
    // Accepts tasks also while stopped; they wait for the next Start.
    void Enqueue(std::shared_ptr<ImThreadPoolTask> task) override;
    std::shared_ptr<ImThreadPoolTask> Dequeue() override;
    uint64_t GetSize() override;
    void Start(uint64_t numberOfWorkers) override;
    // Drops every waiting task unrun and wakes every idle worker.
    void Stop() override;

private:
    bool m_stopped = false;
    CmMutex m_mutex;
    CmConditionVariable m_taskWaiting;
    std::deque<std::shared_ptr<ImThreadPoolTask>> m_tasks;
};
} // namespace NmThread
