#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace NmTimeStampTest
{
// Calendar fields of milliseconds since 1970, read as UTC.
inline tm FieldsOf(int64_t milliseconds, int32_t& millisecond)
{
    const int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : -((999 - milliseconds) / 1000);
    millisecond = static_cast<int32_t>(milliseconds - seconds * 1000);
    const time_t t = seconds;
    tm fields{};
    gmtime_r(&t, &fields);
    return fields;
}

inline std::string UtcText(int64_t milliseconds)
{
    int32_t millisecond = 0;
    const tm fields = FieldsOf(milliseconds, millisecond);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields);
    return text;
}

// The RFC 3339 text this system writes for an instant with an offset in seconds: whole minutes
// of the offset, truncated, and Z for none.
inline std::string Rfc3339Text(int64_t milliseconds, int64_t offset)
{
    int32_t millisecond = 0;
    const tm local = FieldsOf(milliseconds + offset * 1000, millisecond);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    if (minutes == 0)
        return std::string(text) + "Z";
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', static_cast<int>(minutes / 60),
                  static_cast<int>(minutes % 60));
    return text + std::string(zone);
}
} // namespace NmTimeStampTest
