#pragma once

#include "Platform/TimeZone/ZoneFile.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace NmPlatform
{
// A day of the year on which daylight time begins or ends, with the local time of day.
struct SmRuleDate
{
    enum class EmKind
    {
        Julian,       // "Jn": day 1-365, 29 February never counted
        ZeroBased,    // "n": day 0-365, 29 February counted
        MonthWeekDay, // "Mm.w.d": the w-th (5: the last) weekday d (0 = Sunday) of month m
    };
    EmKind kind = EmKind::MonthWeekDay;
    int32_t day = 0;     // Julian, ZeroBased
    int32_t month = 0;   // MonthWeekDay: 1-12
    int32_t week = 0;    // 1-5
    int32_t weekday = 0; // 0-6
    int32_t time = 7200; // seconds of local time from midnight, -167 to 167 hours
};

// The rule a TZ text gives ("CET-1CEST,M3.5.0,M10.5.0/3"): standard time, and daylight time
// between two dates of each year. Offsets are seconds east of UTC (the text writes them west).
struct SmPosixZoneRule
{
    SmZoneType standard;
    std::optional<SmZoneType> daylight;
    SmRuleDate start; // daylight time begins, in standard time
    SmRuleDate end;   // daylight time ends, in daylight time
};

// Reads a TZ text as zone files carry it in their footer. False when it is no such text, or when
// it names daylight time without the dates of its change.
bool ParsePosixZoneRule(std::string_view text, SmPosixZoneRule& rule);

// The local time of the date in a year, seconds since 1970-01-01 00:00 of local time.
int64_t RuleLocalTime(const SmRuleDate& date, int32_t year);
} // namespace NmPlatform
