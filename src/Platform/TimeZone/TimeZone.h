#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <cstdint>

// The system's time-zone services over the machine's own zone database (the compiled zone files
// under TZDIR or /usr/share/zoneinfo, which the machine keeps current), and ICU's data only for a
// name the machine does not hold. A zone is named by its Windows key name ("W. Europe Standard
// Time", mapped with ICU's table) or by its IANA name ("Europe/Berlin"); without a zone, or with
// an empty key name, it is the machine's zone: the file TZ names, else /etc/localtime, read again
// whenever TZ changes. Safe from any thread; TZ must not change while another thread converts.
namespace NmPlatform
{
// The rules of a zone for one year as one standard/daylight pair, built from that year's changes
// of offset, so that the pair describes the year wherever one pair can (see YearRules.h). A zone
// without daylight time in that year has DaylightDate.wMonth 0. False when the name is unknown
// (last error ErrorFileNotFound) or the year is outside 1601-30827 (ErrorInvalidParameter).
bool GetTimeZoneInformationForYear(uint16_t year, const SmDynamicTimeZoneInformation* zone,
                                   SmTimeZoneInformation& rules);

// UTC to local time under the given rules; without rules, in the machine's zone with the offset
// of GetZoneOffset. False for an invalid time or a local time outside the file-time range
// (ErrorInvalidParameter).
bool SystemTimeToTzSpecificLocalTime(const SmTimeZoneInformation* rules, const SmSystemTime& universalTime,
                                     SmSystemTime& localTime);

// The offset of a zone (local time minus UTC, milliseconds) that the zone database gives for an
// instant (milliseconds since 1970 UTC), or with fromLocal for a local wall time (milliseconds
// since 1970 as if it were UTC). A wall time skipped when the offset grows takes the offset after
// the change, one repeated when it shrinks the offset before it: at a change of daylight time,
// daylight time wins both ways. False when the name is unknown (ErrorFileNotFound).
bool GetZoneOffset(const SmDynamicTimeZoneInformation* zone, int64_t milliseconds, bool fromLocal, int32_t& offset);
} // namespace NmPlatform
