#include "Platform/TimeZone/ZoneSpanCache.h"

#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using NmPlatform::CmZoneSpanCache;

namespace
{
// Spans are known by the zone's address, so the zones of this test live as long as the process,
// as the machine's zones do.
const icu::BasicTimeZone& Zone(const char* name)
{
    static std::vector<std::unique_ptr<icu::TimeZone>> zones;
    zones.emplace_back(icu::TimeZone::createTimeZone(name));
    return dynamic_cast<const icu::BasicTimeZone&>(*zones.back());
}

int32_t IcuOffsetFromLocal(const icu::BasicTimeZone& zone, int64_t wall)
{
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffsetFromLocal(static_cast<UDate>(wall), UCAL_TZ_LOCAL_LATTER, UCAL_TZ_LOCAL_FORMER, raw, daylight,
                            status);
    return raw + daylight;
}

int32_t IcuOffset(const icu::BasicTimeZone& zone, int64_t milliseconds)
{
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(milliseconds), false, raw, daylight, status);
    return raw + daylight;
}
} // namespace

// Around every change of offset from 1900 to 2100, and at instants between them, in zones with
// odd histories: the answer is always ICU's own.
TEST(ZoneSpanCache, GivesIcusOffsetAroundEveryTransition)
{
    constexpr int64_t Hour = 3'600'000;
    constexpr int64_t From = -2'208'988'800'000; // 1900-01-01
    constexpr int64_t To = 4'102'444'800'000;    // 2100-01-01
    for (const char* name :
         {"Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe", "Africa/Casablanca", "America/Sao_Paulo",
          "Pacific/Apia", "Antarctica/Troll", "Asia/Kolkata", "Europe/Moscow", "America/New_York"})
    {
        SCOPED_TRACE(name);
        const icu::BasicTimeZone& zone = Zone(name);
        int checked = 0;
        const auto check = [&](int64_t milliseconds)
        {
            int32_t offset = 0;
            ASSERT_TRUE(CmZoneSpanCache::GetOffset(zone, milliseconds, offset));
            ASSERT_EQ(IcuOffset(zone, milliseconds), offset) << milliseconds;
            ++checked;
        };
        icu::TimeZoneTransition transition;
        for (double at = From; zone.getNextTransition(at, false, transition) && transition.getTime() < To;
             at = transition.getTime())
        {
            const auto time = static_cast<int64_t>(transition.getTime());
            for (const int64_t step : {-Hour, -1 * Hour / 60, -1L, 0L, 1L, Hour / 60, Hour, 5 * Hour})
                check(time + step);
        }
        // A clock moving on in steps of an hour, with a jump back and forth in between.
        for (int64_t at = 1'700'000'000'000; at < 1'700'000'000'000 + 400 * 24 * Hour; at += Hour + 7)
        {
            check(at);
            if (at % (97 * Hour) < Hour)
                check(at - 200 * 24 * Hour);
        }
        EXPECT_GT(checked, 9000);
    }
}

// Wall times around every change (the skipped and the repeated ones included) and on a clock
// moving on in steps, read back after the thread has learnt spans from instants nearby: the
// answer is always ICU's own.
TEST(ZoneSpanCache, GivesIcusOffsetForWallTimesAroundEveryTransition)
{
    constexpr int64_t Hour = 3'600'000;
    constexpr int64_t From = -2'208'988'800'000; // 1900-01-01
    constexpr int64_t To = 4'102'444'800'000;    // 2100-01-01
    for (const char* name : {"Europe/Berlin", "Australia/Lord_Howe", "Africa/Casablanca", "Pacific/Apia",
                             "Antarctica/Troll", "America/St_Johns", "Pacific/Kiritimati"})
    {
        SCOPED_TRACE(name);
        const icu::BasicTimeZone& zone = Zone(name);
        const auto check = [&](int64_t wall)
        {
            int32_t offset = 0;
            ASSERT_TRUE(CmZoneSpanCache::GetOffsetFromLocal(zone, wall, offset));
            ASSERT_EQ(IcuOffsetFromLocal(zone, wall), offset) << wall;
        };
        icu::TimeZoneTransition transition;
        for (double at = From; zone.getNextTransition(at, false, transition) && transition.getTime() < To;
             at = transition.getTime())
        {
            const auto time = static_cast<int64_t>(transition.getTime());
            const int64_t before = transition.getFrom()->getRawOffset() + transition.getFrom()->getDSTSavings();
            const int64_t after = transition.getTo()->getRawOffset() + transition.getTo()->getDSTSavings();
            // A span learnt just before the change, then wall times across it.
            int32_t ignored = 0;
            for (const int64_t step : {-3 * Hour, -2 * Hour})
                ASSERT_TRUE(CmZoneSpanCache::GetOffset(zone, time + step, ignored));
            for (const int64_t wall :
                 {time + std::min(before, after) - 1, time + std::min(before, after), time + (before + after) / 2,
                  time + std::max(before, after) - 1, time + std::max(before, after), time + before - 96 * Hour,
                  time + after + 96 * Hour})
                check(wall);
        }
        for (int64_t wall = 1'700'000'000'000; wall < 1'700'000'000'000 + 400 * 24 * Hour; wall += Hour + 7)
            check(wall);
    }
}
