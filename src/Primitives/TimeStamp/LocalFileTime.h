#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <cstdint>

// Conversions of file times (ticks since 1601) between UTC and local time, for time stamps and
// for the times of files and directories. They return false when the time cannot be converted
// (the last system error says why) and leave the output unchanged then.
namespace NmCommon
{
// Local time under the given rules, or in the machine's zone with the offset the zone database
// gives for that instant when none are given. The ticks below one millisecond pass through
// unchanged.
bool UtcToLocalFileTime(uint64_t utcTicks, uint64_t& localTicks,
                        const NmPlatform::SmTimeZoneInformation* rules = nullptr);

// Local time in the zone the key name names (as NmPlatform's zone functions take it; none: the
// machine's zone), with the offset the zone database gives for that instant. An unknown name
// fails with ErrorFileNotFound.
bool UtcToZoneLocalFileTime(uint64_t utcTicks, uint64_t& localTicks,
                            const NmPlatform::SmDynamicTimeZoneInformation* zone);

// The inverse in the machine's zone, with the zone database's offsets. A local time skipped when
// the offset grows counts under the offset after the change, one repeated when it shrinks under
// the offset before it: at a change of daylight time, daylight time wins both ways.
bool LocalToUtcFileTime(uint64_t localTicks, uint64_t& utcTicks);
} // namespace NmCommon
