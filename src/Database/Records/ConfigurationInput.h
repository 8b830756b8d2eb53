#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
// A bank's archive schedule as a client gives it. Frequency: 1 daily (every value days), 2
// weekly (value: day mask, bit i the i-th week day), 3 monthly on the value's day, 4 monthly on
// relative day value (0 to 9) of relative week 1 to 5. Sub-day: 1 once at the window start, 2
// every interval hours in the window.
struct SmScheduleSettings
{
    bool m_enabled = false;
    NmTimeStamp::CmTimeStamp m_start;
    int32_t m_frequencyType = 0;
    uint32_t m_frequencyValue = 0;
    int32_t m_relativeWeek = 0;
    uint32_t m_recurrence = 0;
    int32_t m_subDayType = 0;
    uint32_t m_subDayInterval = 0;
    NmTimeStamp::CmTimeSpan m_windowStart;
    NmTimeStamp::CmTimeSpan m_windowEnd;
};

// One bank's configuration as a client gives it; the bank id is the bank's path.
struct SmStorageConfiguration
{
    std::string m_bankId;
    std::string m_description;
    uint64_t m_maximumSizeMegabytes = 0;
    uint32_t m_maximumAgeMinutes = 0;
    SmScheduleSettings m_schedule;
    bool m_archivingEnabled = false;
    uint32_t m_archiveIntervalMinutes = 0;
    std::string m_firstArchiveDirectory;
    std::string m_secondArchiveDirectory;
    bool m_archiveFlag = false;
    int32_t m_archiveDelayMilliseconds = 0;
};

// One table's configuration as a client gives it; the two flags pass through unchanged.
struct SmTableConfiguration
{
    std::string m_tableName;
    std::string m_description;
    bool m_preBufferSettingsGiven = false;
    uint32_t m_preBufferMode = 0;
    int64_t m_bufferedMillisecondsToKeep = 0;
    bool m_firstFlag = false;
    bool m_secondFlag = false;
};
} // namespace NmDatabase
