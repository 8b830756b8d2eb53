#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

// The state a simulated clock shares with the readings and waits of Clock.cpp.
namespace NmPlatform::NmClockDetail
{
// The generation of the installed simulated clock, 0 when none is; the one atomic load a
// reading of the real clock pays.
extern std::atomic<uint64_t> g_simulation;
// Counts installations, for the generations above.
extern std::atomic<uint64_t> g_generation;
// Added to the real monotonic clock once a simulated clock ran ahead of it, so the clock never
// goes back when the simulation ends.
extern std::atomic<int64_t> g_monotonicOffset;

struct SmSimulation
{
    std::atomic<int64_t> monotonic{0};
    // The wall clock is the monotonic one plus this offset, so one store moves both and no reader
    // sees one clock moved and the other not, as with the system's clocks.
    std::atomic<int64_t> wallOffset{0};
    // Guards the waiter count; also taken by Advance, so a sleeper that checks its deadline
    // under it cannot miss the notification.
    std::mutex lock;
    std::condition_variable changed;
    uint32_t waiters = 0;
    // The deadlines of those waits, so a test can tell the wait it means from another thread's.
    std::multiset<int64_t> deadlines;
    // Limited waits begun since the clock was installed, so a test can tell a new wait from one
    // that was already in place.
    uint64_t waitsBegun = 0;
    std::atomic<bool> sleepsAdvance{false};
};

SmSimulation& Simulation();

int64_t RealMonotonicNanoseconds();
int64_t RealWallNanoseconds();
} // namespace NmPlatform::NmClockDetail
