#include "Database/Tasks/TaskQueue.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/MutexGuard.h"

#include <stdexcept>

namespace NmDatabase
{
namespace
{
// The task through which a worker runs a closure of the policy queue. Each worker keeps one and
// uses it again once the pool has let go of it, so that a dispatch allocates nothing of its own.
class CmPolicyTask : public NmThread::ImThreadPoolTask
{
public:
    void Execute() override
    {
        // Ends with the run, as it would with its task.
        const IArchiveQueue::closure_t closure = std::move(m_closure);
        m_closure = nullptr;
        closure();
    }
    IArchiveQueue::closure_t m_closure;
};

std::shared_ptr<NmThread::ImThreadPoolTask> WrapClosure(IArchiveQueue::closure_t&& closure)
{
    thread_local std::shared_ptr<CmPolicyTask> kept;
    if (!kept || kept.use_count() != 1)
        kept = std::make_shared<CmPolicyTask>();
    kept->m_closure = std::move(closure);
    return kept;
}
} // namespace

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
        // Closures enter under the same mutex: one found empty here cannot be filled before
        // this worker counts itself sleeping and waits.
        IArchiveQueue* policy = m_owner.m_policy.get();
        bool more = false;
        IArchiveQueue::closure_t closure = policy ? policy->TakeNext(more) : IArchiveQueue::closure_t();
        if (closure)
        {
            // More work: hand the wake-up on to one more sleeper.
            const bool wakeNext = more && ClaimWakeUp();
            locker.Unlock();
            if (wakeNext)
                m_signal.Signal();
            return WrapClosure(std::move(closure));
        }
        // An empty take would end the worker: wait for the next task instead.
        ++m_sleeping;
        m_signal.Wait(m_mutex);
        --m_sleeping;
        // Also a spurious wake ends the wake-up on its way: at worst a second one follows.
        m_waking = false;
    }
}

bool ThreadPoolQueue::ClaimWakeUp()
{
    // While a woken worker is on its way, it takes the task or hands on to the next sleeper.
    if (m_sleeping == 0 || m_waking)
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

void ThreadPoolQueue::Enqueue(IArchiveQueue& policy, const std::string& firstKey, const std::string& secondKey,
                              IArchiveQueue::closure_t closure)
{
    bool wake = false;
    {
        NmThread::CmMutexGuard guard(m_mutex, true);
        policy.Enqueue(firstKey, secondKey, std::move(closure));
        wake = ClaimWakeUp();
    }
    // Signalled after the mutex is left, so the woken worker does not block on it at once; it
    // counted itself sleeping under the mutex before it waited.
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
    m_adapter->Enqueue(*m_policy, firstKey, secondKey, std::move(closure));
}
} // namespace NmDatabase
