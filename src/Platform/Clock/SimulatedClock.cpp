/*
 * Installs, moves and removes the one simulated clock of the process, whose state sits in a shared
 * structure and not in the object. Changes are made under that structure's lock and, when they
 * move or remove the clock, followed by a notification to the threads blocked on it. The functions
 * that wait for waiters block on the same condition in real time and read the counts under the
 * same lock.
 */
#include "Platform/Clock/SimulatedClock.h"

#include "Platform/Clock/ClockSimulation.h"

#include <chrono>

namespace NmPlatform
{
using namespace NmClockDetail;

CmSimulatedClock::CmSimulatedClock(EmSimulatedSleep sleeps)
{
    SmSimulation& state = Simulation();
    std::lock_guard<std::mutex> guard(state.lock);
    state.sleepsAdvance.store(sleeps == EmSimulatedSleep::AdvancesClock, std::memory_order_release);
    // Starts from the real clock plus the offset of earlier simulations, so it does not begin
    // behind readings already given out.
    const int64_t monotonic = RealMonotonicNanoseconds() + g_monotonicOffset.load(std::memory_order_relaxed);
    state.monotonic.store(monotonic, std::memory_order_release);
    state.wallOffset.store(RealWallNanoseconds() - monotonic, std::memory_order_release);
    state.waiters = 0;
    state.deadlines.clear();
    state.waitsBegun = 0;
    const uint64_t generation = g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Published last: a reader that sees the new generation with an acquiring load also sees the
    // clocks set above. Generations start at 1, as 0 means no simulation.
    g_simulation.store(generation, std::memory_order_release);
}

CmSimulatedClock::~CmSimulatedClock()
{
    SmSimulation& state = Simulation();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // Measured against the bare real clock, so it is a new total and replaces the old offset
        // instead of adding to it. With an offset of 2 s, an advance of 5 s and 1 s of real time
        // gone, it is 6 s.
        const int64_t ahead = state.monotonic.load(std::memory_order_acquire) - RealMonotonicNanoseconds();
        if (ahead > g_monotonicOffset.load(std::memory_order_relaxed))
            g_monotonicOffset.store(ahead, std::memory_order_relaxed);
        g_simulation.store(0, std::memory_order_release);
        state.waiters = 0;
        state.deadlines.clear();
    }
    // Notified after the lock is released, so woken threads can take it at once.
    state.changed.notify_all();
}

void CmSimulatedClock::Advance(int64_t nanoseconds)
{
    SmSimulation& state = Simulation();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.monotonic.fetch_add(nanoseconds, std::memory_order_acq_rel);
    }
    state.changed.notify_all();
}

void CmSimulatedClock::SetRealTimeNanoseconds(int64_t nanosecondsSince1970)
{
    SmSimulation& state = Simulation();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // Only the offset changes, chosen so that monotonic time plus offset gives the requested
        // time.
        state.wallOffset.store(nanosecondsSince1970 - state.monotonic.load(std::memory_order_acquire),
                               std::memory_order_release);
    }
    state.changed.notify_all();
}

bool CmSimulatedClock::WaitForWaiters(uint32_t count, uint32_t realMilliseconds) const
{
    SmSimulation& state = Simulation();
    std::unique_lock<std::mutex> guard(state.lock);
    // The condition is checked before blocking, so a count already reached returns at once. The
    // lock is released while waiting, which lets new waits register.
    return state.changed.wait_for(guard, std::chrono::milliseconds(realMilliseconds),
                                  [&] { return state.waiters >= count; });
}

bool CmSimulatedClock::WaitForWaitersUntil(int64_t monotonicNanoseconds, uint32_t count,
                                           uint32_t realMilliseconds) const
{
    SmSimulation& state = Simulation();
    std::unique_lock<std::mutex> guard(state.lock);
    return state.changed.wait_for(guard, std::chrono::milliseconds(realMilliseconds),
                                  [&] { return state.deadlines.count(monotonicNanoseconds) >= count; });
}

bool CmSimulatedClock::WaitForWaitBegunAfter(uint64_t waitsBegun, uint32_t realMilliseconds) const
{
    SmSimulation& state = Simulation();
    std::unique_lock<std::mutex> guard(state.lock);
    return state.changed.wait_for(guard, std::chrono::milliseconds(realMilliseconds),
                                  [&] { return state.waitsBegun > waitsBegun && state.waiters > 0; });
}

uint64_t CmSimulatedClock::GetWaitsBegun() const
{
    SmSimulation& state = Simulation();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.waitsBegun;
}

uint32_t CmSimulatedClock::GetWaiterCount() const
{
    SmSimulation& state = Simulation();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.waiters;
}
} // namespace NmPlatform
