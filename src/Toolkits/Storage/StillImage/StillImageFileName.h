#pragma once

#include <cstdint>
#include <string>

namespace NmToolkit
{
// The name of a still-image file: the frame's begin time as calendar digits in the zone
// (year, then month, day, hour, minute, second as two digits each and the millisecond as three),
// "_UTC", the zone's offset at that instant as a sign and two hour digits (minutes only when there
// are any; "+00" for none), then the extension. `zone` is "local" or a zone name of the system.
std::string MakeStillImageFileName(int64_t beginMilliseconds, const std::string& zone, const std::string& extension);
} // namespace NmToolkit
