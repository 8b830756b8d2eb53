#pragma once

#include "Primitives/Thread/posix/WakeWordOS.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>

namespace NmThread
{
// A word that sleepers wait on to change, for waiters that keep their own state under their own
// lock: a sleeper reads the word under that lock, lets it go and sleeps while the word is still
// what it read, so a wake between the two is never lost. A wake changes the word and makes one
// system call; a sleeper that wakes takes no lock back, where a condition variable's waiter holds
// its mutex again and its release costs another call. Wakes may be spurious: sleepers test their
// own state in a loop. Safe from any number of threads.
class CmWakeWord : public CmWakeWordOS
{
public:
    CmWakeWord() = default;

    uint32_t Read() const { return ReadOS(); }
    // Sleeps while the word holds `seen`: true once it has changed, false when `span` passed
    // first. Spans are taken as for CmConditionVariable::Wait, whose error a negative one throws.
    bool Wait(uint32_t seen, const NmTimeStamp::CmTimeSpan& span);
    void WakeOne() { WakeOS(false); }
    void WakeAll() { WakeOS(true); }
};
} // namespace NmThread
