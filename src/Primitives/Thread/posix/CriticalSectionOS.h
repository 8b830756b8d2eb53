#pragma once

#include "Primitives/Thread/posix/ThreadId.h"

#include <atomic>
#include <cstdint>

namespace NmThread
{
// The operating-system half of a critical section: a recursive lock over one futex word. The
// holder's thread id and its depth sit beside the word, so entering again costs no atomic
// operation, and a free section is taken by one compare-and-swap. A taken section is asked for
// again a short while before the thread sleeps on it: sections are mostly held for microseconds,
// and waking a sleeper costs more than that.
class CmCriticalSectionOS
{
public:
    CmCriticalSectionOS(const CmCriticalSectionOS&) = delete;
    CmCriticalSectionOS& operator=(const CmCriticalSectionOS&) = delete;
    virtual ~CmCriticalSectionOS() = default;

protected:
    CmCriticalSectionOS() = default;

    // Nothing to create or delete: the word is the whole lock.
    void InitializeOS() {}
    void DeleteOS() {}
    void EnterOS()
    {
        const uint32_t self = CurrentThreadIdOS();
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth;
            return;
        }
        uint32_t free = Free;
        if (!m_word.compare_exchange_strong(free, Held, std::memory_order_acquire, std::memory_order_relaxed))
            EnterContendedOS();
        Own(self);
    }
    bool TryEnterOS()
    {
        const uint32_t self = CurrentThreadIdOS();
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth;
            return true;
        }
        uint32_t free = Free;
        if (!m_word.compare_exchange_strong(free, Held, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        Own(self);
        return true;
    }
    void LeaveOS()
    {
        if (--m_depth != 0)
            return;
        m_owner.store(0, std::memory_order_relaxed);
        if (m_word.exchange(Free, std::memory_order_release) == Waited)
            WakeOneOS();
    }

private:
    // The word: free, held, or held with a thread that may be asleep on it.
    static constexpr uint32_t Free = 0;
    static constexpr uint32_t Held = 1;
    static constexpr uint32_t Waited = 2;

    void Own(uint32_t self)
    {
        // Only the holder writes its own id here, so a thread reads its id only while it holds.
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }
    void EnterContendedOS();
    void WakeOneOS();

    std::atomic<uint32_t> m_word{Free};
    std::atomic<uint32_t> m_owner{0};
    // Read and written by the holder alone.
    uint32_t m_depth = 0;
};
} // namespace NmThread
