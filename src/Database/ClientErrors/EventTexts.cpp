/*
 * Maps event ids to fixed failure texts. Each function knows its own ids and returns an empty
 * string for others, so 5001 has a text in GetEventText but none in the table functions.
 */
#include "Database/ClientErrors/EventTexts.h"

namespace NmDatabase
{
std::string GetEventText(uint32_t eventId)
{
    switch (eventId)
    {
    case 5001: return "Listing banks currently added to database failed!\n\n";
    case 5100: return "Checking whether bank has at least one table failed!\n\n";
    case 5116: return "Checking whether bank has data failed";
    default: return {};
    }
}

std::string GetTableEventText(uint32_t eventId, const std::string& tableName)
{
    // Null never reaches the concatenation: a known id sets the action and any other returns from
    // the switch.
    const char* action = nullptr;
    switch (eventId)
    {
    case 5014: action = "Getting disk usage of table"; break;
    case 5015: action = "Beginning buffering records of table"; break;
    case 5093: action = "Getting meta data of table"; break;
    case 5094: action = "Setting meta data of table"; break;
    case 5102: action = "Clearing buffer of table"; break;
    default: return {};
    }
    // The quotes go together with the name: 5014 without one gives "Getting disk usage of table
    // failed!".
    if (tableName.empty())
        return std::string(action) + " failed!\n\n";
    return std::string(action) + " '" + tableName + "' failed!\n\n";
}

std::string GetTableEventText(uint32_t eventId, const std::string& tableName, const std::string& origin)
{
    const char* action = nullptr;
    switch (eventId)
    {
    case 5016: action = "Committing records of table"; break;
    case 5118: action = "Breaking sequence of table"; break;
    default: return {};
    }
    // The one pair of quotes holds name and origin; without a name only the closing one is left.
    if (tableName.empty())
        return std::string(action) + " from " + origin + "' failed!\n\n";
    // Event 5016 for cam1 at 12:00 gives "Committing records of table 'cam1 from 12:00' failed!".
    return std::string(action) + " '" + tableName + " from " + origin + "' failed!\n\n";
}
} // namespace NmDatabase
