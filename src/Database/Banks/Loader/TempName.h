#pragma once

#include <string>

// The "_TEMP" folder through which a live table's folder and its new local archive change
// places; a crash in between leaves a table of that name for recovery to settle.
namespace NmDatabase
{
// The name ends with "_TEMP" in any letter case.
bool HasTempSuffix(const std::string& name);
// The name without its last five characters; a shorter name stays whole.
std::string StripTempSuffix(const std::string& name);
} // namespace NmDatabase
