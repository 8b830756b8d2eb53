#pragma once

#include <cstdint>
#include <ctime>

// The wall clock and the monotonic clock, read by every part of the system that needs the time
// or waits for it. Tests replace both with a simulated clock (SimulatedClock.h) that moves only
// when they advance it; with none installed a reading costs one atomic load more than the
// system call. Safe to use from any thread.
namespace NmPlatform
{
class CmClock
{
public:
    // The monotonic clock: nanoseconds since an arbitrary start, never set back, not even when a
    // simulated clock that ran ahead is removed.
    static int64_t MonotonicNanoseconds();
    // The wall clock: nanoseconds since 1970-01-01 00:00 UTC.
    static int64_t RealTimeNanoseconds();
    // The wall clock as the system last updated it: a cheaper reading, up to one scheduler tick
    // (a few milliseconds) behind RealTimeNanoseconds. The same reading on a simulated clock.
    static int64_t CoarseRealTimeNanoseconds();
    static bool IsSimulated();

    // The system's forms of the same clocks. The performance counter counts 100 ns ticks of the
    // monotonic clock (frequency 10^7); the file time counts 100 ns ticks since 1601-01-01 UTC,
    // cut to whole milliseconds, the resolution of the broken-down time it stands for. A false
    // result has set the last system error.
    static constexpr int64_t PerformanceFrequency = 10'000'000;
    static bool QueryPerformanceFrequency(int64_t& frequency);
    static bool QueryPerformanceCounter(int64_t& counter);
    static bool GetSystemTimeAsFileTime(uint64_t& ticks);
    // Milliseconds of the monotonic clock.
    static uint64_t GetTickCount64();

    // Sleeps for `milliseconds` of the clock in use; a signal does not cut the sleep short.
    static void Sleep(uint32_t milliseconds);
};

// The end of one wait with a time limit, on the clock in use when the wait began. A waiter
// sleeps until NextWakeUp (pthread waits on CLOCK_MONOTONIC conditions) or NextPollMilliseconds
// (poll) and then asks HasPassed: on the real clock the first wake-up is the deadline itself;
// on a simulated clock it is a short real pause after which the waiter looks again, so the wait
// ends when the test advances the clock past the deadline, never by the real time passing.
// While it exists, a limited wait on a simulated clock counts as one of that clock's waiters,
// unless its deadline had already passed when it began: such a poll never waits.
class CmClockDeadline
{
public:
    static constexpr uint32_t NoLimit = 0xFFFFFFFF;

    // A point of the monotonic clock in use, as CmClock::MonotonicNanoseconds reads it.
    struct SmAt
    {
        int64_t monotonicNanoseconds = 0;
    };

    // A deadline `milliseconds` from now; NoLimit for a wait without one.
    explicit CmClockDeadline(uint32_t milliseconds);
    // A deadline at a point fixed earlier: the wait ends there however far the clock moved
    // between fixing the point and beginning the wait.
    explicit CmClockDeadline(SmAt at);
    ~CmClockDeadline();
    CmClockDeadline(const CmClockDeadline&) = delete;
    CmClockDeadline& operator=(const CmClockDeadline&) = delete;

    bool IsLimited() const { return m_limited; }
    bool IsSimulated() const { return m_simulation != 0; }
    int64_t DeadlineNanoseconds() const { return m_deadline; }
    uint64_t SimulationGeneration() const { return m_simulation; }
    // True once the clock has reached the deadline (never for a wait without limit). A wait that
    // began on a simulated clock that has since been removed has passed.
    bool HasPassed() const;
    // Absolute CLOCK_MONOTONIC time to sleep until before asking again; only for limited waits.
    timespec NextWakeUp() const;
    // poll(2)'s time-out for the next sleep: -1 for a wait without limit.
    int NextPollMilliseconds() const;

private:
    void Begin(int64_t value, bool absolute);

    int64_t m_deadline = 0;    // nanoseconds of the monotonic clock in use
    uint64_t m_simulation = 0; // the simulated clock's generation; 0 on the real clock
    bool m_limited = false;
    bool m_counted = false; // one of the simulated clock's waiters
};
} // namespace NmPlatform
