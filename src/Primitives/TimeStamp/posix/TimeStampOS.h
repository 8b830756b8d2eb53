#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <cstdint>
#include <string>

namespace NmTimeStamp
{
// The platform half of a time stamp: its tick count, laid out as a file time (low 32 bits first)
// so the stamp can be handed to the file-time functions as it is, and the time-zone operations.
// A zone is named by its Windows key name or its IANA name, or "local" for the machine's zone;
// an unknown name means the machine's zone. Failures throw NmTimeStamp::CmTimeError.
class CmTimeStampOS
{
public:
    // The rules of the zone for the year of the stamp (in the machine's local time), as one
    // standard/daylight pair that describes that year where one pair can.
    NmPlatform::SmTimeZoneInformation GetTimeZoneInfo(const std::string& zoneName) const;
    // The stamp's calendar fields in the zone, with the offset the zone database gives for that
    // instant. Failure: code 1.
    NmPlatform::SmSystemTime GetSystemTimeForTimeZone(const std::string& zoneName) const;
    // The zone's local time minus UTC at the stamp, in milliseconds. Failure: code 1.
    int64_t GetOffset(const std::string& zoneName) const;

protected:
    constexpr explicit CmTimeStampOS(uint64_t ticks)
        : m_ticks(ticks)
    {
    }

    uint64_t m_ticks;

    // The stamp's local ticks in the zone; false when they cannot be computed. A failure the
    // zone's rules report (see GetTimeZoneInfo) is thrown as GetTimeZoneInfo throws it.
    bool TryLocalTicksInZone(const std::string& zoneName, uint64_t& localTicks) const;

private:
    uint64_t LocalTicksInZone(const std::string& zoneName) const;
    static bool ReadRegistryRules(const std::string& zoneName, NmPlatform::SmTimeZoneInformation& rules);
};
} // namespace NmTimeStamp
