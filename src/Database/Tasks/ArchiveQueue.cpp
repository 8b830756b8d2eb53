/*
 * Keeps waiting closures either in one list or in one list per key pair, and picks the next one by
 * the chosen strategy. New closures enter a list at the front and leave at the back, so the oldest
 * goes first. Queue operations hold m_lock only while they change the lists; a closure is moved
 * out and run by the caller.
 */
#include "Database/Tasks/ArchiveQueue.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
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
    // Another worker may have taken the last closure since the caller's IsEmpty, so the result can
    // be an empty function, which must not be called.
    if (m_closures.empty())
        return {};
    closure_t closure = std::move(m_closures.back());
    m_closures.pop_back();
    return closure;
}

void ArchiveFifoQueue::Enqueue(const std::string&, const std::string&, closure_t closure)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_closures.push_front(std::move(closure));
}

void ArchiveFifoQueue::Clear()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_closures.clear();
}

// Starting at the end makes the first Advance go to the first pair.
ArchiveRoundRobinQueue::ArchiveRoundRobinQueue()
    : m_current(m_entries.end())
{
}

bool ArchiveRoundRobinQueue::IsEmpty()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return std::all_of(m_entries.begin(), m_entries.end(), [](const auto& entry) { return entry.second.empty(); });
}

// Needs m_lock held and at least one entry, since the wrapped iterator is dereferenced by Dequeue.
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
    // IsEmpty enters m_lock again on this thread, so the lock must be recursive. The check also
    // guarantees that the loop below finds a filled list and ends.
    if (IsEmpty())
        throw std::logic_error("ArchiveRoundRobinQueue::Dequeue called on empty queue");
    Advance();
    while (m_current->second.empty())
        Advance();
    closure_t closure = std::move(m_current->second.back());
    m_current->second.pop_back();
    return closure;
}

void ArchiveRoundRobinQueue::Enqueue(const std::string& firstKey, const std::string& secondKey, closure_t closure)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Inserting into a map keeps m_current valid, so the cycle goes on undisturbed.
    m_entries[{firstKey, secondKey}].push_front(std::move(closure));
}

void ArchiveRoundRobinQueue::Clear()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_entries.clear();
    // Clearing invalidates the iterator, so it has to be reset.
    m_current = m_entries.end();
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
