#pragma once

#include <cstdint>

// A clock that tests install for a scope and advance by hand. While it is installed, every
// reading of the time and every wait with a time limit goes by it: a wait ends when the test
// advances the clock past its deadline, however long that takes in real time, so tests of
// time-outs, schedules and retries run without sleeping. One at a time per process.
namespace NmPlatform
{
// What a sleep does on the simulated clock: wait until the test advances the clock past its end,
// or move the clock there at once, as for a thread that only sleeps between retries.
enum class EmSimulatedSleep
{
    WaitsForAdvance,
    AdvancesClock
};

class CmSimulatedClock
{
public:
    // Installs the clock; both clocks start where the real ones stand now.
    explicit CmSimulatedClock(EmSimulatedSleep sleeps = EmSimulatedSleep::WaitsForAdvance);
    // Removes it: readings return to the real clocks, and waits still pending on this clock end
    // as if their time had passed.
    ~CmSimulatedClock();
    CmSimulatedClock(const CmSimulatedClock&) = delete;
    CmSimulatedClock& operator=(const CmSimulatedClock&) = delete;

    // Moves both clocks forward.
    void Advance(int64_t nanoseconds);
    void AdvanceMilliseconds(int64_t milliseconds) { Advance(milliseconds * 1'000'000); }
    // Sets the wall clock alone, as an administrator stepping the system time would; the
    // monotonic clock stays.
    void SetRealTimeNanoseconds(int64_t nanosecondsSince1970);

    // Waits in real time (up to `realMilliseconds`) until at least `count` threads are in waits
    // with a time limit on this clock; false when the time ran out first. A wait whose limit had
    // passed when it began (a poll, as of an event's state) never waits and is not counted, here
    // nor among the waits begun.
    bool WaitForWaiters(uint32_t count, uint32_t realMilliseconds = 10'000) const;
    // As WaitForWaiters, counting only waits that end at `monotonicNanoseconds` (a point of the
    // monotonic clock, as CmClock::MonotonicNanoseconds reads it): a thread of the process that
    // waits on its own schedule is not taken for the wait a test means.
    bool WaitForWaitersUntil(int64_t monotonicNanoseconds, uint32_t count, uint32_t realMilliseconds = 10'000) const;
    uint32_t GetWaiterCount() const;
    // How many waits with a time limit have begun on this clock since it was installed.
    uint64_t GetWaitsBegun() const;
    // Waits in real time until a wait has begun after the first `waitsBegun` and a thread is
    // waiting: a thread that was already waiting has moved on and waits again, as after taking
    // the data a test gave it. False when `realMilliseconds` ran out first.
    bool WaitForWaitBegunAfter(uint64_t waitsBegun, uint32_t realMilliseconds = 10'000) const;
};
} // namespace NmPlatform
