#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <cstdint>

// Conversions between file times (100-nanosecond ticks since 1601-01-01 00:00 UTC) and
// broken-down times, in the proleptic Gregorian calendar. On failure they return false, set the
// last system error to ErrorInvalidParameter and leave the output unchanged.
namespace NmPlatform
{
// Fails for ticks with the top bit set, as the system's own conversion does. The sub-millisecond
// part is dropped.
bool FileTimeToSystemTime(uint64_t ticks, SmSystemTime& systemTime);

// Fails for a field out of range (month, day of month, hour, minute, second 0-59, millisecond)
// and for times before 1601 or after the largest file time (30828-09-14 02:48:05.477). The day
// of week is ignored.
bool SystemTimeToFileTime(const SmSystemTime& systemTime, uint64_t& ticks);

// 28 to 31; 0 for a month outside 1-12.
uint16_t DaysInMonth(int32_t year, int32_t month);
// 0 = Sunday.
uint16_t DayOfWeek(int32_t year, int32_t month, int32_t day);
// Days from 1970-01-01 to a date (negative before it), for any year of the proleptic calendar.
int64_t DaysSince1970(int64_t year, int64_t month, int64_t day);
} // namespace NmPlatform
