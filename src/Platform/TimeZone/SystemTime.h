#pragma once

#include <cstdint>

// The broken-down time and the zone rules as the system exchanges them: the shapes of the
// Windows SYSTEMTIME, TIME_ZONE_INFORMATION and DYNAMIC_TIME_ZONE_INFORMATION, field for field.
namespace NmPlatform
{
struct SmSystemTime
{
    uint16_t wYear = 0;
    uint16_t wMonth = 0;     // 1-12
    uint16_t wDayOfWeek = 0; // 0 = Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// UTC = local time + Bias + StandardBias or DaylightBias (minutes). A transition date with year
// 0 is a yearly rule: wDay 1-5 is the n-th wDayOfWeek of wMonth (5 = the last), at wHour:wMinute
// of the local time in force before it. wMonth 0 in DaylightDate means no daylight time.
struct SmTimeZoneInformation
{
    int32_t Bias = 0;
    char16_t StandardName[32] = {};
    SmSystemTime StandardDate;
    int32_t StandardBias = 0;
    char16_t DaylightName[32] = {};
    SmSystemTime DaylightDate;
    int32_t DaylightBias = 0;
};

struct SmDynamicTimeZoneInformation
{
    SmTimeZoneInformation Information;
    char16_t TimeZoneKeyName[128] = {};
    bool DynamicDaylightTimeDisabled = false;
};

// Results of GetTimeZoneInformation.
enum TimeZoneId : uint32_t
{
    TimeZoneIdUnknown = 0,
    TimeZoneIdStandard = 1,
    TimeZoneIdDaylight = 2,
    TimeZoneIdInvalid = 0xFFFFFFFF,
};
} // namespace NmPlatform
