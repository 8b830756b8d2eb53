#include "Primitives/Thread/FifoQueue.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ClosureTask.h"
#include "Primitives/Thread/ThreadError.h"

#include <system_error>
#include <utility>

namespace NmThread
{
namespace
{
// A ring above this many entries is given back when it runs empty, so that a burst of tasks does
// not hold its memory for good.
constexpr size_t KeptRingSize = 1 << 16;
} // namespace

void CmThreadPool::CmFifoQueue::Push(std::function<void()>&& function, std::shared_ptr<ImThreadPoolTask>&& task)
{
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        if (m_count == m_ring.size())
        {
            std::vector<SmEntry> larger(m_ring.empty() ? 16 : 2 * m_ring.size());
            for (size_t i = 0; i < m_ring.size(); ++i)
                larger[i] = std::move(m_ring[(m_head + i) & (m_ring.size() - 1)]);
            m_ring.swap(larger);
            m_head = 0;
        }
        SmEntry& back = m_ring[(m_head + m_count) & (m_ring.size() - 1)];
        back.function.swap(function);
        back.task.swap(task);
        ++m_count;
        wake = ClaimWakeUp();
    }
    // Signalled after the lock is left, so the woken worker does not block on it at once.
    if (wake)
        m_taskWaiting.notify_one();
}

// A failing lock (std::mutex reports it as std::system_error) becomes the pool's error.
void CmThreadPool::CmFifoQueue::Enqueue(std::shared_ptr<ImThreadPoolTask> task)
{
    try
    {
        Push(nullptr, std::move(task));
    }
    catch (const std::system_error& error)
    {
        ThrowSystemFailure<CmThreadPoolError>(error.code().value(), QM_LOCATION, "Error assigning task to thread pool!",
                                              2);
    }
}

void CmThreadPool::CmFifoQueue::EnqueueFunction(std::function<void()>&& function)
{
    try
    {
        Push(std::move(function), nullptr);
    }
    catch (const std::system_error& error)
    {
        ThrowSystemFailure<CmThreadPoolError>(error.code().value(), QM_LOCATION, "Error assigning task to thread pool!",
                                              2);
    }
}

bool CmThreadPool::CmFifoQueue::ClaimWakeUp()
{
    // While a woken worker is on its way, it takes this task or hands on to the next sleeper.
    if (m_sleeping == 0 || m_waking)
        return false;
    m_waking = true;
    return true;
}

bool CmThreadPool::CmFifoQueue::Take(SmEntry& entry)
{
    bool wakeNext = false;
    std::vector<SmEntry> released;
    {
        std::unique_lock lock(m_lock);
        while (!m_stopped && m_count == 0)
        {
            ++m_sleeping;
            m_taskWaiting.wait(lock);
            --m_sleeping;
            // Also a spurious wake ends the wake-up on its way: at worst a second one follows.
            m_waking = false;
        }
        if (m_stopped)
            return false;
        // Swapped with the empty `entry`, which leaves the place empty.
        SmEntry& front = m_ring[m_head];
        entry.function.swap(front.function);
        entry.task.swap(front.task);
        m_head = (m_head + 1) & (m_ring.size() - 1);
        --m_count;
        wakeNext = m_count > 0 && ClaimWakeUp();
        if (m_count == 0 && m_ring.size() > KeptRingSize)
        {
            released.swap(m_ring);
            m_head = 0;
        }
    }
    if (wakeNext)
        m_taskWaiting.notify_one();
    return true;
}

std::shared_ptr<ImThreadPoolTask> CmThreadPool::CmFifoQueue::Dequeue()
{
    SmEntry entry;
    if (!Take(entry))
        return nullptr;
    if (entry.task)
        return std::move(entry.task);
    return std::make_shared<CmClosureTask>(std::move(entry.function));
}

uint64_t CmThreadPool::CmFifoQueue::GetSize()
{
    std::lock_guard guard(m_lock);
    return m_count;
}

void CmThreadPool::CmFifoQueue::Start(uint64_t)
{
    std::lock_guard guard(m_lock);
    m_stopped = false;
}

void CmThreadPool::CmFifoQueue::Stop()
{
    std::vector<SmEntry> dropped;
    {
        std::lock_guard guard(m_lock);
        dropped.swap(m_ring);
        m_head = 0;
        m_count = 0;
        m_stopped = true;
    }
    m_taskWaiting.notify_all();
    // Dropped outside the lock: a task's destructor may enqueue.
}
} // namespace NmThread
