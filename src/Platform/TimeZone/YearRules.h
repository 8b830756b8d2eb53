#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <unicode/basictz.h>

#include <cstdint>

namespace NmPlatform
{
// A zone's rules for one year as one standard/daylight pair, built from the changes of offset
// that fall in that year (by the local time before each). Standard time is the offset of the
// year's last stretch of standard time and daylight time that of its last stretch of daylight
// time; a year with only one kind, or none, takes the smaller and the larger offset. The pair
// describes the year exactly when the year has at most these two offsets, the daylight one in
// force over one stretch (which may run over the new year): a change not undone within the year
// gets 1 January 00:00 as its other transition, as yearly rules of the system write such years.
// Otherwise the pair describes the first and the last stretch of daylight time of the year and
// loses the changes between them. The names are left to the caller. False when the year has no
// date (outside 1601-30827).
bool YearRules(const icu::BasicTimeZone& zone, int32_t year, SmTimeZoneInformation& rules);
} // namespace NmPlatform
