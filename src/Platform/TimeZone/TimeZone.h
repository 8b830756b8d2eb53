#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <cstdint>

// The system's time-zone services over the IANA database (through ICU). A zone is named by its
// Windows key name ("W. Europe Standard Time", mapped with ICU's table) or by its IANA name
// ("Europe/Berlin"). The machine's zone is the one TZ names, else the one /etc/localtime names,
// read again whenever TZ changes. Safe from any thread; TZ must not change while another thread
// converts.
namespace NmPlatform
{
// The rules of a zone for one year: the standard and daylight transitions of that year as yearly
// rules, so rules that change from year to year come out right for the year asked for. A zone
// without daylight time in that year has DaylightDate.wMonth 0. Without a zone, or with an empty
// key name, the machine's zone. False when the name is unknown (last error ErrorFileNotFound) or
// the year is outside 1601-30827 (ErrorInvalidParameter).
bool GetTimeZoneInformationForYear(uint16_t year, const SmDynamicTimeZoneInformation* zone,
                                   SmTimeZoneInformation& rules);

// UTC to local time under the given rules; without rules, under the machine zone's rules for the
// year of the time. False for an invalid time or a local time outside the file-time range
// (ErrorInvalidParameter).
bool SystemTimeToTzSpecificLocalTime(const SmTimeZoneInformation* rules, const SmSystemTime& universalTime,
                                     SmSystemTime& localTime);

// The day of the month on which a transition rule falls in a year: the n-th weekday of the
// month (5 = the last), or, for a day of week of 7 or more, the day field itself.
uint16_t TransitionDayOfMonth(int32_t year, const SmSystemTime& rule);
} // namespace NmPlatform
