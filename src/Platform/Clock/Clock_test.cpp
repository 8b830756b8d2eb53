/*
 * Compares readings of the clock with the system's own clocks, and drives a simulated clock by
 * hand while other threads sleep or wait on it. The waiting tests share one order: install the
 * clock, start the threads, wait in real time until their waits are registered, then advance and
 * join. Advancing before a wait is registered would move the point its deadline is counted from.
 * The monotonic offset a simulation leaves behind lasts for the whole process, so checks on the
 * real monotonic clock allow it to be ahead of the system's.
 */
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace
{
using NmPlatform::CmClock;
using NmPlatform::CmClockDeadline;
using NmPlatform::CmSimulatedClock;

// Reads the system directly, as a reference that does not pass through the code under test. The
// seconds are widened before the multiplication, so the product is computed in 64 bits.
int64_t SystemNanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A waiter on a monotonic pthread condition that nobody signals: it can only end by its deadline.
struct SmUnsignalledWait
{
    // A pthread condition measures its time-outs on the realtime clock by default. Wait passes it
    // a point of the monotonic clock, so the attribute has to be set before the condition is
    // created.
    SmUnsignalledWait()
    {
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&condition, &attributes);
        pthread_condattr_destroy(&attributes);
    }
    ~SmUnsignalledWait()
    {
        pthread_cond_destroy(&condition);
        pthread_mutex_destroy(&mutex);
    }

    // The deadline alone decides when the loop ends. The result of the timed wait is ignored,
    // since a wake-up may be spurious or come before a simulated clock has reached the end, and
    // the next wake-up is asked for anew in each round.
    void Wait(uint32_t milliseconds)
    {
        const CmClockDeadline deadline(milliseconds);
        pthread_mutex_lock(&mutex);
        while (!deadline.HasPassed())
        {
            const timespec until = deadline.NextWakeUp();
            pthread_cond_timedwait(&condition, &mutex, &until);
        }
        pthread_mutex_unlock(&mutex);
        // Set while the deadline object still exists, so a thread that sees the flag may still
        // find the wait counted. Tests join the thread before they check the waiter count.
        ended = true;
    }

    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition;
    // Atomic because the test thread reads it while the waiting thread may be writing it.
    std::atomic<bool> ended{false};
};
} // namespace

