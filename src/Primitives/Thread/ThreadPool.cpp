/*
 * Feeds queued work to a fixed set of worker threads. Enqueue puts a callable into the queue, and
 * WorkerFunction takes entries out and runs them until the queue has no more to give because it is
 * stopped. There are two paths, chosen by m_fifo: the built-in queue passes bare callables, while
 * a replacement goes through the virtual queue interface with task objects. The queue may be
 * changed only while the worker count is 0, so a running worker can rely on the path it chose at
 * its start.
 */
#include "Primitives/Thread/ThreadPool.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ClosureTask.h"
#include "Primitives/Thread/FifoQueue.h"
#include "Primitives/Thread/ThreadError.h"

#include <cxxabi.h>

#include <typeinfo>

namespace NmThread
{
CmThreadPool::CmThreadPool()
{
    UseQueue(std::make_shared<CmFifoQueue>());
}

void CmThreadPool::UseQueue(std::shared_ptr<ImQueue> queue)
{
    ImQueue* const given = queue.get();
    // The exact type is compared, since a class derived from the built-in queue has to be reached
    // through its overrides; a dynamic_cast would accept it too.
    m_fifo = given != nullptr && typeid(*given) == typeid(CmFifoQueue) ? static_cast<CmFifoQueue*>(given) : nullptr;
    m_queue = std::move(queue);
}

CmThreadPool::~CmThreadPool()
{
    if (m_numberOfWorkers == 0 && m_workers.empty())
        return;
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmThreadPool::SetQueue(std::shared_ptr<ImQueue> queue)
{
    if (m_numberOfWorkers != 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot set the queue when the thread pool is started", 2);
    UseQueue(std::move(queue));
}

void CmThreadPool::Start(uint64_t numberOfWorkers)
{
    if (numberOfWorkers == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Thread pool size must be greater than zero!", 2);
    try
    {
        m_queue->Start(numberOfWorkers);
        // Set after the queue's own start, so a queue that refuses leaves the count at 0.
        m_numberOfWorkers = numberOfWorkers;
        for (uint64_t i = 0; i < numberOfWorkers; ++i)
        {
            auto worker = std::make_unique<CmThread>(&CmThreadPool::WorkerFunction);
            worker->Run(reinterpret_cast<uint64_t>(this));
            m_workers.push_back(std::move(worker));
        }
    }
    catch (const NmError::CmError& error)
    {
        try
        {
            // Ends the workers that did start; the caller gets the first error, not one from this
            // cleanup.
            Stop();
        }
        catch (const NmError::CmError&)
        {
        }
        throw CmThreadPoolError(QM_LOCATION, "Error starting thread pool!", 0, error);
    }
}

void CmThreadPool::Stop()
{
    try
    {
        // Must come before the joins, since workers end when the queue gives them nothing more. If
        // it throws, the count and the workers stay, so Stop can be called again.
        m_queue->Stop();
        for (const auto& worker : m_workers)
            worker->Join();
        m_numberOfWorkers = 0;
        m_workers.clear();
    }
    catch (const NmError::CmError& error)
    {
        throw CmThreadPoolError(QM_LOCATION, "Error stopping thread pool!", 1, error);
    }
}

void CmThreadPool::Enqueue(std::function<void()> function)
{
    if (m_fifo != nullptr && function)
        m_fifo->EnqueueFunction(std::move(function));
    else
        m_queue->Enqueue(CreateClosureTask(std::move(function))); // also refuses an empty callable
}

std::shared_ptr<ImThreadPoolTask> CmThreadPool::CreateClosureTask(std::function<void()> function)
{
    return std::make_shared<CmClosureTask>(std::move(function));
}

namespace
{
// A failing task costs only itself; the worker stays for the next one. Exceptions of other kinds
// are dropped too, so that no task can shrink the pool.
template <class F> void RunTask(F&& task)
{
    try
    {
        task();
    }
    catch (const NmError::CmError&)
    {
    }
    catch (abi::__forced_unwind&)
    {
        // Needed for thread cancellation: dropping this unwind in a catch-all would abort the
        // process.
        throw;
    }
    catch (...)
    {
    }
}
} // namespace

bool CmThreadPool::WorkerFunction(uint64_t pool)
{
    CmThreadPool& self = *reinterpret_cast<CmThreadPool*>(pool);
    if (self.m_fifo != nullptr)
    {
        CmFifoQueue::SmEntry entry;
        while (self.m_fifo->Take(entry))
        {
            if (entry.function)
                RunTask(entry.function);
            else
                RunTask([&] { entry.task->Execute(); });
            // Released before the next wait, outside the queue's lock: a destructor may enqueue.
            entry.function = nullptr;
            entry.task = nullptr;
        }
        return true;
    }
    ImQueue& queue = *self.m_queue;
    // The pointer lives for one pass, so a task is let go before the next blocking Dequeue; an
    // empty one ends the worker.
    while (const std::shared_ptr<ImThreadPoolTask> task = queue.Dequeue())
        RunTask([&] { task->Execute(); });
    return true;
}
} // namespace NmThread
