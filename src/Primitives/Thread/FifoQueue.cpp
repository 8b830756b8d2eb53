#include "Primitives/Thread/FifoQueue.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Thread/ThreadError.h"

namespace NmThread
{
void CmThreadPool::CmFifoQueue::Enqueue(std::shared_ptr<ImThreadPoolTask> task)
{
    try
    {
        CmMutexGuard guard(m_mutex, true);
        m_tasks.push_back(std::move(task));
        m_taskWaiting.Signal();
    }
    catch (const NmError::CmError& error)
    {
        throw CmThreadPoolError(QM_LOCATION, "Error assigning task to thread pool!", 2, error);
    }
}

std::shared_ptr<ImThreadPoolTask> CmThreadPool::CmFifoQueue::Dequeue()
{
    CmMutexGuard guard(m_mutex, true);
    while (!m_stopped && m_tasks.empty())
        m_taskWaiting.Wait(m_mutex);
    if (m_stopped)
        return nullptr;
    std::shared_ptr<ImThreadPoolTask> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    if (!m_tasks.empty())
        m_taskWaiting.Signal();
    return task;
}

uint64_t CmThreadPool::CmFifoQueue::GetSize()
{
    CmMutexGuard guard(m_mutex, true);
    return m_tasks.size();
}

void CmThreadPool::CmFifoQueue::Start(uint64_t)
{
    CmMutexGuard guard(m_mutex, true);
    m_stopped = false;
}

void CmThreadPool::CmFifoQueue::Stop()
{
    std::deque<std::shared_ptr<ImThreadPoolTask>> dropped;
    {
        CmMutexGuard guard(m_mutex, true);
        dropped.swap(m_tasks);
        m_stopped = true;
        m_taskWaiting.Broadcast();
    }
    // Dropped outside the lock: a task's destructor may enqueue.
}
} // namespace NmThread
