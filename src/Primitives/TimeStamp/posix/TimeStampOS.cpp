#include "Primitives/TimeStamp/posix/TimeStampOS.h"

#include "Platform/LastError/LastError.h"
#include "Platform/TimeZone/FileTime.h"
#include "Platform/TimeZone/TimeZone.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/TimeStamp/LocalFileTime.h"
#include "Primitives/TimeStamp/TimeError.h"

#include <algorithm>

namespace NmTimeStamp
{
NmPlatform::SmTimeZoneInformation CmTimeStampOS::GetTimeZoneInfo(const std::string& zoneName) const
{
    uint64_t localTicks = 0;
    NmPlatform::SmSystemTime local;
    if (!NmCommon::UtcToLocalFileTime(m_ticks, localTicks) || !NmPlatform::FileTimeToSystemTime(localTicks, local))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error getting local time of time stamp!");
        throw CmTimeError(QM_LOCATION, "Error converting time stamp!", 1, inner);
    }

    NmPlatform::SmDynamicTimeZoneInformation zone;
    const std::u16string key = NmCommon::ToUtf16(zoneName);
    std::copy_n(key.begin(), std::min<size_t>(key.size(), 127), zone.TimeZoneKeyName);

    NmPlatform::SmTimeZoneInformation rules;
    const bool machine = zoneName == "local";
    if (NmPlatform::GetTimeZoneInformationForYear(local.wYear, machine ? nullptr : &zone, rules))
        return rules;
    // An unknown name means the machine's zone; any other failure is reported.
    const bool unknownName = !machine && NmPlatform::GetLastError() == NmPlatform::ErrorFileNotFound;
    if (!unknownName || (!ReadRegistryRules(zoneName, rules) &&
                         !NmPlatform::GetTimeZoneInformationForYear(local.wYear, nullptr, rules)))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error getting time zone information!");
        throw CmTimeError(QM_LOCATION, "Error converting time stamp!", 9, inner);
    }
    return rules;
}

// Windows keeps the fixed rules of its zones in the registry as a second source. This machine has
// no such registry: every zone the IANA database knows was found by name already, so there is
// nothing to read here.
bool CmTimeStampOS::ReadRegistryRules(const std::string&, NmPlatform::SmTimeZoneInformation&)
{
    return false;
}

bool CmTimeStampOS::TryLocalTicksInZone(const std::string& zoneName, uint64_t& localTicks) const
{
    bool converted = false;
    if (zoneName == "local")
        converted = NmCommon::UtcToLocalFileTime(m_ticks, localTicks);
    else
    {
        NmPlatform::SmDynamicTimeZoneInformation zone;
        const std::u16string key = NmCommon::ToUtf16(zoneName);
        std::copy_n(key.begin(), std::min<size_t>(key.size(), 127), zone.TimeZoneKeyName);
        converted = NmCommon::UtcToZoneLocalFileTime(m_ticks, localTicks, &zone);
        // An unknown name means the zone the registry knows by it, else the machine's zone.
        NmPlatform::SmTimeZoneInformation rules;
        if (!converted && NmPlatform::GetLastError() == NmPlatform::ErrorFileNotFound)
            converted = ReadRegistryRules(zoneName, rules) ? NmCommon::UtcToLocalFileTime(m_ticks, localTicks, &rules)
                                                           : NmCommon::UtcToLocalFileTime(m_ticks, localTicks);
    }
    // Where the conversion fails, the lookup of the zone's rules reports first what it finds
    // wrong (a stamp without a local time in the machine's zone).
    if (!converted)
        GetTimeZoneInfo(zoneName);
    return converted;
}

uint64_t CmTimeStampOS::LocalTicksInZone(const std::string& zoneName) const
{
    uint64_t localTicks = 0;
    if (!TryLocalTicksInZone(zoneName, localTicks))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error getting time zone specfic time of time stamp!");
        throw CmTimeError(QM_LOCATION, "Error getting time zone specific system time!", 1, inner);
    }
    return localTicks;
}

NmPlatform::SmSystemTime CmTimeStampOS::GetSystemTimeForTimeZone(const std::string& zoneName) const
{
    const uint64_t localTicks = LocalTicksInZone(zoneName);
    NmPlatform::SmSystemTime local;
    if (!NmPlatform::FileTimeToSystemTime(localTicks, local))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error getting time zone specfic time of time stamp!");
        throw CmTimeError(QM_LOCATION, "Error getting time zone specific system time!", 1, inner);
    }
    return local;
}

int64_t CmTimeStampOS::GetOffset(const std::string& zoneName) const
{
    const uint64_t localTicks = LocalTicksInZone(zoneName);
    return static_cast<int64_t>(localTicks / 10'000) - static_cast<int64_t>(m_ticks / 10'000);
}
} // namespace NmTimeStamp
