/*
 * Turns UTC into local time and finds the rules or offset that such a conversion needs.
 * SystemTimeToTzSpecificLocalTime works in file-time ticks: given rules, it places the year's two
 * transitions in UTC and picks a bias; without rules it asks GetZoneOffset. That function and
 * GetTimeZoneInformationForYear look zones up in the shared CmZoneTable, and the machine's own
 * zone gets its offsets through CmZoneSpanCache. Failures detected here set the last error through
 * Fail before returning false.
 */
#include "Platform/TimeZone/TimeZone.h"

#include "Platform/LastError/LastError.h"
#include "Platform/TimeZone/FileTime.h"
#include "Platform/TimeZone/ZoneSpanCache.h"
#include "Platform/TimeZone/ZoneTable.h"

#include <algorithm>
#include <memory>
#include <string>

namespace NmPlatform
{
namespace
{
constexpr int64_t TicksPerMillisecond = 10'000;
constexpr int64_t TicksPerMinute = 600'000'000;
// File times count from 1601 and ICU's dates from 1970, which is 134,774 days of 86,400,000 ms
// later.
constexpr int64_t MillisecondsFrom1601To1970 = 11'644'473'600'000;
constexpr int64_t MaxFileTime = 0x7FFF'FFFF'FFFF'FFFF;

bool Fail(uint32_t code)
{
    SetLastError(code);
    return false;
}

// ticks - minutes, false when the result is no file time.
bool Shift(int64_t ticks, int64_t minutes, int64_t& result)
{
    // Working in locals leaves result untouched on failure and lets a caller pass one variable as
    // both ticks and result. A negative minutes value moves the time forward.
    int64_t delta = 0;
    int64_t shifted = 0;
    if (__builtin_mul_overflow(minutes, TicksPerMinute, &delta) || __builtin_sub_overflow(ticks, delta, &shifted) ||
        shifted < 0 || shifted > MaxFileTime)
        return false;
    result = shifted;
    return true;
}

// The day of the month on which a transition rule falls in a year: the n-th weekday of the
// month (5 = the last), or, for a day of week of 7 or more, the day field itself.
uint16_t TransitionDayOfMonth(int32_t year, const SmSystemTime& rule)
{
    if (rule.wDayOfWeek >= 7)
        return rule.wDay;
    const uint16_t length = DaysInMonth(year, rule.wMonth);
    // Adding 7 keeps the remainder from going negative. If the 1st is weekday 1 and the rule wants
    // weekday 0, first is 1 + 6 = 7.
    const int32_t first = 1 + (rule.wDayOfWeek - DayOfWeek(year, rule.wMonth, 1) + 7) % 7;
    int32_t day = first + (std::clamp<int32_t>(rule.wDay, 1, 5) - 1) * 7;
    // One step back is enough: the largest value is 7 + 28 = 35, which becomes 28, a day that even
    // the shortest month has.
    if (day > length)
        day -= 7;
    return static_cast<uint16_t>(day);
}

// The local time of a transition in a year, whole minutes.
bool TransitionTicks(int32_t year, const SmSystemTime& rule, int64_t& ticks)
{
    SmSystemTime date;
    date.wYear = static_cast<uint16_t>(year);
    date.wMonth = rule.wMonth;
    date.wDay = TransitionDayOfMonth(year, rule);
    date.wHour = rule.wHour;
    date.wMinute = rule.wMinute;
    uint64_t result = 0;
    if (!SystemTimeToFileTime(date, result))
        return false;
    ticks = static_cast<int64_t>(result);
    return true;
}

std::u16string KeyName(const SmDynamicTimeZoneInformation* zone)
{
    if (zone == nullptr)
        return {};
    const char16_t* key = zone->TimeZoneKeyName;
    // A name that fills all 128 characters has no terminator, so the search stops at the end of
    // the array.
    return std::u16string(key, std::find(key, key + 128, u'\0'));
}
} // namespace

bool GetTimeZoneInformationForYear(uint16_t year, const SmDynamicTimeZoneInformation* zone,
                                   SmTimeZoneInformation& rules)
{
    if (year < 1601 || year > 30827)
        return Fail(ErrorInvalidParameter);
    if (!CmZoneTable::Instance().RulesForYear(KeyName(zone), year, rules))
        return Fail(ErrorFileNotFound);
    return true;
}

bool SystemTimeToTzSpecificLocalTime(const SmTimeZoneInformation* rules, const SmSystemTime& universalTime,
                                     SmSystemTime& localTime)
{
    uint64_t utcTicks = 0;
    if (!SystemTimeToFileTime(universalTime, utcTicks))
        return false;
    const auto utc = static_cast<int64_t>(utcTicks);
    if (rules == nullptr)
    {
        int32_t offset = 0;
        int64_t local = 0;
        if (!GetZoneOffset(nullptr, utc / TicksPerMillisecond - MillisecondsFrom1601To1970, false, offset))
            return false;
        // Bias is subtracted from UTC, but this offset is local minus UTC and so is added.
        if (__builtin_add_overflow(utc, int64_t{offset} * TicksPerMillisecond, &local) || local < 0)
            return Fail(ErrorInvalidParameter);
        return FileTimeToSystemTime(static_cast<uint64_t>(local), localTime);
    }

    int64_t bias = rules->Bias;
    // Rules lacking either transition month use Bias alone, leaving out StandardBias and
    // DaylightBias.
    if (rules->DaylightDate.wMonth != 0 && rules->StandardDate.wMonth != 0)
    {
        const int64_t standardBias = bias + rules->StandardBias;
        const int64_t daylightBias = bias + rules->DaylightBias;
        // Transitions are read in the year of the local standard time.
        SmSystemTime standardTime;
        int64_t standardTicks = 0;
        int64_t daylightStart = 0;
        int64_t daylightEnd = 0;
        // Each step needs the one before it. The start is a wall time in standard time and the end
        // one in daylight time, so each returns to UTC with its own bias. With biases of -60 and
        // -120, a start at 02:00 and an end at 03:00 both become 01:00 UTC.
        if (!Shift(utc, standardBias, standardTicks) ||
            !FileTimeToSystemTime(static_cast<uint64_t>(standardTicks), standardTime) ||
            !TransitionTicks(standardTime.wYear, rules->DaylightDate, daylightStart) ||
            !TransitionTicks(standardTime.wYear, rules->StandardDate, daylightEnd) ||
            !Shift(daylightStart, -standardBias, daylightStart) || !Shift(daylightEnd, -daylightBias, daylightEnd))
            return Fail(ErrorInvalidParameter);
        // When the start comes after the end, daylight time runs over the new year and holds
        // outside the span between them. Equal instants give daylight time all year.
        const bool daylight = daylightStart < daylightEnd ? utc >= daylightStart && utc < daylightEnd
                                                          : utc >= daylightStart || utc < daylightEnd;
        bias = daylight ? daylightBias : standardBias;
    }
    int64_t local = 0;
    if (!Shift(utc, bias, local))
        return Fail(ErrorInvalidParameter);
    return FileTimeToSystemTime(static_cast<uint64_t>(local), localTime);
}

bool GetZoneOffset(const SmDynamicTimeZoneInformation* zone, int64_t milliseconds, bool fromLocal, int32_t& offset)
{
    CmZoneTable& table = CmZoneTable::Instance();
    // Keeps a named zone alive until the function returns, because found is only a bare pointer to
    // it.
    std::shared_ptr<const icu::BasicTimeZone> named;
    const icu::BasicTimeZone* found = nullptr;
    const bool machine = zone == nullptr || zone->TimeZoneKeyName[0] == u'\0';
    if (machine)
        found = table.MachineZone();
    else
        found = (named = table.Find(KeyName(zone))).get();
    if (found == nullptr)
        return Fail(ErrorFileNotFound);
    // The machine's zone, which nearly every conversion asks for, lives as long as the process.
    if (machine)
        return (fromLocal ? CmZoneSpanCache::GetOffsetFromLocal(*found, milliseconds, offset)
                          : CmZoneSpanCache::GetOffset(*found, milliseconds, offset)) ||
               Fail(ErrorInvalidParameter);
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The first option is for skipped wall times, the second for repeated ones. If 02:30 is
    // skipped as the offset goes from one hour to two, the result is 7,200,000.
    if (fromLocal)
        found->getOffsetFromLocal(static_cast<UDate>(milliseconds), UCAL_TZ_LOCAL_LATTER, UCAL_TZ_LOCAL_FORMER, raw,
                                  daylight, status);
    else
        found->getOffset(static_cast<UDate>(milliseconds), false, raw, daylight, status);
    if (U_FAILURE(status))
        return Fail(ErrorInvalidParameter);
    offset = raw + daylight;
    return true;
}
} // namespace NmPlatform
