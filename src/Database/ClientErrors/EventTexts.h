#pragma once

#include <cstdint>
#include <string>

// The fixed texts of the server client's failure events. The failure's description follows the
// text directly, which is why all but one end in an empty line. Ids without a text give "".
namespace NmDatabase
{
std::string GetEventText(uint32_t eventId);
// An empty name gives the form without a name.
std::string GetTableEventText(uint32_t eventId, const std::string& tableName);
// For failures at a time: `origin` is that time as text.
std::string GetTableEventText(uint32_t eventId, const std::string& tableName, const std::string& origin);
} // namespace NmDatabase
