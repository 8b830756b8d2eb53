#include "Primitives/Thread/ThreadTimer.h"

#include "Primitives/Thread/ThreadError.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace NmThread;
using NmTimeStamp::CmTimeSpan;

namespace
{
CmTimeSpan Milliseconds(int64_t ms)
{
    return CmTimeSpan(0, 0, 0, 0, ms);
}

int64_t NowMilliseconds()
{
    return NmPlatform::CmClock::MonotonicNanoseconds() / 1'000'000;
}

// Ticks `goOn` times with true, then declines; each tick lasts `tickDuration` ms.
class CmCountingTimer : public CmThreadTimer
{
public:
    CmCountingTimer(int goOn, uint32_t tickDuration)
        : m_goOn(goOn)
        , m_tickDuration(tickDuration)
    {
    }
    ~CmCountingTimer() override { Cancel(); }

    std::vector<std::pair<int64_t, int64_t>> Ticks()
    {
        std::lock_guard guard(m_lock);
        return m_ticks;
    }
    uint64_t seenArgument = 0;
    std::atomic<int> ticks{0};
    std::atomic<bool> inTick{false};

protected:
    bool Tick(uint64_t argument) override
    {
        inTick = true;
        const int64_t begin = NowMilliseconds();
        if (m_tickDuration != 0)
            CmThread::Sleep(m_tickDuration);
        {
            std::lock_guard guard(m_lock);
            m_ticks.emplace_back(begin, NowMilliseconds());
        }
        seenArgument = argument;
        inTick = false;
        return ++ticks <= m_goOn;
    }

private:
    const int m_goOn;
    const uint32_t m_tickDuration;
    std::mutex m_lock;
    std::vector<std::pair<int64_t, int64_t>> m_ticks;
};

} // namespace

TEST(ThreadTimer, PausesAreMeasuredFromTheEndOfEachTick)
{
    // Each tick sleeps 15 ms, which moves the clock at once; each pause waits for the test.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    CmCountingTimer timer(3, 15);
    const int64_t started = NowMilliseconds();
    timer.Start(Milliseconds(40), 7);
    for (int tick = 1; tick <= 4; ++tick)
    {
        ASSERT_TRUE(clock.WaitForWaiters(1)) << tick;
        clock.AdvanceMilliseconds(39);
        EXPECT_EQ(tick - 1, timer.ticks);
        clock.AdvanceMilliseconds(1);
        while (timer.ticks < tick)
            std::this_thread::yield();
    }
    EXPECT_FALSE(timer.Join()); // the loop's result
    const auto ticks = timer.Ticks();
    ASSERT_EQ(4u, ticks.size()); // three times true, then false
    EXPECT_EQ(started + 40, ticks[0].first);
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        EXPECT_EQ(ticks[i].first + 15, ticks[i].second) << i;
        if (i > 0)
        {
            EXPECT_EQ(ticks[i - 1].second + 40, ticks[i].first) << i; // drift, no catching up
        }
    }
    EXPECT_EQ(7u, timer.seenArgument);
    timer.Cancel();
}

TEST(ThreadTimer, CancelEndsAPauseWithoutATickAndWaitsForARunningTick)
{
    CmCountingTimer idle(100, 0);
    idle.Cancel(); // never started: nothing
    idle.Start(CmTimeSpan(0, 1, 0, 0), 0);
    EXPECT_TRUE(idle.IsRunning(false));
    idle.Cancel();
    EXPECT_FALSE(idle.IsRunning(true));
    EXPECT_EQ(0, idle.ticks);
    idle.Cancel();

    // A zero interval ticks back to back; cancel lands inside a tick, which completes first.
    CmCountingTimer busy(1000000, 20);
    busy.Start(CmTimeSpan(), 0);
    while (!busy.inTick)
        CmThread::Sleep(1);
    busy.Cancel();
    EXPECT_FALSE(busy.inTick);
    const int ticks = busy.ticks;
    EXPECT_GE(ticks, 1);
    CmThread::Sleep(30);
    EXPECT_EQ(ticks, busy.ticks); // the thread is gone

    // Started again after Cancel.
    busy.Start(Milliseconds(1), 0);
    while (busy.ticks < ticks + 3)
        CmThread::Sleep(1);
    busy.Cancel();
}

TEST(ThreadTimer, StartWhileStartedFailsAndTheBaseTickDeclines)
{
    CmCountingTimer timer(1000, 0);
    timer.Start(CmTimeSpan(0, 1, 0, 0), 0);
    try
    {
        // The same interval: a second Start stores its interval before it fails, and a shorter
        // one would reach the running thread if it had not read the first one yet.
        timer.Start(CmTimeSpan(0, 1, 0, 0), 0);
        FAIL() << "started twice";
    }
    catch (const CmThreadTimerError& e)
    {
        EXPECT_EQ(0u, e.GetErrorCode());
        EXPECT_STREQ("Error starting thread timer!", e.what());
        ASSERT_NE(nullptr, dynamic_cast<const CmThreadError*>(e.GetInnerError()));
        EXPECT_STREQ("Error running thread!", e.GetInnerError()->what());
        EXPECT_EQ(0u, e.GetLocation().find("NmThread::CmThreadTimer::Start (line "));
    }
    timer.Cancel();
    EXPECT_EQ(0, timer.ticks);

    CmThreadTimer plain; // the base tick declines at once
    plain.Start(CmTimeSpan(), 0);
    EXPECT_FALSE(plain.Join());
    // A negative interval is a failed wait: the loop ends without a tick.
    plain.Cancel();
    plain.Start(Milliseconds(-1), 0);
    EXPECT_FALSE(plain.Join());
}
