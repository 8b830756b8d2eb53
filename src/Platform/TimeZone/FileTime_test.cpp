/*
 * Tests the tick and calendar conversions against gmtime_r and against hand-picked limits. The
 * sweep converts ticks to fields, compares every field with the C library, and converts back,
 * expecting the ticks cut to whole milliseconds. The other tests cover refused input, which must
 * leave the output alone, the first and last accepted times, and month lengths and weekdays at
 * known dates.
 */
#include "Platform/TimeZone/FileTime.h"

#include "Platform/LastError/LastError.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

using NmPlatform::SmSystemTime;

namespace
{
// 134'774 days of 86'400 seconds.
constexpr int64_t SecondsFrom1601To1970 = 11'644'473'600;

SmSystemTime Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    SmSystemTime s;
    s.wYear = static_cast<uint16_t>(year);
    s.wMonth = static_cast<uint16_t>(month);
    s.wDay = static_cast<uint16_t>(day);
    s.wHour = static_cast<uint16_t>(hour);
    s.wMinute = static_cast<uint16_t>(minute);
    s.wSecond = static_cast<uint16_t>(second);
    s.wMilliseconds = static_cast<uint16_t>(ms);
    return s;
}
} // namespace

// The C library's gmtime is the reference calendar; the sweep covers the whole range the
// broken-down time can hold, leap days and century years included.
TEST(FileTime, AgreesWithTheCLibraryCalendarOverTheWholeRange)
{
    // The fixed seed repeats the same ticks on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<uint64_t> anyTicks(0, 0x7FFF'FFFF'FFFF'FFFFull);
    // The first instant, one tick after it, the last instant, and 1970-01-01, where the C
    // library's seconds change sign.
    static constexpr uint64_t ends[] = {0, 1, 0x7FFF'FFFF'FFFF'FFFFull, 116444736000000000};
    for (int i = 0; i < 20000; ++i)
    {
        const uint64_t ticks = i < 4 ? ends[i] : anyTicks(random);
        SmSystemTime s;
        ASSERT_TRUE(NmPlatform::FileTimeToSystemTime(ticks, s));
        // Dividing before the shift rounds down for times before 1970 as well. Tick 1 gives second
        // 0 of 1601; shifting first would round toward 1970 and land one second late.
        const time_t seconds = static_cast<time_t>(ticks / 10'000'000) - SecondsFrom1601To1970;
        tm expected{};
        ASSERT_NE(nullptr, gmtime_r(&seconds, &expected));
        ASSERT_EQ(expected.tm_year + 1900, s.wYear) << ticks;
        ASSERT_EQ(expected.tm_mon + 1, s.wMonth) << ticks;
        ASSERT_EQ(expected.tm_mday, s.wDay) << ticks;
        ASSERT_EQ(expected.tm_wday, s.wDayOfWeek) << ticks;
        ASSERT_EQ(expected.tm_hour, s.wHour) << ticks;
        ASSERT_EQ(expected.tm_min, s.wMinute) << ticks;
        ASSERT_EQ(expected.tm_sec, s.wSecond) << ticks;
        ASSERT_EQ(ticks / 10'000 % 1000, s.wMilliseconds) << ticks;

        uint64_t back = 0;
        ASSERT_TRUE(NmPlatform::SystemTimeToFileTime(s, back));
        // The fields hold nothing finer than a millisecond, so tick 1 comes back as 0.
        ASSERT_EQ(ticks - ticks % 10'000, back);
    }
}

TEST(FileTime, RefusesTicksWithTheTopBitAndFieldsOutOfRange)
{
    SmSystemTime untouched = Fields(2000, 1, 1);
    // Clears the error, so that the code checked below must come from this call.
    NmPlatform::SetLastError(0);
    EXPECT_FALSE(NmPlatform::FileTimeToSystemTime(0x8000'0000'0000'0000ull, untouched));
    EXPECT_EQ(NmPlatform::ErrorInvalidParameter, NmPlatform::GetLastError());
    EXPECT_EQ(2000, untouched.wYear);

    // Each entry lies one step outside a limit. In the second one every field is in range by
    // itself, and only the total passes the largest file time.
    const SmSystemTime refused[] = {Fields(1600, 12, 31),
                                    Fields(30828, 9, 14, 2, 48, 5, 478),
                                    Fields(2023, 2, 29),
                                    Fields(2024, 13, 1),
                                    Fields(2024, 0, 1),
                                    Fields(2024, 4, 31),
                                    Fields(2024, 1, 0),
                                    Fields(2024, 1, 1, 24),
                                    Fields(2024, 1, 1, 0, 60),
                                    Fields(2024, 1, 1, 0, 0, 60),
                                    Fields(2024, 1, 1, 0, 0, 0, 1000)};
    for (const SmSystemTime& s : refused)
    {
        // A marker value, to show that a refusal leaves the output as it was.
        uint64_t ticks = 5;
        EXPECT_FALSE(NmPlatform::SystemTimeToFileTime(s, ticks)) << s.wYear << "-" << s.wMonth << "-" << s.wDay;
        EXPECT_EQ(5u, ticks);
    }
    uint64_t ticks = 0;
    // The last millisecond of a leap day, with hour, minute, second and millisecond at their upper
    // limits.
    EXPECT_TRUE(NmPlatform::SystemTimeToFileTime(Fields(2024, 2, 29, 23, 59, 59, 999), ticks));
    EXPECT_TRUE(NmPlatform::SystemTimeToFileTime(Fields(1601, 1, 1), ticks));
    EXPECT_EQ(0u, ticks);
    EXPECT_TRUE(NmPlatform::SystemTimeToFileTime(Fields(30828, 9, 14, 2, 48, 5, 477), ticks));
    // The largest file time ends in 5'807 ticks below a whole millisecond, which the fields cannot
    // express.
    EXPECT_EQ(0x7FFF'FFFF'FFFF'FFFFull - 5'807, ticks);
}

TEST(FileTime, MonthLengthsAndWeekdays)
{
    // 2000 is a leap year because 400 divides it; 1900 is not, as only 100 does.
    EXPECT_EQ(29, NmPlatform::DaysInMonth(2000, 2));
    EXPECT_EQ(28, NmPlatform::DaysInMonth(1900, 2));
    EXPECT_EQ(29, NmPlatform::DaysInMonth(2024, 2));
    EXPECT_EQ(30, NmPlatform::DaysInMonth(2024, 11));
    // A Monday, a Thursday and a Sunday, the last being also the end of its month.
    EXPECT_EQ(1, NmPlatform::DayOfWeek(1601, 1, 1));
    EXPECT_EQ(4, NmPlatform::DayOfWeek(1970, 1, 1));
    EXPECT_EQ(0, NmPlatform::DayOfWeek(2024, 3, 31));
}
