/*
 * Tests the file-time conversions around changes of daylight time and at both ends of the range,
 * with rules from the caller and with the machine's zone. Rule and Ticks build the inputs and the
 * expected values. Outputs are preset to 99 where a failed call must leave them alone.
 */
#include "Primitives/TimeStamp/LocalFileTime.h"

#include "Primitives/TimeStamp/TimeStamp.h"

#include "TestSupport/ScopedTimeZone.h"

#include <gtest/gtest.h>

using NmPlatform::SmSystemTime;
using NmPlatform::SmTimeZoneInformation;

namespace
{
// Builds a yearly change date: Rule(10, 0, 1, 2) is the first Sunday of October at 02:00. With day
// of week 7, as used below, the third argument is the day of the month.
SmSystemTime Rule(uint16_t month, uint16_t dayOfWeek, uint16_t week, uint16_t hour)
{
    SmSystemTime rule;
    rule.wMonth = month;
    rule.wDayOfWeek = dayOfWeek;
    rule.wDay = week;
    rule.wHour = hour;
    return rule;
}

// The final true makes the fields count as UTC. Expected local times are built the same way, so a
// pair differs by just the offset under test, whatever the machine's zone.
uint64_t Ticks(int year, int month, int day, int hour, int minute)
{
    return NmTimeStamp::CmTimeStamp(year, month, day, hour, minute, 0, 0, true).GetTicks();
}

// One hour in ticks: 3600 seconds of 10'000'000 ticks each.
constexpr uint64_t Hour = 36'000'000'000;
} // namespace

// Rules given by the caller: a southern zone (+10, daylight +11 from the first Sunday of October
// to the first Sunday of April) and a day-of-month rule (day of week 7: the day itself).
TEST(LocalFileTime, UtcToLocalUnderGivenRules)
{
    SmTimeZoneInformation south;
    // A bias is the number of minutes added to local time to reach UTC, so -600 means UTC+10, and
    // the further -60 makes it UTC+11 in daylight time.
    south.Bias = -600;
    south.DaylightBias = -60;
    south.DaylightDate = Rule(10, 0, 1, 2);
    south.StandardDate = Rule(4, 0, 1, 3);
    const struct
    {
        uint64_t utc;
        uint64_t local;
    } cases[] = {
        {Ticks(2024, 1, 15, 0, 0), Ticks(2024, 1, 15, 11, 0)},
        {Ticks(2024, 7, 15, 0, 0), Ticks(2024, 7, 15, 10, 0)},
        // Daylight time ends 2024-04-07 03:00 local daylight time = 2024-04-06 16:00 UTC.
        {Ticks(2024, 4, 6, 15, 59), Ticks(2024, 4, 7, 2, 59)},
        {Ticks(2024, 4, 6, 16, 0), Ticks(2024, 4, 7, 2, 0)},
        // It begins 2024-10-06 02:00 local standard time = 2024-10-05 16:00 UTC.
        {Ticks(2024, 10, 5, 15, 59), Ticks(2024, 10, 6, 1, 59)},
        {Ticks(2024, 10, 5, 16, 0), Ticks(2024, 10, 6, 3, 0)},
        {Ticks(2024, 12, 31, 20, 0) + 1234, Ticks(2025, 1, 1, 7, 0) + 1234},
    };
    for (const auto& c : cases)
    {
        uint64_t local = 0;
        ASSERT_TRUE(NmCommon::UtcToLocalFileTime(c.utc, local, &south));
        EXPECT_EQ(c.local, local) << (c.utc / Hour);
    }

    // Daylight time starts on March 10 at 01:00 here, so 00:59 stays as it is and 01:00 becomes
    // 02:00.
    SmTimeZoneInformation fixedDay;
    fixedDay.Bias = 0;
    fixedDay.DaylightBias = -60;
    fixedDay.DaylightDate = Rule(3, 7, 10, 1);
    fixedDay.StandardDate = Rule(9, 7, 20, 1);
    uint64_t local = 0;
    ASSERT_TRUE(NmCommon::UtcToLocalFileTime(Ticks(2024, 3, 10, 0, 59), local, &fixedDay));
    EXPECT_EQ(Ticks(2024, 3, 10, 0, 59), local);
    ASSERT_TRUE(NmCommon::UtcToLocalFileTime(Ticks(2024, 3, 10, 1, 0), local, &fixedDay));
    EXPECT_EQ(Ticks(2024, 3, 10, 2, 0), local);
}

TEST(LocalFileTime, TimesOutsideTheFileTimeRangeFail)
{
    SmTimeZoneInformation west;
    // 300 minutes is UTC-5, which would take tick 0 to before 1601; the -60 below is UTC+1, which
    // would take the largest file time past the end.
    west.Bias = 300;
    SmTimeZoneInformation east;
    east.Bias = -60;
    uint64_t local = 99;
    EXPECT_FALSE(NmCommon::UtcToLocalFileTime(0, local, &west));
    EXPECT_FALSE(NmCommon::UtcToLocalFileTime(0x7FFF'FFFF'FFFF'FFFFull, local, &east));
    // Fails on the input itself, although five hours less would lie within the range again.
    EXPECT_FALSE(NmCommon::UtcToLocalFileTime(0x8000'0000'0000'0000ull, local, &west));
    EXPECT_EQ(99u, local);
    EXPECT_TRUE(NmCommon::UtcToLocalFileTime(0, local, &east));
    EXPECT_EQ(Hour, local);

    // Month 13 makes the rules invalid, so the conversion fails for a time well inside the range.
    SmTimeZoneInformation badMonth = west;
    badMonth.DaylightDate = Rule(13, 0, 1, 2);
    badMonth.StandardDate = Rule(4, 0, 1, 2);
    EXPECT_FALSE(NmCommon::UtcToLocalFileTime(Ticks(2024, 1, 1, 0, 0), local, &badMonth));
}

// In the machine's zone, too, a result outside the file-time range fails and leaves the output
// as it was, at both ends and either way.
TEST(LocalFileTime, MachineZoneTimesOutsideTheFileTimeRangeFail)
{
    constexpr uint64_t Largest = 0x7FFF'FFFF'FFFF'FFFFull;
    for (const char* zone : {"Europe/Berlin", "America/New_York"})
    {
        NmTestSupport::CmScopedTimeZone machine(zone);
        // Berlin is ahead of UTC and New York behind it, so each zone fails at the opposite end,
        // and the way back to UTC swaps the ends once more.
        const bool east = zone[0] == 'E';
        uint64_t out = 99;
        EXPECT_EQ(!east, NmCommon::UtcToLocalFileTime(Largest, out)) << zone;
        EXPECT_EQ(east, NmCommon::UtcToLocalFileTime(0, out)) << zone;
        EXPECT_EQ(east, NmCommon::LocalToUtcFileTime(Largest, out)) << zone;
        EXPECT_EQ(!east, NmCommon::LocalToUtcFileTime(0, out)) << zone;
        // Set again because the successful calls above have overwritten it.
        out = 99;
        EXPECT_FALSE(NmCommon::UtcToLocalFileTime(Largest + 1, out));
        EXPECT_FALSE(NmCommon::LocalToUtcFileTime(UINT64_MAX, out));
        EXPECT_EQ(99u, out);
    }
}
