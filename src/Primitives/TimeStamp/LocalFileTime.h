#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <cstdint>

// Conversions of file times (ticks since 1601) between UTC and local time, for time stamps and
// for the times of files and directories. They return false when the time cannot be converted
// (the last system error says why) and leave the output unchanged then.
namespace NmCommon
{
// Local time under the given rules, or in the machine's zone when none are given. The ticks
// below one millisecond pass through unchanged.
bool UtcToLocalFileTime(uint64_t utcTicks, uint64_t& localTicks,
                        const NmPlatform::SmTimeZoneInformation* rules = nullptr);

// The inverse in the machine's zone, under its rules for the year of the local time. A local
// time of the repeated hour when daylight time ends counts as daylight time, and so does one in
// the hour skipped when it begins.
bool LocalToUtcFileTime(uint64_t localTicks, uint64_t& utcTicks);
} // namespace NmCommon
