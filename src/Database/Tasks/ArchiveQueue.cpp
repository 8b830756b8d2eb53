#include "Database/Tasks/ArchiveQueue.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <stdexcept>

namespace NmDatabase
{
bool ArchiveFifoQueue::IsEmpty()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_closures.empty();
}

IArchiveQueue::closure_t ArchiveFifoQueue::Dequeue()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_closures.empty())
        return {};
    closure_t closure = std::move(m_closures.front());
    m_closures.pop_front();
    return closure;
}

IArchiveQueue::closure_t ArchiveFifoQueue::TakeNext(bool& more)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    closure_t closure;
    if (!m_closures.empty())
    {
        closure = std::move(m_closures.front());
        m_closures.pop_front();
    }
    more = !m_closures.empty();
    return closure;
}

void ArchiveFifoQueue::Enqueue(const std::string&, const std::string&, closure_t closure)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_closures.push_back(std::move(closure));
}

void ArchiveFifoQueue::Clear()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_closures.clear();
}

ArchiveRoundRobinQueue::ArchiveRoundRobinQueue()
    : m_current(m_entries.end())
{
}

bool ArchiveRoundRobinQueue::IsEmpty()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_count == 0;
}

void ArchiveRoundRobinQueue::Advance()
{
    if (m_current != m_entries.end())
        ++m_current;
    if (m_current == m_entries.end())
        m_current = m_entries.begin();
}

IArchiveQueue::closure_t ArchiveRoundRobinQueue::Dequeue()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_count == 0)
        throw std::logic_error("ArchiveRoundRobinQueue::Dequeue called on empty queue");
    return TakeLocked();
}

IArchiveQueue::closure_t ArchiveRoundRobinQueue::TakeNext(bool& more)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    closure_t closure;
    if (m_count != 0)
        closure = TakeLocked();
    more = m_count != 0;
    return closure;
}

IArchiveQueue::closure_t ArchiveRoundRobinQueue::TakeLocked()
{
    Advance();
    while (m_current->second.empty())
        Advance();
    closure_t closure = std::move(m_current->second.front());
    m_current->second.pop_front();
    --m_count;
    return closure;
}

void ArchiveRoundRobinQueue::Enqueue(const std::string& firstKey, const std::string& secondKey, closure_t closure)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    auto entry = m_entries.find(std::pair<std::string_view, std::string_view>(firstKey, secondKey));
    if (entry == m_entries.end())
        entry = m_entries.emplace(std::make_pair(firstKey, secondKey), std::deque<closure_t>()).first;
    entry->second.push_back(std::move(closure));
    ++m_count;
}

void ArchiveRoundRobinQueue::Clear()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_entries.clear();
    m_current = m_entries.end();
    m_count = 0;
}

std::shared_ptr<IArchiveQueue> ArchiveQueueHelper::CreateQueue(uint32_t strategy)
{
    if (strategy == StrategyFifo)
        return std::make_shared<ArchiveFifoQueue>();
    if (strategy == StrategyRoundRobin)
        return std::make_shared<ArchiveRoundRobinQueue>();
    throw NmError::CmIntegrityError(QM_LOCATION, "Unknown queue strategy", 2);
}
} // namespace NmDatabase
