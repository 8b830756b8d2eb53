#include "Platform/TimeZone/YearRules.h"

#include "Platform/TimeZone/FileTime.h"

#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace NmPlatform
{
namespace
{
constexpr int64_t TicksPerMillisecond = 10'000;
constexpr int64_t MillisecondsPerDay = 86'400'000;
constexpr int64_t MillisecondsPerMinute = 60'000;
constexpr int64_t MillisecondsFrom1601To1970 = 11'644'473'600'000;
// A year holds a handful of changes; this only stops a zone that would never end.
constexpr size_t MaxChanges = 64;

// A stretch of the year in one offset, from the UTC instant of the change that begins it (the
// first stretch: from the start of the year).
struct SmStretch
{
    int64_t start;
    int32_t offset;
    bool daylight;
};

// Stretches of the same side of the pair, merged.
struct SmRun
{
    bool daylight;
    int64_t start;
    std::optional<int64_t> end;
};

int32_t Minutes(int32_t milliseconds)
{
    return static_cast<int32_t>(milliseconds / MillisecondsPerMinute);
}

// Midnight of 1 January, milliseconds since 1970 as if it were UTC.
bool NewYear(int32_t year, int64_t& milliseconds)
{
    SmSystemTime date;
    date.wYear = static_cast<uint16_t>(year);
    date.wMonth = 1;
    date.wDay = 1;
    uint64_t ticks = 0;
    if (year < 1601 || year > 30828 || !SystemTimeToFileTime(date, ticks))
        return false;
    milliseconds = static_cast<int64_t>(ticks) / TicksPerMillisecond - MillisecondsFrom1601To1970;
    return true;
}

// A local time as a yearly rule: the n-th such weekday of its month, a day in the month's last
// seven written as the last.
bool RuleDate(int64_t wall, SmSystemTime& date)
{
    SmSystemTime fields;
    if (wall < -MillisecondsFrom1601To1970 ||
        !FileTimeToSystemTime(static_cast<uint64_t>((wall + MillisecondsFrom1601To1970) * TicksPerMillisecond), fields))
        return false;
    date = fields;
    date.wYear = 0;
    date.wDay = fields.wDay + 7 > DaysInMonth(fields.wYear, fields.wMonth) ? 5 : (fields.wDay + 6) / 7;
    return true;
}

int32_t Offset(const icu::TimeZoneRule& rule)
{
    return rule.getRawOffset() + rule.getDSTSavings();
}

// The stretches of the year [begin, end) of local time; neighbours differ in offset.
bool Stretches(const icu::BasicTimeZone& zone, int64_t begin, int64_t end, std::vector<SmStretch>& stretches)
{
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    // A day before the year begins in any zone.
    auto base = static_cast<UDate>(begin - MillisecondsPerDay);
    zone.getOffset(base, false, raw, daylight, status);
    if (U_FAILURE(status))
        return false;
    stretches.assign(1, SmStretch{begin, raw + daylight, daylight != 0});
    icu::TimeZoneTransition transition;
    for (size_t changes = 0; changes < MaxChanges && zone.getNextTransition(base, false, transition); ++changes)
    {
        base = transition.getTime();
        const icu::TimeZoneRule* from = transition.getFrom();
        const icu::TimeZoneRule* to = transition.getTo();
        if (from == nullptr || to == nullptr)
            break;
        const auto at = static_cast<int64_t>(transition.getTime());
        const int64_t wallBefore = at + Offset(*from);
        if (wallBefore >= end)
            break;
        const SmStretch next{at, Offset(*to), to->getDSTSavings() != 0};
        if (wallBefore < begin)
            stretches.front() = SmStretch{begin, next.offset, next.daylight};
        else if (next.offset == stretches.back().offset)
            stretches.back().daylight = stretches.back().daylight || next.daylight;
        else
            stretches.push_back(next);
    }
    return true;
}
} // namespace

bool YearRules(const icu::BasicTimeZone& zone, int32_t year, SmTimeZoneInformation& rules)
{
    int64_t begin = 0;
    int64_t end = 0;
    std::vector<SmStretch> stretches;
    if (!NewYear(year, begin) || !NewYear(year + 1, end) || !Stretches(zone, begin, end, stretches))
        return false;

    SmTimeZoneInformation result;
    if (stretches.size() == 1)
    {
        result.Bias = -Minutes(stretches.front().offset);
        rules = result;
        return true;
    }

    std::optional<int32_t> lastStandard;
    std::optional<int32_t> lastDaylight;
    for (const SmStretch& stretch : stretches)
        (stretch.daylight ? lastDaylight : lastStandard) = stretch.offset;
    int32_t standard = 0;
    int32_t daylight = 0;
    if (lastStandard && lastDaylight && *lastStandard != *lastDaylight)
    {
        standard = *lastStandard;
        daylight = *lastDaylight;
    }
    else
    {
        const auto [smallest, largest] =
            std::minmax_element(stretches.begin(), stretches.end(),
                                [](const SmStretch& a, const SmStretch& b) { return a.offset < b.offset; });
        standard = smallest->offset;
        daylight = largest->offset;
    }

    // An offset that is neither goes with daylight time when it is daylight time itself.
    std::vector<SmRun> runs;
    for (const SmStretch& stretch : stretches)
    {
        const bool side = stretch.offset == daylight || (stretch.offset != standard && stretch.daylight);
        if (!runs.empty() && runs.back().daylight == side)
            continue;
        if (!runs.empty())
            runs.back().end = stretch.start;
        runs.push_back(SmRun{side, stretch.start, std::nullopt});
    }
    const auto firstDaylight = std::find_if(runs.begin(), runs.end(), [](const SmRun& run) { return run.daylight; });
    const auto lastDaylightRun =
        std::find_if(runs.rbegin(), runs.rend(), [](const SmRun& run) { return run.daylight; });
    result.Bias = -Minutes(standard);
    if (firstDaylight == runs.end())
    {
        rules = result;
        return true;
    }
    const bool startsInDaylight = runs.front().daylight;
    const bool endsInDaylight = runs.back().daylight;

    // Each transition is written in the pair's own local time before it, so that the pair puts
    // it at its instant; 1 January 00:00 where the year has no such change.
    int64_t daylightWall = begin;
    if (!startsInDaylight)
        daylightWall = firstDaylight->start + standard;
    else if (endsInDaylight)
        daylightWall = lastDaylightRun->start + standard;
    int64_t standardWall = begin;
    if (!endsInDaylight)
        standardWall = *lastDaylightRun->end + daylight;
    else if (startsInDaylight)
        standardWall = *firstDaylight->end + daylight;
    if (!RuleDate(daylightWall, result.DaylightDate) || !RuleDate(standardWall, result.StandardDate))
        return false;
    result.DaylightBias = -Minutes(daylight) - result.Bias;
    rules = result;
    return true;
}
} // namespace NmPlatform
