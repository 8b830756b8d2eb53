#pragma once

#include <string>

// The "_TEMP" folder through which a live table's folder and its new local archive change
// places; a crash in between leaves a table of that name for recovery to settle. The new local
// archive is named after the live table too.
namespace NmDatabase
{
// The name ends with "_TEMP" in any letter case.
bool HasTempSuffix(const std::string& name);
// The name without its last five characters; a shorter name stays whole.
std::string StripTempSuffix(const std::string& name);
// The table a split's local archive of that name was made of: the part before "_LOCAL_" and
// a local time "2024-03-05_07-08-09", with or without a counter "_1", "_2"...; empty for
// any other name.
std::string LocalArchiveSourceOf(const std::string& name);
} // namespace NmDatabase
