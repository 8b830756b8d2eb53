#pragma once

#include "Primitives/Common/CountedPtr.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace NmDatabase
{
// Room for one more kept stream among all sets of the process, which together keep at most an
// eighth of the process's descriptor limit open; false when there is none.
bool TakeKeptStreamRoom();
void ReturnKeptStreamRoom();

// Read streams of a column's numbered files that stay open after their last reader let go, so
// that the next read of the same file opens nothing. At most `limit` are kept, the least
// recently kept going first, and none beyond the process's room. Whoever changes, cuts, replaces
// or removes a file drops its stream first, and the owner drops them all before anything else
// may touch its folder: a kept stream never outlives the file it was opened on. Thread-safe.
template <class Stream> class CmKeptStreams
{
public:
    using stream_t = NmCountedPtr::CmCountedPtrTSFast<Stream>;

    explicit CmKeptStreams(size_t limit)
        : m_limit(limit)
    {
    }
    CmKeptStreams(const CmKeptStreams&) = delete;
    CmKeptStreams& operator=(const CmKeptStreams&) = delete;
    ~CmKeptStreams() { DropAll(); }

    // The stream kept for file `number`, which leaves the set; empty when none is.
    stream_t Take(uint32_t number)
    {
        stream_t taken;
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_kept.find(number);
        if (found != m_kept.end())
        {
            taken = std::move(found->second->second);
            m_order.erase(found->second);
            m_kept.erase(found);
            ReturnKeptStreamRoom();
        }
        return taken;
    }

    // Keeps `stream`, which is left empty, for file `number`; without room it is closed.
    void Keep(uint32_t number, stream_t& stream)
    {
        stream_t kept = std::move(stream);
        stream_t closed;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!kept || m_limit == 0)
                return;
            const auto found = m_kept.find(number);
            if (found != m_kept.end())
            {
                closed = std::exchange(found->second->second, std::move(kept));
                m_order.splice(m_order.end(), m_order, found->second);
                return;
            }
            if (m_kept.size() >= m_limit || !TakeKeptStreamRoom())
            {
                if (m_order.empty())
                    return;
                // The oldest gives its room to the new one.
                closed = std::move(m_order.front().second);
                m_kept.erase(m_order.front().first);
                m_order.pop_front();
            }
            m_order.emplace_back(number, std::move(kept));
            m_kept.emplace(number, std::prev(m_order.end()));
        }
    }

    void Drop(uint32_t number) { Take(number); }

    void DropAll()
    {
        std::list<std::pair<uint32_t, stream_t>> closed;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (size_t i = 0; i < m_kept.size(); ++i)
                ReturnKeptStreamRoom();
            m_kept.clear();
            closed.swap(m_order);
        }
    }

    size_t GetCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_kept.size();
    }

private:
    std::mutex m_lock;
    size_t m_limit;
    std::list<std::pair<uint32_t, stream_t>> m_order;
    std::unordered_map<uint32_t, typename std::list<std::pair<uint32_t, stream_t>>::iterator> m_kept;
};
} // namespace NmDatabase
