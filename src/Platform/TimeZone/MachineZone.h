#pragma once

#include "Platform/TimeZone/ZoneFile.h"

#include <unicode/basictz.h>

#include <memory>
#include <string>

namespace NmPlatform
{
// An ICU zone that follows a compiled zone file of the machine: the file's transitions, then its
// footer's rule for every instant after the last one. Offsets and wall times are the ones every
// program of the machine reads from the same file. Null when the footer is no rule.
std::unique_ptr<icu::BasicTimeZone> CreateMachineZone(const std::u16string& id, const SmZoneFile& file);
} // namespace NmPlatform
