/*
 * Shifts file times between UTC and local time in one of two ways. Without caller's rules,
 * ConvertInZone asks the platform for one offset and adds it to the tick count, or subtracts it on
 * the way back to UTC. With caller's rules, the time goes through broken-down times instead. Both
 * ways build the result in a local variable and assign the output last.
 */
#include "Primitives/TimeStamp/LocalFileTime.h"

#include "Platform/LastError/LastError.h"
#include "Platform/TimeZone/FileTime.h"
#include "Platform/TimeZone/TimeZone.h"

namespace NmCommon
{
namespace
{
constexpr int64_t TicksPerMillisecond = 10'000;
constexpr int64_t MillisecondsFrom1601To1970 = 11'644'473'600'000;
constexpr int64_t MaxFileTime = 0x7FFF'FFFF'FFFF'FFFF;

// UTC to local time in the zone, or with fromLocal local time to UTC. Both ends are file times
// whose whole milliseconds a broken-down time holds.
bool ConvertInZone(uint64_t ticks, uint64_t& converted, const NmPlatform::SmDynamicTimeZoneInformation* zone,
                   bool fromLocal)
{
    // Checked before the cast, as a larger value would turn negative in the signed arithmetic
    // below.
    if (ticks > static_cast<uint64_t>(MaxFileTime))
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidParameter);
        return false;
    }
    const auto from = static_cast<int64_t>(ticks);
    int32_t offset = 0;
    // The lookup takes milliseconds since 1970, so tick 0 is asked for as -11'644'473'600'000.
    if (!NmPlatform::GetZoneOffset(zone, from / TicksPerMillisecond - MillisecondsFrom1601To1970, fromLocal, offset))
        return false;
    int64_t to = 0;
    // The offset is in milliseconds and is widened before it is scaled: +2 hours is 7'200'000 ms
    // or 72'000'000'000 ticks, too many for 32 bits. Near the upper end an added offset can
    // overflow; near tick 0 a subtracted one can give a negative time.
    if (__builtin_add_overflow(from, (fromLocal ? -int64_t{offset} : int64_t{offset}) * TicksPerMillisecond, &to) ||
        to < 0 || to / TicksPerMillisecond > MaxFileTime / TicksPerMillisecond)
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidParameter);
        return false;
    }
    converted = static_cast<uint64_t>(to);
    return true;
}
} // namespace

bool UtcToLocalFileTime(uint64_t utcTicks, uint64_t& localTicks, const NmPlatform::SmTimeZoneInformation* rules)
{
    if (rules == nullptr)
        return ConvertInZone(utcTicks, localTicks, nullptr, false);
    // The broken-down times carry whole milliseconds; the rest passes by them.
    const uint64_t rest = utcTicks % TicksPerMillisecond;
    NmPlatform::SmSystemTime utc;
    NmPlatform::SmSystemTime local;
    uint64_t result = 0;
    if (!NmPlatform::FileTimeToSystemTime(utcTicks, utc) ||
        !NmPlatform::SystemTimeToTzSpecificLocalTime(rules, utc, local) ||
        !NmPlatform::SystemTimeToFileTime(local, result))
        return false;
    localTicks = result + rest;
    return true;
}

bool UtcToZoneLocalFileTime(uint64_t utcTicks, uint64_t& localTicks,
                            const NmPlatform::SmDynamicTimeZoneInformation* zone)
{
    return ConvertInZone(utcTicks, localTicks, zone, false);
}

bool LocalToUtcFileTime(uint64_t localTicks, uint64_t& utcTicks)
{
    return ConvertInZone(localTicks, utcTicks, nullptr, true);
}
} // namespace NmCommon
