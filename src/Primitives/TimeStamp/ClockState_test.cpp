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