TEST(Clock, RealReadingsFollowTheSystemClocks)
{
    EXPECT_FALSE(CmClock::IsSimulated());
    // Readings of the system before and after enclose the one under test, so no tolerance is
    // needed for the wall clock.
    const int64_t wallBefore = SystemNanoseconds(CLOCK_REALTIME);
    const int64_t monotonicBefore = SystemNanoseconds(CLOCK_MONOTONIC);
    const int64_t wall = CmClock::RealTimeNanoseconds();
    const int64_t monotonic = CmClock::MonotonicNanoseconds();
    const int64_t monotonicAfter = SystemNanoseconds(CLOCK_MONOTONIC);
    EXPECT_GE(wall, wallBefore);
    EXPECT_LE(wall, SystemNanoseconds(CLOCK_REALTIME));
    // The system's monotonic clock, or ahead of it by what a simulation that ran ahead left.
    EXPECT_GE(monotonic, monotonicBefore);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int64_t later = CmClock::MonotonicNanoseconds();
    // Only differences are compared, which cancels any offset left by an earlier simulation. The
    // system's interval ends a little after the other one, because its last reading is taken
    // later; the millisecond allows for that.
    EXPECT_GE(later - monotonic, SystemNanoseconds(CLOCK_MONOTONIC) - monotonicAfter - 1'000'000);

    int64_t counter = 0;
    int64_t frequency = 0;
    ASSERT_TRUE(CmClock::QueryPerformanceFrequency(frequency));
    ASSERT_TRUE(CmClock::QueryPerformanceCounter(counter));
    EXPECT_EQ(10'000'000, frequency);
    // At 10,000,000 counts a second one count is 100 ns, hence the division of the nanoseconds by
    // 100.
    EXPECT_GE(counter, monotonicBefore / 100);

    // File time: 100 ns ticks since 1601 in whole milliseconds.
    uint64_t ticks = 0;
    ASSERT_TRUE(CmClock::GetSystemTimeAsFileTime(ticks));
    EXPECT_EQ(0u, ticks % 10'000);
    // Dividing by 10,000 turns 100 ns ticks into milliseconds; the constant is the number of
    // milliseconds from 1601 to 1970.
    const int64_t since1970 = static_cast<int64_t>(ticks / 10'000) - 11'644'473'600'000;
    EXPECT_GE(since1970, wallBefore / 1'000'000);
    EXPECT_LE(since1970, SystemNanoseconds(CLOCK_REALTIME) / 1'000'000);

    // The coarse wall clock lies behind the precise one by no more than a scheduler tick.
    timespec resolution{};
    clock_getres(CLOCK_REALTIME_COARSE, &resolution);
    const int64_t tick = resolution.tv_sec * 1'000'000'000 + resolution.tv_nsec;
    const int64_t coarse = CmClock::CoarseRealTimeNanoseconds();
    const int64_t precise = SystemNanoseconds(CLOCK_REALTIME);
    EXPECT_LE(coarse, precise);
    // The coarse clock stands still between ticks, so it may even lie before the reading taken at
    // the start of the test, but by one tick at most.
    EXPECT_GE(coarse, wallBefore - tick);
}

TEST(Clock, ASimulatedClockMovesOnlyWhenAdvancedAndLeavesNoTrace)
{
    // Kept outside the scope below, so the last simulated reading can be compared with the real
    // clock after the simulation is removed.
    int64_t reached = 0;
    {
        CmSimulatedClock simulated;
        EXPECT_TRUE(CmClock::IsSimulated());
        const int64_t wall = CmClock::RealTimeNanoseconds();
        const int64_t monotonic = CmClock::MonotonicNanoseconds();
        const uint64_t ticks = CmClock::GetTickCount64();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EXPECT_EQ(wall, CmClock::RealTimeNanoseconds());
        EXPECT_EQ(monotonic, CmClock::MonotonicNanoseconds());

        simulated.AdvanceMilliseconds(1500);
        EXPECT_EQ(wall + 1'500'000'000, CmClock::RealTimeNanoseconds());
        EXPECT_EQ(monotonic + 1'500'000'000, CmClock::MonotonicNanoseconds());
        EXPECT_EQ(ticks + 1500, CmClock::GetTickCount64());

        // Stepping the wall clock leaves the monotonic one alone; the coarse reading is the same.
        simulated.SetRealTimeNanoseconds(86'400LL * 1'000'000'000);
        EXPECT_EQ(86'400LL * 1'000'000'000, CmClock::RealTimeNanoseconds());
        EXPECT_EQ(86'400LL * 1'000'000'000, CmClock::CoarseRealTimeNanoseconds());
        EXPECT_EQ(monotonic + 1'500'000'000, CmClock::MonotonicNanoseconds());
        uint64_t fileTime = 0;
        ASSERT_TRUE(CmClock::GetSystemTimeAsFileTime(fileTime));
        EXPECT_EQ((11'644'473'600ULL + 86'400) * 10'000'000, fileTime);
        // An hour puts the simulated monotonic clock far ahead of the real one, so its removal has
        // to leave an offset behind.
        simulated.AdvanceMilliseconds(3'600'000);
        reached = CmClock::MonotonicNanoseconds();
    }
    EXPECT_FALSE(CmClock::IsSimulated());
    // The monotonic clock goes on from where the simulation left it; the wall clock is real again.
    const int64_t after = CmClock::MonotonicNanoseconds();
    EXPECT_GE(after, reached);
    // Wide enough for a slow machine, yet far below the simulated hour, so an offset counted twice
    // would show.
    EXPECT_LT(after - reached, 60'000'000'000);
    const int64_t now = SystemNanoseconds(CLOCK_REALTIME);
    EXPECT_LE(CmClock::RealTimeNanoseconds() - now, 1'000'000'000);
}

// The sleep ends at 100 ms and the condition's wait at 250 ms. The steps of 99, 1 and 150 ms stop
// just short of the first end, on it, and on the second.
TEST(Clock, WaitsOnASimulatedClockEndWhenItPassesTheirDeadline)
{
    CmSimulatedClock simulated;
    SmUnsignalledWait condition;
    std::atomic<bool> slept{false};
    std::thread waiter([&] { condition.Wait(250); });
    std::thread sleeper(
        [&]
        {
            CmClock::Sleep(100);
            slept = true;
        });
    // Both waits must be in place before the first advance. A sleep begun after the step of 99 ms
    // would end at 199 ms, and the join below would never return.
    ASSERT_TRUE(simulated.WaitForWaiters(2));

    // Real time passing ends neither.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(condition.ended);
    EXPECT_FALSE(slept);

    simulated.AdvanceMilliseconds(99);
    // Gives a sleeper that was wrongly released the real time to set its flag before it is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(slept);
    simulated.AdvanceMilliseconds(1);
    sleeper.join();
    EXPECT_TRUE(slept);
    EXPECT_FALSE(condition.ended);
    // The join guarantees that the sleep has returned, so the one wait still counted is the
    // condition's.
    EXPECT_EQ(1u, simulated.GetWaiterCount());

    simulated.AdvanceMilliseconds(150);
    waiter.join();
    EXPECT_TRUE(condition.ended);
    EXPECT_EQ(0u, simulated.GetWaiterCount());
}

TEST(Clock, AWaitBegunAfterwardsIsToldFromTheOneAlreadyInPlace)
{
    CmSimulatedClock simulated;
    std::atomic<int> rounds{0};
    std::thread waiter(
        [&]
        {
            for (int round = 0; round < 2; ++round)
            {
                SmUnsignalledWait condition;
                condition.Wait(100);
                ++rounds;
            }
        });
    ASSERT_TRUE(simulated.WaitForWaiters(1));
    // The count is taken while the first wait is in place. The second wait is then the first one
    // to raise it above this value.
    const uint64_t before = simulated.GetWaitsBegun();
    EXPECT_EQ(1u, before);
    // The first wait is still the one in place: nothing new has begun.
    EXPECT_FALSE(simulated.WaitForWaitBegunAfter(before, 20));
    simulated.AdvanceMilliseconds(100);
    // Waiting for one waiter would not do here, because the first wait may still be registered
    // just after the advance. The count going from 1 to 2 can only come from the second round.
    ASSERT_TRUE(simulated.WaitForWaitBegunAfter(before));
    // The counter is raised before the second wait begins, so it is already 1 once that wait is
    // seen.
    EXPECT_EQ(1, rounds.load());
    EXPECT_EQ(2u, simulated.GetWaitsBegun());
    simulated.AdvanceMilliseconds(100);
    waiter.join();
    EXPECT_EQ(2, rounds.load());
}

// A deadline already reached when it begins (an event's state asked, a bound already passed)
// never waits: a test waiting for a waiter must not take it for the wait it means to advance.
TEST(Clock, APollOfNoLengthIsNoWaiter)
{
    CmSimulatedClock simulated;
    const int64_t now = CmClock::MonotonicNanoseconds();
    {
        // A length of zero, an end exactly at the present and an end 1 ns before it. The simulated
        // clock stands still, so the reading above stays exact.
        const CmClockDeadline polls[] = {CmClockDeadline(0u), CmClockDeadline(CmClockDeadline::SmAt{now}),
                                         CmClockDeadline(CmClockDeadline::SmAt{now - 1})};
        for (const CmClockDeadline& poll : polls)
            EXPECT_TRUE(poll.HasPassed());
        EXPECT_EQ(0u, simulated.GetWaiterCount());
        EXPECT_EQ(0u, simulated.GetWaitsBegun());
        EXPECT_FALSE(simulated.WaitForWaiters(1, 20));
    }
    SmUnsignalledWait condition;
    // The shortest wait that is not a poll: a single millisecond is enough to be counted.
    std::thread waiter([&] { condition.Wait(1); });
    ASSERT_TRUE(simulated.WaitForWaiters(1));
    EXPECT_EQ(1u, simulated.GetWaitsBegun());
    simulated.AdvanceMilliseconds(1);
    waiter.join();
    EXPECT_EQ(0u, simulated.GetWaiterCount());
}

// A test tells the wait it means by its end from the waits of other threads (a watcher that
// polls on its own schedule), which a count of waiters would take for it.
TEST(Clock, WaitsAreToldByTheirEnd)
{
    CmSimulatedClock simulated;
    const int64_t now = CmClock::MonotonicNanoseconds();
    const int64_t ms = 1'000'000;
    // Lives in the outer scope, so it is still registered after the two waits below have gone.
    const CmClockDeadline watcher(50u);
    {
        const CmClockDeadline meant(100u);
        // Given as a point rather than a length, but with the same end as the wait above, so the
        // two count together.
        const CmClockDeadline other(CmClockDeadline::SmAt{now + 100 * ms});
        const struct
        {
            int64_t end;
            uint32_t count;
            bool waiting;
        } cases[] = {{now + 100 * ms, 2, true},
                     {now + 100 * ms, 3, false},
                     {now + 50 * ms, 1, true},
                     {now + 70 * ms, 1, false},
                     {now, 1, false}};
        for (const auto& c : cases)
            EXPECT_EQ(c.waiting, simulated.WaitForWaitersUntil(c.end, c.count, 0)) << (c.end - now) / ms;
        EXPECT_EQ(3u, simulated.GetWaiterCount());
    }
    EXPECT_FALSE(simulated.WaitForWaitersUntil(now + 100 * ms, 1, 0)) << "ended waits are gone";
    // The clock is now past the watcher's end at 50 ms, but its deadline object still exists and
    // so stays counted.
    simulated.AdvanceMilliseconds(60);
    EXPECT_TRUE(simulated.WaitForWaitersUntil(now + 50 * ms, 1, 0)) << "a passed wait not yet left is still in place";
}

// A bound fixed at 100 ms and waited for only after the clock moved to 60 ms ends at 100 ms,
// not 100 ms after the wait began; one already passed has passed at once. On the real clock too.
TEST(Clock, ADeadlineAtAPointEndsThereHoweverTheClockMovedMeanwhile)
{
    {
        CmSimulatedClock simulated;
        const int64_t bound = CmClock::MonotonicNanoseconds() + 100'000'000;
        simulated.AdvanceMilliseconds(60);
        const CmClockDeadline deadline(CmClockDeadline::SmAt{bound});
        EXPECT_TRUE(deadline.IsSimulated());
        EXPECT_EQ(1u, simulated.GetWaiterCount());
        // 60 + 39 = 99 ms, one short of the bound. The next step reaches it exactly, and a
        // deadline counts as passed when the clock equals it.
        simulated.AdvanceMilliseconds(39);
        EXPECT_FALSE(deadline.HasPassed());
        simulated.AdvanceMilliseconds(1);
        EXPECT_TRUE(deadline.HasPassed());
        EXPECT_TRUE(CmClockDeadline(CmClockDeadline::SmAt{bound - 1}).HasPassed());
    }
    const int64_t now = CmClock::MonotonicNanoseconds();
    EXPECT_TRUE(CmClockDeadline(CmClockDeadline::SmAt{now}).HasPassed());
    const CmClockDeadline later(CmClockDeadline::SmAt{now + 5'000'000'000});
    EXPECT_FALSE(later.HasPassed());
    // The reading was taken before the deadline was made, so a little of the 5,000 ms is already
    // gone; 100 ms is allowed for that.
    EXPECT_GT(later.NextPollMilliseconds(), 4900);
    EXPECT_LE(later.NextPollMilliseconds(), 5000);
}

TEST(Clock, RemovingASimulatedClockEndsTheWaitsStillOnIt)
{
    SmUnsignalledWait condition;
    // Thread and condition are declared outside the clock's scope, so they outlive it and the join
    // can follow its removal.
    std::thread waiter;
    {
        CmSimulatedClock simulated;
        waiter = std::thread([&] { condition.Wait(60'000); });
        // Without this the thread might begin its wait after the clock is gone, and then wait a
        // real minute.
        ASSERT_TRUE(simulated.WaitForWaiters(1));
    }
    waiter.join();
    EXPECT_TRUE(condition.ended);
}

TEST(Clock, SleepsCanAdvanceASimulatedClockAtOnce)
{
    CmSimulatedClock simulated(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const int64_t monotonic = CmClock::MonotonicNanoseconds();
    const int64_t wall = CmClock::RealTimeNanoseconds();
    // Nobody else advances the clock, so each sleep has to move it by itself: 5 times 200 ms make
    // one second on both clocks.
    for (int retry = 0; retry < 5; ++retry)
        CmClock::Sleep(200);
    EXPECT_EQ(monotonic + 1'000'000'000, CmClock::MonotonicNanoseconds());
    EXPECT_EQ(wall + 1'000'000'000, CmClock::RealTimeNanoseconds());
}

TEST(Clock, DeadlinesOnTheRealClock)
{
    const CmClockDeadline none(CmClockDeadline::NoLimit);
    EXPECT_FALSE(none.IsLimited());
    EXPECT_FALSE(none.HasPassed());
    // The values fit the time-out of poll(): -1 waits without limit and 0 returns at once.
    EXPECT_EQ(-1, none.NextPollMilliseconds());

    const CmClockDeadline now(0);
    EXPECT_TRUE(now.HasPassed());
    EXPECT_EQ(0, now.NextPollMilliseconds());

    const int64_t before = SystemNanoseconds(CLOCK_MONOTONIC);
    const CmClockDeadline later(5000);
    EXPECT_FALSE(later.HasPassed());
    EXPECT_FALSE(later.IsSimulated());
    EXPECT_GT(later.NextPollMilliseconds(), 4900);
    EXPECT_LE(later.NextPollMilliseconds(), 5000);
    const timespec until = later.NextWakeUp();
    const int64_t wakeUp = static_cast<int64_t>(until.tv_sec) * 1'000'000'000 + until.tv_nsec;
    // The wake-up point is checked against the system's own monotonic clock, since that is what a
    // pthread wait compares it with, and not against a reading that may be ahead of it.
    EXPECT_GE(wakeUp, before + 5'000'000'000);
    EXPECT_LE(wakeUp, SystemNanoseconds(CLOCK_MONOTONIC) + 5'000'000'000);

    // A limited wait on the real clock really ends.
    const int64_t start = SystemNanoseconds(CLOCK_MONOTONIC);
    CmClock::Sleep(20);
    EXPECT_GE(SystemNanoseconds(CLOCK_MONOTONIC) - start, 20'000'000);
}
