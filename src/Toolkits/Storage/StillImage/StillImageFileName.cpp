/*
 * Builds the name from two readings of one instant, its calendar fields in the zone and that
 * zone's offset, so the two agree on either side of a summer-time change.
 */
#include "Toolkits/Storage/StillImage/StillImageFileName.h"

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdio>
#include <cstdlib>

namespace NmToolkit
{
std::string MakeStillImageFileName(int64_t beginMilliseconds, const std::string& zone, const std::string& extension)
{
    const NmTimeStamp::CmTimeStamp time(beginMilliseconds);
    const NmPlatform::SmSystemTime fields = time.GetSystemTimeForTimeZone(zone);
    char text[64];
    std::snprintf(text, sizeof text, "%u%02u%02u%02u%02u%02u%03u_UTC", unsigned{fields.wYear}, unsigned{fields.wMonth},
                  unsigned{fields.wDay}, unsigned{fields.wHour}, unsigned{fields.wMinute}, unsigned{fields.wSecond},
                  unsigned{fields.wMilliseconds});
    std::string name = text;
    // Signed whole minutes, truncated towards zero: an offset of -12,600,000 ms gives -210.
    const int64_t minutes = time.GetOffset(zone) / 60'000;
    if (minutes == 0)
        name += "+00";
    else
    {
        // The sign is written apart, so hours and minutes come from the magnitude: 210 gives 3 and
        // 30, hence "-0330".
        const int64_t absolute = std::llabs(minutes);
        std::snprintf(text, sizeof text, "%c%02lld", minutes < 0 ? '-' : '+', static_cast<long long>(absolute / 60));
        name += text;
        if (absolute % 60 != 0)
        {
            std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(absolute % 60));
            name += text;
        }
    }
    return name + extension;
}
} // namespace NmToolkit
