/*
 * Serves time readings, sleeps and wait deadlines from either the system clocks or a shared
 * simulated clock. An atomic generation number selects the source: zero means the real clock,
 * anything else identifies the simulation installed. Each deadline remembers the generation it
 * began under, so it can tell when its clock has gone. Limited waits on the simulation register
 * themselves under its lock and deregister in the destructor, while plain readings use atomics
 * without that lock.
 */
#include "Platform/Clock/Clock.h"

#include "Platform/Clock/ClockSimulation.h"
#include "Platform/LastError/LastError.h"

#include <cerrno>
#include <chrono>

namespace NmPlatform
{
namespace NmClockDetail
{
constinit std::atomic<uint64_t> g_simulation{0};
constinit std::atomic<uint64_t> g_generation{1};
// Added to system monotonic readings by MonotonicNanoseconds, and taken off again when an absolute
// point becomes a real deadline.
constinit std::atomic<int64_t> g_monotonicOffset{0};

// A function-local static is built on first use, and its initialisation is thread-safe.
SmSimulation& Simulation()
{
    static SmSimulation simulation;
    return simulation;
}

namespace
{
int64_t Read(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
} // namespace

int64_t RealMonotonicNanoseconds()
{
    return Read(CLOCK_MONOTONIC);
}

int64_t RealWallNanoseconds()
{
    return Read(CLOCK_REALTIME);
}
} // namespace NmClockDetail

using namespace NmClockDetail;

namespace
{
constexpr int64_t MillisecondsFrom1601To1970 = 11'644'473'600'000;
// How long a waiter on a simulated clock sleeps in real time before it looks at the clock again.
constexpr int64_t SimulatedSliceNanoseconds = 1'000'000;

timespec ToTimespec(int64_t nanoseconds)
{
    return {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}
} // namespace

int64_t CmClock::MonotonicNanoseconds()
{
    if (g_simulation.load(std::memory_order_acquire) != 0)
        return Simulation().monotonic.load(std::memory_order_acquire);
    return RealMonotonicNanoseconds() + g_monotonicOffset.load(std::memory_order_relaxed);
}

int64_t CmClock::RealTimeNanoseconds()
{
    if (g_simulation.load(std::memory_order_acquire) != 0)
    {
        // The simulated wall time is derived from the monotonic value, so advancing that one value
        // moves both clocks together.
        const SmSimulation& simulation = Simulation();
        return simulation.monotonic.load(std::memory_order_acquire) +
               simulation.wallOffset.load(std::memory_order_acquire);
    }
    return RealWallNanoseconds();
}

int64_t CmClock::CoarseRealTimeNanoseconds()
{
    if (g_simulation.load(std::memory_order_acquire) != 0)
        return RealTimeNanoseconds();
    return Read(CLOCK_REALTIME_COARSE);
}

bool CmClock::IsSimulated()
{
    return g_simulation.load(std::memory_order_acquire) != 0;
}

bool CmClock::QueryPerformanceFrequency(int64_t& frequency)
{
    frequency = PerformanceFrequency;
    return true;
}

bool CmClock::QueryPerformanceCounter(int64_t& counter)
{
    // One second, 1'000'000'000 ns, becomes 10'000'000 ticks, in agreement with
    // PerformanceFrequency.
    counter = MonotonicNanoseconds() / 100;
    return true;
}

bool CmClock::GetSystemTimeAsFileTime(uint64_t& ticks)
{
    // Whole milliseconds first: nanoseconds since 1601 do not fit 64 bits.
    const int64_t nanoseconds = RealTimeNanoseconds();
    int64_t milliseconds = nanoseconds / 1'000'000;
    // Division truncates toward zero, so times before 1970 need a step down: -1 ns gives 0 ms with
    // remainder -1, corrected to -1 ms.
    if (nanoseconds % 1'000'000 < 0)
        --milliseconds;
    const int64_t since1601 = milliseconds + MillisecondsFrom1601To1970;
    if (since1601 < 0)
    {
        SetLastError(ErrorInvalidParameter);
        return false;
    }
    // A millisecond holds 10'000 ticks of 100 ns; the start of 1970 becomes
    // 116'444'736'000'000'000.
    ticks = static_cast<uint64_t>(since1601) * 10'000u;
    return true;
}

uint64_t CmClock::GetTickCount64()
{
    return static_cast<uint64_t>(MonotonicNanoseconds() / 1'000'000);
}

void CmClock::Sleep(uint32_t milliseconds)
{
    const CmClockDeadline deadline(milliseconds);
    if (!deadline.IsSimulated())
    {
        timespec remaining = ToTimespec(static_cast<int64_t>(milliseconds) * 1'000'000);
        // When a signal interrupts it, nanosleep stores the time left in the same variable, so the
        // loop resumes and does not start over.
        while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
        {
        }
        return;
    }
    SmSimulation& simulation = Simulation();
    // Taken after the deadline is constructed and released before it is destroyed, because both
    // its constructor and its destructor may lock this same mutex.
    std::unique_lock<std::mutex> guard(simulation.lock);
    if (simulation.sleepsAdvance.load(std::memory_order_acquire))
    {
        const int64_t end = deadline.DeadlineNanoseconds();
        const int64_t now = simulation.monotonic.load(std::memory_order_acquire);
        // Another thread may already have moved the clock past the end, or replaced it. The check
        // keeps this sleep from setting the clock back or moving a different simulation.
        if (now < end && g_simulation.load(std::memory_order_acquire) == deadline.SimulationGeneration())
        {
            simulation.monotonic.store(end, std::memory_order_release);
            simulation.changed.notify_all();
        }
        return;
    }
    // Waiting releases the lock, so another thread can take it and advance the clock; the time-out
    // makes the loop look again even without a notification.
    while (!deadline.HasPassed())
        simulation.changed.wait_for(guard, std::chrono::nanoseconds(SimulatedSliceNanoseconds));
}

CmClockDeadline::CmClockDeadline(uint32_t milliseconds)
    : m_limited(milliseconds != NoLimit)
{
    // Without a limit nothing is registered and the generation stays 0, so IsSimulated is false
    // for such a wait even while a simulation is installed.
    if (m_limited)
        Begin(static_cast<int64_t>(milliseconds) * 1'000'000, false);
}

CmClockDeadline::CmClockDeadline(SmAt at)
    : m_limited(true)
{
    Begin(at.monotonicNanoseconds, true);
}

void CmClockDeadline::Begin(int64_t value, bool absolute)
{
    // The real clock's deadline is kept in the system's monotonic time, which MonotonicNanoseconds
    // reads with an offset.
    const auto onRealClock = [&]
    {
        // An absolute point includes the offset, which must come off: with an offset of 5 s, a
        // point at 12 s is 7 s of system time. A relative limit starts from the system reading and
        // needs no correction.
        m_deadline =
            absolute ? value - g_monotonicOffset.load(std::memory_order_relaxed) : RealMonotonicNanoseconds() + value;
    };
    const uint64_t simulation = g_simulation.load(std::memory_order_acquire);
    if (simulation == 0)
    {
        onRealClock();
        return;
    }
    SmSimulation& state = Simulation();
    std::lock_guard<std::mutex> guard(state.lock);
    // Installed again under the lock that removal takes, so the count belongs to this clock.
    if (g_simulation.load(std::memory_order_acquire) != simulation)
    {
        onRealClock();
        return;
    }
    m_simulation = simulation;
    const int64_t now = state.monotonic.load(std::memory_order_acquire);
    m_deadline = absolute ? value : now + value;
    // A deadline already reached is a poll that never waits: counted, it would let a test take
    // it for the wait it is about to advance the clock for.
    if (m_deadline <= now)
        return;
    m_counted = true;
    ++state.waiters;
    state.deadlines.insert(m_deadline);
    // Unlike waiters, which the destructor lowers again, this count is not reduced when the wait
    // ends.
    ++state.waitsBegun;
    state.changed.notify_all();
}

CmClockDeadline::~CmClockDeadline()
{
    if (!m_counted)
        return;
    SmSimulation& state = Simulation();
    std::lock_guard<std::mutex> guard(state.lock);
    // The counters now belong to another clock or to none, so this wait must not subtract itself
    // from them.
    if (g_simulation.load(std::memory_order_acquire) != m_simulation)
        return;
    if (state.waiters > 0)
        --state.waiters;
    // Erasing through the iterator removes a single entry, so an equal deadline stored for another
    // waiter would remain.
    if (const auto found = state.deadlines.find(m_deadline); found != state.deadlines.end())
        state.deadlines.erase(found);
}

bool CmClockDeadline::HasPassed() const
{
    if (!m_limited)
        return false;
    if (m_simulation == 0)
        return RealMonotonicNanoseconds() >= m_deadline;
    // Reporting the wait as over lets a waiter leave its loop once its clock is gone; the stored
    // deadline means nothing on another clock.
    if (g_simulation.load(std::memory_order_acquire) != m_simulation)
        return true;
    return Simulation().monotonic.load(std::memory_order_acquire) >= m_deadline;
}

timespec CmClockDeadline::NextWakeUp() const
{
    if (m_simulation == 0)
        return ToTimespec(m_deadline);
    // The simulated deadline is no system time, so the waiter gets a point one slice, 1 ms, ahead
    // on the real clock.
    return ToTimespec(RealMonotonicNanoseconds() + SimulatedSliceNanoseconds);
}

int CmClockDeadline::NextPollMilliseconds() const
{
    if (!m_limited)
        return -1;
    if (m_simulation != 0)
        return HasPassed() ? 0 : static_cast<int>(SimulatedSliceNanoseconds / 1'000'000);
    const int64_t left = m_deadline - RealMonotonicNanoseconds();
    if (left <= 0)
        return 0;
    // Rounded up, so the last poll does not wake just short of the deadline and spin.
    const int64_t milliseconds = (left + 999'999) / 1'000'000;
    // 1'200'000 ns left gives 2 ms. Limits can exceed the largest int, since milliseconds are
    // unsigned 32-bit; the capped poll then ends early and the waiter asks again.
    return milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(milliseconds);
}
} // namespace NmPlatform
