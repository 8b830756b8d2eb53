#pragma once

#include "Platform/TimeZone/ZoneFile.h"

#include <string>
#include <string_view>

// Where the machine keeps its zone files, as every program of the machine finds them.
namespace NmPlatform
{
// The folder of the zone files: TZDIR when it is set and not empty, else /usr/share/zoneinfo.
std::string ZoneDirectory();

// Whether a zone name ("Europe/Berlin") may be looked up as a file of the zone folder: letters,
// digits and "_+-." in parts between single "/", none of them "." or "..", so that no name,
// whoever gives it, reaches a file outside the folder.
bool IsZoneFileName(std::string_view name);

// The zone file at `path`, read and checked; false when it is missing, larger than
// MaxZoneFileSize, no zone file or damaged.
bool ReadZoneFile(const std::string& path, SmZoneFile& zone);
} // namespace NmPlatform
