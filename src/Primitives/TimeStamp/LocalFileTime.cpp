#include "Primitives/TimeStamp/LocalFileTime.h"

#include "Platform/LastError/LastError.h"
#include "Platform/TimeZone/FileTime.h"
#include "Platform/TimeZone/TimeZone.h"

namespace NmCommon
{
namespace
{
constexpr uint64_t TicksPerMillisecond = 10'000;
constexpr int64_t TicksPerMinute = 600'000'000;

// -1, 0 or 1: the local time before, at or after the transition of its own year, compared by
// day, hour and minute (the transition at second 0).
int CompareWithTransition(const NmPlatform::SmSystemTime& local, const NmPlatform::SmSystemTime& transition)
{
    if (local.wMonth != transition.wMonth)
        return local.wMonth < transition.wMonth ? -1 : 1;
    const uint16_t day = NmPlatform::TransitionDayOfMonth(local.wYear, transition);
    const auto key = [](uint32_t d, uint32_t h, uint32_t m, uint32_t s) { return ((d * 24 + h) * 60 + m) * 60 + s; };
    const uint32_t localKey = key(local.wDay, local.wHour, local.wMinute, local.wSecond);
    const uint32_t transitionKey = key(day, transition.wHour, transition.wMinute, 0);
    return localKey < transitionKey ? -1 : localKey == transitionKey ? 0 : 1;
}
} // namespace

bool UtcToLocalFileTime(uint64_t utcTicks, uint64_t& localTicks, const NmPlatform::SmTimeZoneInformation* rules)
{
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

bool LocalToUtcFileTime(uint64_t localTicks, uint64_t& utcTicks)
{
    const uint64_t rest = localTicks % TicksPerMillisecond;
    NmPlatform::SmSystemTime local;
    uint64_t whole = 0;
    if (!NmPlatform::FileTimeToSystemTime(localTicks, local) || !NmPlatform::SystemTimeToFileTime(local, whole))
        return false;
    // The rules of the local time's own year: the current year's rules would misplace the
    // transitions of years whose rules differ.
    NmPlatform::SmTimeZoneInformation rules;
    if (!NmPlatform::GetTimeZoneInformationForYear(local.wYear, nullptr, rules))
        return false;

    int64_t bias = rules.Bias;
    if (rules.DaylightDate.wMonth != 0)
    {
        if (rules.StandardDate.wMonth == 0 || rules.StandardDate.wDay == 0 || rules.StandardDate.wDay > 5 ||
            rules.DaylightDate.wDay == 0 || rules.DaylightDate.wDay > 5)
        {
            NmPlatform::SetLastError(NmPlatform::ErrorInvalidData);
            return false;
        }
        const int standard = CompareWithTransition(local, rules.StandardDate);
        const int daylight = CompareWithTransition(local, rules.DaylightDate);
        const bool inDaylight = rules.DaylightDate.wMonth < rules.StandardDate.wMonth ? daylight >= 0 && standard < 0
                                                                                      : standard < 0 || daylight >= 0;
        bias += inDaylight ? rules.DaylightBias : rules.StandardBias;
    }

    int64_t utc = 0;
    NmPlatform::SmSystemTime check;
    uint64_t result = 0;
    if (__builtin_add_overflow(static_cast<int64_t>(whole), bias * TicksPerMinute, &utc) || utc < 0 ||
        !NmPlatform::FileTimeToSystemTime(static_cast<uint64_t>(utc), check) ||
        !NmPlatform::SystemTimeToFileTime(check, result))
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidParameter);
        return false;
    }
    utcTicks = result + rest;
    return true;
}
} // namespace NmCommon
