#pragma once

#include <atomic>
#include <cstdint>

namespace NmThread
{
// The operating-system half of a wake word: a futex private to the process.
class CmWakeWordOS
{
public:
    CmWakeWordOS(const CmWakeWordOS&) = delete;
    CmWakeWordOS& operator=(const CmWakeWordOS&) = delete;

protected:
    CmWakeWordOS() = default;
    ~CmWakeWordOS() = default;

    uint32_t ReadOS() const { return m_word.load(); }
    // Sleeps while the word holds `seen`, up to `milliseconds` (InfiniteWait: no limit) of the
    // clock in use; true once the word has changed, false when the limit ran out first.
    bool WaitOS(uint32_t seen, uint32_t milliseconds);
    // Changes the word, then wakes one sleeper, or every one.
    void WakeOS(bool everyone);

private:
    std::atomic<uint32_t> m_word{0};
};
} // namespace NmThread
