#include "Primitives/TimeStamp/TimeStamp.h"

#include "Primitives/TimeStamp/TimeError.h"
#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using NmTimeStamp::CmTimeError;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
uint32_t CodeOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CmTimeError& error)
    {
        return error.GetErrorCode();
    }
    return UINT32_MAX;
}
} // namespace

TEST(TimeStamp, DefaultAndMillisecondsSince1970)
{
    EXPECT_EQ(116444736000000000u, CmTimeStamp().GetTicks());
    EXPECT_EQ(0, CmTimeStamp().GetMilliseconds());
    EXPECT_EQ(0u, CmTimeStamp(-11644473600000).GetTicks());
    EXPECT_EQ(1833029933770955ll, CmTimeStamp(1833029933770955).GetMilliseconds());
    EXPECT_EQ(1'714'998'896'120, CmTimeStamp(1'714'998'896'120).GetMilliseconds());
    EXPECT_EQ(-1, CmTimeStamp(-1).GetMilliseconds());
    // Sub-millisecond ticks round toward earlier times.
    EXPECT_EQ(-1, CmTimeStamp::FromTicks(CmTimeStamp::TicksAt1970 - 1).GetMilliseconds());
    EXPECT_EQ(0, CmTimeStamp::FromTicks(CmTimeStamp::TicksAt1970 + 9'999).GetMilliseconds());

    for (const int64_t refused : {int64_t{1833029933770956}, int64_t{-11644473600001}, INT64_MIN, INT64_MAX})
    {
        EXPECT_EQ(0u, CodeOf([&] { CmTimeStamp{refused}; })) << refused;
    }
    try
    {
        CmTimeStamp{INT64_MAX};
    }
    catch (const CmTimeError& error)
    {
        EXPECT_STREQ("Error initializing time stamp. Invalid number of milliseconds given!", error.what());
        EXPECT_EQ(0u, error.GetLocation().find("NmTimeStamp::CmTimeStamp::CmTimeStamp (line "));
        EXPECT_EQ(nullptr, error.GetInnerError());
    }
}

TEST(TimeStamp, ArithmeticWrapsAndOrderIsUnsigned)
{
    const CmTimeStamp one = CmTimeStamp::FromTicks(1);
    const CmTimeStamp high = CmTimeStamp::FromTicks(1ull << 63);
    EXPECT_GT(high, one);
    EXPECT_LT(one, high);
    EXPECT_LT((one - high).GetTicks(), 0);
    EXPECT_EQ(INT64_MIN + 1, (one - high).GetTicks());

    CmTimeStamp stamp;
    stamp += CmTimeSpan(1, 0, 0, 0);
    EXPECT_EQ(86'400'000, stamp.GetMilliseconds());
    stamp -= CmTimeSpan(0, 48, 0, 0);
    EXPECT_EQ(-86'400'000, stamp.GetMilliseconds());
    EXPECT_EQ(CmTimeSpan(0, -24, 0, 0), stamp - CmTimeStamp());
    EXPECT_EQ(CmTimeStamp(1'000), CmTimeStamp() + CmTimeSpan(0, 0, 0, 1));
    EXPECT_EQ(CmTimeStamp(-1'000), CmTimeStamp() - CmTimeSpan(0, 0, 0, 1));
    EXPECT_EQ(UINT64_MAX, (CmTimeStamp::FromTicks(0) - CmTimeSpan::FromTicks(1)).GetTicks());
    EXPECT_EQ(0u, (CmTimeStamp::FromTicks(UINT64_MAX) + CmTimeSpan::FromTicks(1)).GetTicks());
    EXPECT_NE(one, high);
    EXPECT_LE(one, one);
    EXPECT_GE(high, high);
}

TEST(TimeStamp, InitFromConstant)
{
    CmTimeStamp stamp(5);
    stamp.InitFromConstant(7);
    EXPECT_EQ(5, stamp.GetMilliseconds());
    stamp.InitFromConstant(1);
    EXPECT_EQ(0u, stamp.GetTicks());
    stamp.InitFromConstant(2);
    EXPECT_EQ(UINT64_MAX, stamp.GetTicks());
    stamp.InitFromConstant(0);
    EXPECT_LT(stamp, CmTimeStamp::FromTicks(UINT64_MAX));
    EXPECT_GT(stamp, CmTimeStamp(1'700'000'000'000));
}

TEST(TimeStamp, CurrentTimeFollowsTheSystemClock)
{
    timespec before{};
    timespec after{};
    CmTimeStamp now;
    clock_gettime(CLOCK_REALTIME, &before);
    now.SetCurrentTime();
    clock_gettime(CLOCK_REALTIME, &after);
    // The result may run up to 100 ms ahead of the system clock (the counter's lead) and is cut
    // to its millisecond otherwise.
    const int64_t low = before.tv_sec * 1000 + before.tv_nsec / 1'000'000 - 1;
    const int64_t high = after.tv_sec * 1000 + after.tv_nsec / 1'000'000 + 100;
    EXPECT_GE(now.GetMilliseconds(), low);
    EXPECT_LE(now.GetMilliseconds(), high);
}

// A wall clock that was set shows at the next reading, however little the counter has moved
// since the last one, as tests that set a simulated clock rely on; a step back within 100 ms is
// held, also after both clocks ran on first, and later readings stay where it was held.
TEST(TimeStamp, ASetClockShowsAtTheNextReading)
{
    NmPlatform::CmSimulatedClock clock;
    const int64_t start = int64_t{1'700'000'000'000};
    const struct
    {
        int64_t advance; // both clocks first, in milliseconds
        int64_t milliseconds;
        int64_t expected;
    } cases[] = {
        {0, start, start},
        {0, start + int64_t{365} * 86'400'000, start + int64_t{365} * 86'400'000},
        {0, start + 20, start + 20},
        {0, start - 2'000, start - 2'000},
        {0, start - 2'050, start - 2'000},
        {1, start - 2'100, start - 1'999},
    };
    CmTimeStamp now;
    for (const auto& c : cases)
    {
        clock.AdvanceMilliseconds(c.advance);
        clock.SetRealTimeNanoseconds(c.milliseconds * 1'000'000);
        now.SetCurrentTime();
        EXPECT_EQ(c.expected, now.GetMilliseconds()) << c.milliseconds;
        now.SetCurrentTime();
        EXPECT_EQ(c.expected, now.GetMilliseconds()) << c.milliseconds;
    }
}

// Every thread sees its own readings never go back, while all of them share the clock state.
TEST(TimeStamp, CurrentTimeIsMonotonicOnEveryThread)
{
    constexpr int threadCount = 8;
    std::vector<int> backSteps(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(
            [&backSteps, t]
            {
                CmTimeStamp last;
                last.SetCurrentTime();
                for (int i = 0; i < 20'000; ++i)
                {
                    CmTimeStamp now;
                    now.SetCurrentTime();
                    if (now < last)
                        ++backSteps[static_cast<size_t>(t)];
                    last = now;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(0, backSteps[static_cast<size_t>(t)]) << "thread " << t;
}

// The clock moves in sub-millisecond steps that the counter refines and in jumps of 150 ms, so
// readings taken just before a jump arrive stale after it: no thread ever sees its time go back.
TEST(TimeStamp, CurrentTimeNeverGoesBackAcrossJumpsOfTheClock)
{
    NmPlatform::CmSimulatedClock clock;
    constexpr int threadCount = 8;
    std::atomic<bool> done{false};
    std::vector<int> backSteps(threadCount, 0);
    // Each thread's first step back: how far, and where it landed.
    std::vector<std::string> firstBack(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(
            [&, t]
            {
                CmTimeStamp last;
                last.SetCurrentTime();
                while (!done)
                {
                    CmTimeStamp now;
                    now.SetCurrentTime();
                    if (now < last)
                    {
                        if (backSteps[static_cast<size_t>(t)]++ == 0)
                            firstBack[static_cast<size_t>(t)] = std::to_string(last.GetTicks() - now.GetTicks()) +
                                                                " ticks back at " + std::to_string(now.GetTicks());
                    }
                    last = now;
                }
            });
    for (int step = 0; step < 4000; ++step)
    {
        clock.Advance(step % 50 == 49 ? 150'000'000 : 300'000);
        std::this_thread::yield();
    }
    done = true;
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(0, backSteps[static_cast<size_t>(t)])
            << "thread " << t << ", first " << firstBack[static_cast<size_t>(t)];
}
