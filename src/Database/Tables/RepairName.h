#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <string>

// The names of table directories moved aside for repair: the directory's name, "_REPAIR_" and
// the time of the repair, so that a table repaired again keeps one marker with the newest time.
namespace NmDatabase
{
// "2024-03-05_07-08-09": 19 characters, each field after the year with two digits.
std::string MakeTimeStampText(const NmPlatform::SmSystemTime& time);
// The stamp after the last "_REPAIR_" (in any letter case) is replaced when there is one;
// otherwise the marker and the stamp are appended.
std::string MakeRepairName(const std::string& name, const NmPlatform::SmSystemTime& time);
// A directory beside the given one, named by MakeRepairName and followed by "_1", "_2" and so on
// until the name neither exists nor is the given directory (ignoring case).
std::string MakeRepairDirectory(const std::string& directory, const NmPlatform::SmSystemTime& time);
} // namespace NmDatabase
