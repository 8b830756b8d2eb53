#pragma once

#include "Primitives/Thread/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace NmDatabase
{
// The waiting tasks of one task queue, in the order a free worker takes them. Tasks are keyed by
// a pair of texts (the archive queues: source and destination bank; the delete queue: bank and
// ""). Safe to call from any thread; the owner wakes its workers, the policy does not.
class IArchiveQueue
{
public:
    using closure_t = std::function<void()>;

    virtual bool IsEmpty() = 0;
    // The next closure; the caller checks IsEmpty first.
    virtual closure_t Dequeue() = 0;
    virtual void Enqueue(const std::string& firstKey, const std::string& secondKey, closure_t closure) = 0;
    // Drops every waiting closure unrun.
    virtual void Clear() = 0;

protected:
    ~IArchiveQueue() = default;
};

// First in, first out over all tasks; the keys are ignored.
class ArchiveFifoQueue : public IArchiveQueue
{
public:
    virtual ~ArchiveFifoQueue() = default;

    bool IsEmpty() override;
    closure_t Dequeue() override;
    void Enqueue(const std::string& firstKey, const std::string& secondKey, closure_t closure) override;
    void Clear() override;

private:
    NmThread::CmCriticalSection m_lock;
    std::list<closure_t> m_closures; // newest first
};

// One closure per key pair in turn, pairs in ascending byte order (letter case counts), the
// oldest of a pair first; so one busy pair of banks cannot starve the others.
class ArchiveRoundRobinQueue : public IArchiveQueue
{
public:
    ArchiveRoundRobinQueue();
    virtual ~ArchiveRoundRobinQueue() = default;

    bool IsEmpty() override;
    // An empty queue: std::logic_error.
    closure_t Dequeue() override;
    void Enqueue(const std::string& firstKey, const std::string& secondKey, closure_t closure) override;
    // Also starts the next cycle at the first pair.
    void Clear() override;

private:
    using entries_t = std::map<std::pair<std::string, std::string>, std::list<closure_t>>;

    void Advance();

    NmThread::CmCriticalSection m_lock;
    entries_t m_entries; // entries stay when their list empties; only Clear removes them
    entries_t::iterator m_current;
};

class ArchiveQueueHelper
{
public:
    static constexpr uint32_t StrategyFifo = 0;
    static constexpr uint32_t StrategyRoundRobin = 1;

    // Another number: integrity error code 2 "Unknown queue strategy".
    static std::shared_ptr<IArchiveQueue> CreateQueue(uint32_t strategy);
};
} // namespace NmDatabase
