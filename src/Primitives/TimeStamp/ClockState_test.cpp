#include "Primitives/TimeStamp/ClockState.h"

#include <gtest/gtest.h>

using NmTimeStamp::CmClockState;

namespace
{
constexpr int64_t Ms = 10'000;
constexpr uint64_t Start = 133'000'000'000'000'000; // early 2022
} // namespace

TEST(ClockState, FirstReadingIsTheSystemTime)
{
    CmClockState clock(10'000'000);
    EXPECT_EQ(Start, clock.Refine(Start, 123'456'789));
}

// Each row: the second reading's system time and counter relative to the first, and the
// second result relative to the first result.
TEST(ClockState, CounterRefinesSmallStepsAndHoldsBackSmallJumpsBack)
{
    const struct
    {
        int64_t systemStep;
        int64_t counterStep;
        int64_t expected;
        const char* why;
    } cases[] = {
        {-50 * Ms, 1 * Ms, 1 * Ms, "system back 50 ms, counter 1 ms: the counter decides"},
        {-50 * Ms, -1 * Ms, 0, "counter went back: the result is held at the last one"},
        {-50 * Ms, 200 * Ms, 0, "counter leads by over 100 ms: held at the last one"},
        {-2000 * Ms, 1 * Ms, -2000 * Ms, "system back 2 s: that step stands"},
        {0, 3, 3, "within one system tick the counter advances the result"},
        {16 * Ms, 16 * Ms + 1, 16 * Ms + 1, "counter just ahead of the system step"},
        {16 * Ms, 16 * Ms, 16 * Ms, "counter equal to the system step: the system time"},
        {16 * Ms, 10 * Ms, 16 * Ms, "counter behind: the system time"},
        {11'000 * Ms, 11'000 * Ms + 1, 11'000 * Ms, "system step over 10 s: the system time"},
        {-100 * Ms, 0, 0, "100 ms back with no counter step is held"},
        {-101 * Ms, 0, -101 * Ms, "101 ms back stands"},
    };
    for (const auto& c : cases)
    {
        CmClockState clock(10'000'000);
        const int64_t counter = 5'000'000'000;
        const uint64_t first = clock.Refine(Start, counter);
        const uint64_t second = clock.Refine(Start + static_cast<uint64_t>(c.systemStep), counter + c.counterStep);
        EXPECT_EQ(static_cast<int64_t>(second - first), c.expected) << c.why;
    }
}

TEST(ClockState, CounterStepsAreScaledByTheFrequencyWithoutOverflow)
{
    CmClockState slow(1'000); // one count per millisecond
    slow.Refine(Start, 1'000);
    EXPECT_EQ(Start + 7 * Ms, slow.Refine(Start, 1'007));

    // A counter hours or years apart is never scaled, and an extreme frequency stays exact.
    CmClockState fast(1'000'000'000'000'000'000);
    fast.Refine(Start, 0);
    EXPECT_EQ(Start + 5, fast.Refine(Start, 500'000'000'000));
    EXPECT_EQ(Start + 5, fast.Refine(Start - 1, INT64_MAX));

    CmClockState clock(10'000'000);
    clock.Refine(Start, INT64_MIN);
    EXPECT_EQ(Start + 20 * Ms, clock.Refine(Start + 20 * Ms, INT64_MAX));
}

// Readings taken before the lock may arrive out of order: the late, older one is held at the last
// result and does not make the next step count the same time twice.
TEST(ClockState, AnOlderReadingArrivingLateIsNotCountedTwice)
{
    CmClockState clock(10'000'000);
    const int64_t counter = 5'000'000'000;
    clock.Refine(Start, counter);
    EXPECT_EQ(Start + 6'000, clock.Refine(Start, counter + 6'000));
    EXPECT_EQ(Start + 6'000, clock.Refine(Start, counter + 3'000));
    EXPECT_EQ(Start + 9'000, clock.Refine(Start, counter + 9'000));
}

// A caller delayed past 100 ms between reading the clocks and refining brings a reading older
// than the last one accepted: it refines nothing, so neither it nor the next caller gets a time
// below one handed out before.
TEST(ClockState, AReadingDelayedPastTheLastAcceptedOneRefinesNothing)
{
    CmClockState clock(10'000'000);
    const int64_t counter = 5'000'000'000;
    clock.Refine(Start, counter);
    // 150 ms later, half a millisecond into a coarse system step.
    const uint64_t before = clock.Refine(Start + 150 * Ms, counter + 150 * Ms + 5'000);
    EXPECT_EQ(Start + 150 * Ms + 5'000, before);
    // The delayed reading, taken at the start.
    EXPECT_EQ(before, clock.Refine(Start, counter));
    EXPECT_GE(clock.Refine(Start + 150 * Ms, counter + 150 * Ms + 6'000), before);
}

// A pair of readings that disagrees with the last accepted one by more than 100 ms either way is
// not taken on trust; one that agrees refines as ever.
TEST(ClockState, UncheckedReadingsThatDisagreeAreNotInstalled)
{
    CmClockState clock(10'000'000);
    const int64_t counter = 5'000'000'000;
    clock.Refine(Start, counter);
    uint64_t result = 0;
    EXPECT_TRUE(clock.TryRefine(Start, counter + 3'000, result));
    EXPECT_EQ(Start + 3'000, result);
    EXPECT_FALSE(clock.TryRefine(Start - 150 * Ms, counter + 4'000, result)); // system far behind
    EXPECT_FALSE(clock.TryRefine(Start + 150 * Ms, counter + 4'000, result)); // system far ahead
    // Nothing was installed: the next agreeing pair refines from the last accepted one.
    EXPECT_TRUE(clock.TryRefine(Start, counter + 5'000, result));
    EXPECT_EQ(Start + 5'000, result);
    // A checked pair decides, a real step of the clock included.
    EXPECT_EQ(Start - 150 * Ms, clock.Refine(Start - 150 * Ms, counter + 6'000));
}

// Close after the last accepted reading the counter alone answers, nothing is installed, and a
// coarse system time far from the answer (the clock was set) sends the caller to a full reading.
TEST(ClockState, NearReadingsFollowTheCounterWithoutInstalling)
{
    const struct
    {
        int64_t counterStep;
        int64_t coarseStep;
        bool answered;
        const char* why;
    } cases[] = {
        {5'000, 5'000, true, "half a millisecond on"},
        {10'000, -30'000, true, "a millisecond on, the coarse time a few ms behind"},
        {10'001, 10'001, false, "beyond a millisecond of the counter"},
        {5'000, 5'000 + 100'001, false, "the system time set ahead"},
        {5'000, 5'000 - 100'001, false, "the system time set back"},
        {-1, 0, false, "a reading older than the last accepted one"},
    };
    for (const auto& c : cases)
    {
        CmClockState clock(10'000'000, true);
        const int64_t counter = 5'000'000'000;
        clock.Refine(Start, counter);
        uint64_t result = 0;
        EXPECT_EQ(c.answered,
                  clock.RefineNearLast(Start + static_cast<uint64_t>(c.coarseStep), counter + c.counterStep, result))
            << c.why;
        if (c.answered)
        {
            EXPECT_EQ(Start + static_cast<uint64_t>(c.counterStep), result) << c.why;
            // Nothing was installed: the next answer is still counted from the first reading.
            EXPECT_TRUE(clock.RefineNearLast(Start, counter + 2'000, result)) << c.why;
            EXPECT_EQ(Start + 2'000, result) << c.why;
        }
    }

    // Off, or before any reading, nothing is answered.
    uint64_t result = 0;
    CmClockState off(10'000'000);
    off.Refine(Start, 5'000'000'000);
    EXPECT_FALSE(off.RefineNearLast(Start, 5'000'000'001, result));
    CmClockState fresh(10'000'000, true);
    EXPECT_FALSE(fresh.RefineNearLast(Start, 5'000'000'001, result));
}

// A step back that the refinement holds is held at what near readings may have handed out, so
// the result after a near one never lies below it.
TEST(ClockState, AHeldStepBackStaysAboveNearReadings)
{
    CmClockState clock(10'000'000, true);
    const int64_t counter = 5'000'000'000;
    clock.Refine(Start, counter);
    uint64_t near = 0;
    ASSERT_TRUE(clock.RefineNearLast(Start, counter + 8'000, near));
    // System back 50 ms while the counter leads by 200 ms: held, as without near readings.
    const uint64_t held = clock.Refine(Start - 50 * Ms, counter + 200 * Ms);
    EXPECT_GE(held, near);
    EXPECT_LE(held, Start + 1 * Ms);
    // A larger step back stands.
    EXPECT_EQ(Start - 2000 * Ms, clock.Refine(Start - 2000 * Ms, counter + 201 * Ms));
}

// A step back just short of 100 ms, while the counter moved on, is held at what near readings may
// have handed out: up to a millisecond more than 100 ms ahead of the system time. The readings
// after it carry on from there, on a clock that stands as on one that runs.
TEST(ClockState, AHeldStepBackHoldsForTheReadingsAfterIt)
{
    const struct
    {
        int64_t systemBack;
        int64_t counterStep;
    } cases[] = {{99 * Ms + 5'000, 2 * Ms}, {100 * Ms, 5'000}, {99 * Ms + 9'000, 1 * Ms}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.systemBack);
        CmClockState clock(10'000'000, true);
        const int64_t counter = 5'000'000'000 + c.counterStep;
        const uint64_t system = Start - static_cast<uint64_t>(c.systemBack);
        clock.Refine(Start, 5'000'000'000);
        const uint64_t held = clock.Refine(system, counter);
        ASSERT_GE(held, Start);
        EXPECT_EQ(held, clock.Refine(system, counter)) << "the clocks stood";
        EXPECT_EQ(held + 5 * Ms, clock.Refine(system + 5 * Ms, counter + 5 * Ms)) << "both ran 5 ms";
    }
}
