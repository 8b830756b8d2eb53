#pragma once

#include "Database/Tasks/Schedule.h"
#include "Database/Records/ConfigurationChange.h"
#include "Database/Records/ConfigurationInput.h"

#include <map>
#include <string>
#include <vector>

namespace NmDatabase
{
class ImOfflineConfigurationHelper;

// Turns the configurations clients give into the change records the bank manager and the master
// table manager apply. Failures are NmError::CmError.
class DatabaseHelper
{
public:
    // "Schedule frequency not correct" for an unknown type, "RelativeDay is not correct" for a
    // relative day above 9.
    static NmSchedule::SmScheduleFrequency ConvertScheduleFrequency(const SmScheduleSettings& settings);
    // "Subday frequency not correct" for an unknown type.
    static NmSchedule::SmScheduleSubDay ConvertScheduleSubday(const SmScheduleSettings& settings);
    // "You did not specify the path of the bank to apply the configuration to!" for an empty id.
    static SmBankConfigurationChange ConvertStorageConfiguration(const SmStorageConfiguration& configuration);
    // In order; the first failure ends the conversion.
    static std::vector<SmBankConfigurationChange> ConvertStorageConfigurations(
        const std::vector<SmStorageConfiguration>& configurations);
    // Starts from what the helper keeps for the table, then sets what the configuration gives.
    static SmTableConfigurationChange ConvertTableConfiguration(const SmTableConfiguration& configuration,
                                                                ImOfflineConfigurationHelper& offline);

    // The value under `key`, or the empty text.
    static std::string GetValueOrEmpty(const std::map<std::string, std::string>& values, const std::string& key);
    // Orders two items with a time slice by their begin, the earlier first.
    template <class Item> static bool BeginsEarlier(const Item& a, const Item& b)
    {
        return a.GetBegin() < b.GetBegin();
    }

private:
    static uint32_t ConvertRelativeDay(uint32_t value);
};
} // namespace NmDatabase
