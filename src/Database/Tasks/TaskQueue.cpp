#include "Database/Tasks/TaskQueue.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/MutexGuard.h"

#include <stdexcept>

namespace NmDatabase
{
ThreadPoolQueue::ThreadPoolQueue(TaskQueue& owner)
    : m_owner(owner)
{
}

ThreadPoolQueue::~ThreadPoolQueue()
{
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void ThreadPoolQueue::Enqueue(std::shared_ptr<NmThread::ImThreadPoolTask>)
{
    throw std::logic_error("unexpected call to ThreadPoolQueue::Enqueue");
}

std::shared_ptr<NmThread::ImThreadPoolTask> ThreadPoolQueue::Dequeue()
{
    NmThread::CmMutexLocker locker(m_mutex, true);
    while (true)
    {
        if (m_cancelled)
            return {};
        // Counted as waiting before looking: a producer that enqueues after the look sees the
        // count and signals under the mutex, which this worker holds until it waits.
        ++m_waiting;
        IArchiveQueue* policy = m_owner.m_policy.get();
        if (policy && !policy->IsEmpty())
        {
            --m_waiting;
            IArchiveQueue::closure_t closure = policy->Dequeue();
            if (!closure)
                continue;
            // More work: hand the wake-up on to one more sleeper.
            const bool wakeNext = !policy->IsEmpty() && ClaimWakeUp();
            locker.Unlock();
            if (wakeNext)
                m_signal.Signal();
            return NmThread::CmThreadPool::CreateClosureTask(std::move(closure));
        }
        // An empty take would end the worker: wait for the next task instead.
        m_signal.Wait(m_mutex);
        --m_waiting;
        // Also a spurious wake ends the wake-up on its way: at worst a second one follows.
        m_waking = false;
    }
}

bool ThreadPoolQueue::ClaimWakeUp()
{
    // While a woken worker is on its way, it takes the task or hands on to the next sleeper.
    if (m_waiting.load() == 0 || m_waking)
        return false;
    m_waking = true;
    return true;
}

void ThreadPoolQueue::Start(uint64_t)
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    m_cancelled = false;
}

void ThreadPoolQueue::Stop()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    m_cancelled = true;
    m_signal.Broadcast();
}

void ThreadPoolQueue::WakeOne()
{
    // A worker that is not counted looks at the policy queue before it waits: no signal needed.
    if (m_waiting.load() == 0)
        return;
    bool wake = false;
    {
        NmThread::CmMutexGuard guard(m_mutex, true);
        wake = ClaimWakeUp();
    }
    // Signalled after the mutex is left, so the woken worker does not block on it at once; the
    // worker counted above has released the mutex inside its wait by then.
    if (wake)
        m_signal.Signal();
}

void ThreadPoolQueue::ClearPolicy()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    if (m_owner.m_policy)
        m_owner.m_policy->Clear();
}

TaskQueue::TaskQueue()
    : m_adapter(std::make_shared<ThreadPoolQueue>(*this))
{
}

TaskQueue::~TaskQueue()
{
    try
    {
        StopPool();
    }
    catch (const NmError::CmError&)
    {
    }
}

void TaskQueue::SetQueueStrategy(uint32_t strategy)
{
    std::shared_ptr<IArchiveQueue> policy = ArchiveQueueHelper::CreateQueue(strategy);
    if (m_started)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot set the queue when the thread pool is started", 2);
    m_pool.SetQueue(m_adapter);
    m_policy = std::move(policy);
}

void TaskQueue::StartPool(uint64_t threads)
{
    if (threads == 0)
        return;
    m_pool.Start(threads);
    m_started = true;
}

void TaskQueue::StopPool()
{
    m_adapter->ClearPolicy();
    m_pool.Stop();
    m_started = false;
}

void TaskQueue::EnqueueTask(const std::string& firstKey, const std::string& secondKey, IArchiveQueue::closure_t closure)
{
    if (!m_policy)
        throw NmError::CmIntegrityError(QM_LOCATION, "No queue strategy set", 1);
    m_policy->Enqueue(firstKey, secondKey, std::move(closure));
    m_adapter->WakeOne();
}
} // namespace NmDatabase
