#include "Toolkits/Renderer/FlexibleClock.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Renderer/AutoBufferClockController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmTimeStamp::CmTimeStamp;

constexpr int64_t Start = 1'700'000'000'000; // ms since 1970

class FlexibleClockTest : public testing::Test
{
protected:
    FlexibleClockTest() { m_simulated.SetRealTimeNanoseconds(Start * 1'000'000); }

    int64_t Now() const
    {
        CmTimeStamp now;
        now.SetCurrentTime();
        return now.GetMilliseconds();
    }
    void Advance(int64_t milliseconds) { m_simulated.AdvanceMilliseconds(milliseconds); }

    NmPlatform::CmSimulatedClock m_simulated;
};

// Each step sets (or not) and then lets wall time pass; the media time read after it.
TEST_F(FlexibleClockTest, MediaTimeFollowsTheRateFromTheLastSetting)
{
    enum class EmSet
    {
        None,
        Time,
        TimeAndRate,
        Rate
    };
    struct SmStep
    {
        EmSet set;
        int64_t time;
        double rate;
        int64_t wall;
        int64_t expected;
        double expectedRate;
    };
    const struct
    {
        const char* name;
        std::vector<SmStep> steps;
    } cases[] = {
        {"double speed then half without a jump",
         {{EmSet::TimeAndRate, 5000, 2.0, 100, 5200, 2.0}, {EmSet::Rate, 0, 0.5, 100, 5250, 0.5}}},
        {"set time resets the rate",
         {{EmSet::TimeAndRate, 5000, 3.0, 10, 5030, 3.0}, {EmSet::Time, 9000, 0, 10, 9010, 1.0}}},
        {"reverse runs backwards", {{EmSet::TimeAndRate, 5000, -1.0, 300, 4700, -1.0}}},
        {"frozen", {{EmSet::TimeAndRate, 5000, 0.0, 300, 5000, 0.0}}},
        {"a third truncates toward zero", {{EmSet::TimeAndRate, 5000, 1.0 / 3, 10, 5003, 1.0 / 3}}},
        {"negative third truncates toward zero", {{EmSet::TimeAndRate, 5000, -1.0 / 3, 10, 4997, -1.0 / 3}}},
        {"rate changes accumulate",
         {{EmSet::Time, 0, 0, 50, 50, 1.0},
          {EmSet::Rate, 0, 2.0, 50, 150, 2.0},
          {EmSet::Rate, 0, -1.0, 50, 100, -1.0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmFlexibleClock clock;
        for (const SmStep& step : c.steps)
        {
            switch (step.set)
            {
            case EmSet::None: break;
            case EmSet::Time: clock.SetTime(step.time); break;
            case EmSet::TimeAndRate: clock.SetTimeAndRate(step.time, step.rate); break;
            case EmSet::Rate: clock.SetRate(step.rate); break;
            }
            Advance(step.wall);
            EXPECT_EQ(step.expected, clock.GetTime());
            EXPECT_EQ(CmTimeStamp(step.expected), clock.GetTimeStamp());
            EXPECT_EQ(step.expectedRate, clock.GetRate());
        }
    }
}

TEST_F(FlexibleClockTest, StartsAtZeroNowAndTakesTimeStamps)
{
    CmFlexibleClock clock;
    Advance(25);
    EXPECT_EQ(25, clock.GetTime());
    EXPECT_EQ(Now(), clock.GetWallTime());
    EXPECT_EQ(Now(), clock.GetWallTimeStamp().GetMilliseconds());
    clock.SetTimeStampAndRate(CmTimeStamp(Start - 1000), 2.0);
    Advance(10);
    EXPECT_EQ(Start - 980, clock.GetTime());
    clock.SetTimeStamp(CmTimeStamp(Start - 500));
    EXPECT_EQ(1.0, clock.GetRate());
    EXPECT_EQ(Start - 500, clock.GetTime());
}

class ClockControllerTest : public FlexibleClockTest
{
protected:
    ClockControllerTest() { m_controller.SetClock(m_clock); }

    // A frame `latency` ms old now.
    void Update(int64_t latency, int64_t buffer) { m_controller.Update(CmTimeStamp(Now() - latency), buffer); }

    std::shared_ptr<CmFlexibleClock> m_clock = std::make_shared<CmFlexibleClock>();
    CmAutoBufferClockController m_controller;
};

TEST_F(ClockControllerTest, SetClockStartsTheClockNow)
{
    Advance(40);
    CmAutoBufferClockController controller;
    auto clock = std::make_shared<CmFlexibleClock>();
    clock->SetTimeAndRate(5, 3.0);
    controller.SetClock(clock);
    EXPECT_EQ(Now(), clock->GetTime());
    EXPECT_EQ(1.0, clock->GetRate());
    controller.SetClock(nullptr);
    controller.Update(CmTimeStamp(Now()), 100);
}

// Frames every 40 ms with a constant latency: the clock settles at the latency plus the buffer
// length less 15 ms (never less than the latency) behind now, at rate 1.
TEST_F(ClockControllerTest, ConvergesToTheSmallestLatencyPlusTheBuffer)
{
    const struct
    {
        int64_t latency;
        int64_t buffer;
        int64_t behind;
    } cases[] = {{80, 215, 280}, {80, 10, 80}, {80, 15, 80}, {0, 1015, 1000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.latency) + " ms late, buffer " + std::to_string(c.buffer));
        m_controller.SetClock(m_clock);
        for (int i = 0; i < 600; ++i)
        {
            Update(c.latency, c.buffer);
            Advance(40);
        }
        EXPECT_NEAR(static_cast<double>(Now() - c.behind), static_cast<double>(m_clock->GetTime()), 2.0);
        EXPECT_NEAR(1.0, m_clock->GetRate(), 0.0011);
    }
}

// With no wall time passing, the second frame sets the gap d to the target directly: up to
// 150 ms the rate takes it up, beyond that the clock jumps.
TEST_F(ClockControllerTest, JumpsOnlyBeyond150Milliseconds)
{
    const struct
    {
        int64_t gap;
        double rate;
        int64_t behind; // where the clock reads after the update, before any time passes
    } cases[] = {{150, 1.15, 500}, {151, 1.0, 349}, {-100, 0.9, 500}, {-1500, -0.5, 500}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gap);
        m_controller.SetClock(m_clock);
        Update(500, 0);
        EXPECT_EQ(Now() - 500, m_clock->GetTime());
        EXPECT_EQ(1.0, m_clock->GetRate());
        // A frame `gap` ms younger lowers the smallest latency; a negative gap needs a larger
        // buffer instead, which moves the target back.
        if (c.gap > 0)
            Update(500 - c.gap, 0);
        else
            Update(500, 15 - c.gap);
        EXPECT_DOUBLE_EQ(c.rate, m_clock->GetRate());
        EXPECT_EQ(Now() - c.behind, m_clock->GetTime());
    }
}

// The first sample is the smallest; the 751st update pushes it out and the target moves back.
// The wall clock stands half a millisecond into its millisecond, which the counter refines and
// the controller must not see: it works in whole milliseconds.
TEST_F(ClockControllerTest, TheWindowHolds750Samples)
{
    m_simulated.Advance(500'000);
    Update(10, 0);
    for (size_t i = 1; i < CmAutoBufferClockController::WindowLimit; ++i)
        Update(100, 0);
    EXPECT_EQ(1.0, m_clock->GetRate());
    Update(100, 0);
    EXPECT_DOUBLE_EQ(0.91, m_clock->GetRate());
}
} // namespace
} // namespace NmToolkit
