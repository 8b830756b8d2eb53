/*
 * Converts between 100 ns tick counts and calendar fields by way of whole day numbers.
 * DaysFromCivil and CivilFromDays are inverse to each other and count from 1970, while ticks count
 * from 1601, so the conversions shift by DaysFrom1970To1601 between them. Both conversions write
 * their output only after the checks have passed, and refuse through Fail, which sets the last
 * error.
 */
#include "Platform/TimeZone/FileTime.h"

#include "Platform/LastError/LastError.h"

namespace NmPlatform
{
namespace
{
constexpr uint64_t TicksPerMillisecond = 10'000;
constexpr uint64_t TicksPerDay = 864'000'000'000;
// 1601-01-01 counted from 1970-01-01.
constexpr int64_t DaysFrom1970To1601 = -134'774;

bool IsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days since 1970-01-01 of a Gregorian date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: year -1 gives era -1 and year 399 of that era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // The fraction yields the days before a month counted from March: 0 for March, 31 for April,
    // 61 for May.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day)
{
    // Moves the origin to 0000-03-01. The divisions below round toward zero, so the sum must not
    // be negative; the earliest day passed in, 1601-01-01, gives 584'694.
    days += 719'468;
    const int64_t era = days / 146'097;
    const int64_t dayOfEra = days - era * 146'097;
    // Takes out the leap days before dividing by 365. On the era's last day, 146'096, this is
    // 145'999 / 365 = 399, where a plain division would give 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

bool Fail()
{
    SetLastError(ErrorInvalidParameter);
    return false;
}
} // namespace

uint16_t DaysInMonth(int32_t year, int32_t month)
{
    static constexpr uint16_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return lengths[month - 1];
}

int64_t DaysSince1970(int64_t year, int64_t month, int64_t day)
{
    return DaysFromCivil(year, month, day);
}

uint16_t DayOfWeek(int32_t year, int32_t month, int32_t day)
{
    // Counted from 1601-01-01, a Monday; the dates here all lie after it.
    return static_cast<uint16_t>((DaysFromCivil(year, month, day) - DaysFrom1970To1601 + 1) % 7);
}

bool FileTimeToSystemTime(uint64_t ticks, SmSystemTime& systemTime)
{
    // Such ticks would lie past the largest file time, and the limit also keeps the year within 16
    // bits.
    if (ticks > 0x7FFF'FFFF'FFFF'FFFFull)
        return Fail();
    const auto days = static_cast<int64_t>(ticks / TicksPerDay);
    uint64_t rest = ticks % TicksPerDay / TicksPerMillisecond;
    int64_t year = 0, month = 0, day = 0;
    CivilFromDays(days + DaysFrom1970To1601, year, month, day);
    SmSystemTime result;
    result.wYear = static_cast<uint16_t>(year);
    result.wMonth = static_cast<uint16_t>(month);
    result.wDay = static_cast<uint16_t>(day);
    // 1601-01-01 was a Monday.
    result.wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);
    result.wMilliseconds = static_cast<uint16_t>(rest % 1000);
    rest /= 1000;
    result.wSecond = static_cast<uint16_t>(rest % 60);
    rest /= 60;
    result.wMinute = static_cast<uint16_t>(rest % 60);
    result.wHour = static_cast<uint16_t>(rest / 60);
    systemTime = result;
    return true;
}

bool SystemTimeToFileTime(const SmSystemTime& systemTime, uint64_t& ticks)
{
    const SmSystemTime& s = systemTime;
    // The year limit also guards the multiplication below: for year 65535 the tick count would
    // wrap around 64 bits and could pass the final check.
    if (s.wYear < 1601 || s.wYear > 30828 || s.wMonth < 1 || s.wMonth > 12 || s.wDay < 1 ||
        s.wDay > DaysInMonth(s.wYear, s.wMonth) || s.wHour > 23 || s.wMinute > 59 || s.wSecond > 59 ||
        s.wMilliseconds > 999)
        return Fail();
    const auto days = static_cast<uint64_t>(DaysFromCivil(s.wYear, s.wMonth, s.wDay) - DaysFrom1970To1601);
    // 02:48:05.477 becomes 10'085'477 milliseconds.
    const uint64_t milliseconds = ((s.wHour * 60ull + s.wMinute) * 60ull + s.wSecond) * 1000ull + s.wMilliseconds;
    const uint64_t result = days * TicksPerDay + milliseconds * TicksPerMillisecond;
    // Still needed after the field checks, because the largest file time falls within the year
    // 30828.
    if (result > 0x7FFF'FFFF'FFFF'FFFFull)
        return Fail();
    ticks = result;
    return true;
}
} // namespace NmPlatform
