#include "Database/Records/DatabaseHelper.h"

#include "Database/Records/OfflineConfigurationHelper.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
constexpr uint64_t BytesPerMegabyte = uint64_t{1} << 20;
constexpr uint32_t LastRelativeDay = 9;

NmTimeStamp::CmTimeSpan Minutes(uint64_t minutes)
{
    return NmTimeStamp::CmTimeSpan::FromTicks(static_cast<int64_t>(minutes) * NmTimeStamp::CmTimeSpan::TicksPerMinute);
}

NmTimeStamp::CmTimeSpan Milliseconds(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeSpan::FromTicks(milliseconds * NmTimeStamp::CmTimeSpan::TicksPerMillisecond);
}
} // namespace

NmSchedule::SmScheduleFrequency DatabaseHelper::ConvertScheduleFrequency(const SmScheduleSettings& settings)
{
    NmSchedule::SmScheduleFrequency frequency;
    switch (settings.m_frequencyType)
    {
    case 1:
        frequency.m_frequencyType = 1;
        frequency.m_dailyInterval = static_cast<int32_t>(settings.m_frequencyValue);
        break;
    case 2:
        frequency.m_frequencyType = 2;
        frequency.m_weeklyInterval = static_cast<int32_t>(settings.m_recurrence);
        for (size_t day = 0; day < frequency.m_weekDays.size(); ++day)
            frequency.m_weekDays[day] = ((settings.m_frequencyValue >> day) & 1) != 0;
        break;
    case 3:
        frequency.m_frequencyType = 3;
        frequency.m_monthlyInterval = static_cast<int32_t>(settings.m_recurrence);
        frequency.m_monthlyType = 1;
        frequency.m_dayOfMonth = static_cast<int32_t>(settings.m_frequencyValue);
        break;
    case 4:
        frequency.m_frequencyType = 3;
        frequency.m_monthlyInterval = static_cast<int32_t>(settings.m_recurrence);
        frequency.m_monthlyType = 2;
        frequency.m_relativeInterval = settings.m_relativeWeek >= 1 && settings.m_relativeWeek <= 5
                                           ? static_cast<uint32_t>(settings.m_relativeWeek)
                                           : 0;
        frequency.m_relativeDay = ConvertRelativeDay(settings.m_frequencyValue);
        break;
    default: throw NmError::CmError(QM_LOCATION, "Schedule frequency not correct");
    }
    return frequency;
}

uint32_t DatabaseHelper::ConvertRelativeDay(uint32_t value)
{
    if (value > LastRelativeDay)
        throw NmError::CmError(QM_LOCATION, "RelativeDay is not correct");
    return value + 1;
}

NmSchedule::SmScheduleSubDay DatabaseHelper::ConvertScheduleSubday(const SmScheduleSettings& settings)
{
    NmSchedule::SmScheduleSubDay subDay;
    switch (settings.m_subDayType)
    {
    case 1:
        subDay.m_type = 1;
        subDay.m_timeOfDay = settings.m_windowStart;
        break;
    case 2:
        subDay.m_type = 2;
        subDay.m_interval = NmTimeStamp::CmTimeSpan::FromTicks(static_cast<int64_t>(settings.m_subDayInterval) *
                                                               NmTimeStamp::CmTimeSpan::TicksPerHour);
        subDay.m_startTimeOfDay = settings.m_windowStart;
        subDay.m_endTimeOfDay = settings.m_windowEnd;
        break;
    default: throw NmError::CmError(QM_LOCATION, "Subday frequency not correct");
    }
    return subDay;
}

SmBankConfigurationChange DatabaseHelper::ConvertStorageConfiguration(const SmStorageConfiguration& configuration)
{
    if (configuration.m_bankId.empty())
        throw NmError::CmError(QM_LOCATION, "You did not specify the path of the bank to apply the configuration to!");
    SmBankConfigurationChange change;
    change.m_bankId = configuration.m_bankId;
    change.m_description.set(configuration.m_description);
    change.m_maximumSize.set(configuration.m_maximumSizeMegabytes * BytesPerMegabyte);
    change.m_maximumAge.set(Minutes(configuration.m_maximumAgeMinutes));
    const SmScheduleSettings& schedule = configuration.m_schedule;
    change.m_schedule.set(schedule.m_enabled
                              ? NmSchedule::CmSchedule(schedule.m_start, ConvertScheduleFrequency(schedule),
                                                       ConvertScheduleSubday(schedule))
                              : NmSchedule::CmSchedule());
    change.m_archiveInterval.set(configuration.m_archivingEnabled ? Minutes(configuration.m_archiveIntervalMinutes)
                                                                  : NmTimeStamp::CmTimeSpan());
    SmArchiveSettings archive;
    if (configuration.m_archivingEnabled)
    {
        archive.m_firstDirectory = NmFile::CmDirectory(configuration.m_firstArchiveDirectory);
        archive.m_secondDirectory = NmFile::CmDirectory(configuration.m_secondArchiveDirectory);
        archive.m_archiveFlag = configuration.m_archiveFlag;
        archive.m_archiveDelay = Milliseconds(configuration.m_archiveDelayMilliseconds);
    }
    change.m_archiveSettings.set(archive);
    return change;
}

std::vector<SmBankConfigurationChange> DatabaseHelper::ConvertStorageConfigurations(
    const std::vector<SmStorageConfiguration>& configurations)
{
    std::vector<SmBankConfigurationChange> changes;
    changes.reserve(configurations.size());
    for (const SmStorageConfiguration& configuration : configurations)
        changes.push_back(ConvertStorageConfiguration(configuration));
    return changes;
}

SmTableConfigurationChange DatabaseHelper::ConvertTableConfiguration(const SmTableConfiguration& configuration,
                                                                     ImOfflineConfigurationHelper& offline)
{
    SmTableConfigurationChange change;
    offline.GetOfflineConfiguration(configuration.m_tableName, change);
    change.m_tableName = configuration.m_tableName;
    change.m_description.set(configuration.m_description);
    change.m_firstFlag.set(configuration.m_secondFlag);
    if (configuration.m_preBufferSettingsGiven)
    {
        change.m_preBufferMode.set(static_cast<NmInterface::pre_buffer_mode_t>(configuration.m_preBufferMode));
        change.m_bufferedSpan.set(Milliseconds(configuration.m_bufferedMillisecondsToKeep));
        change.m_secondFlag.set(configuration.m_firstFlag);
    }
    return change;
}

std::string DatabaseHelper::GetValueOrEmpty(const std::map<std::string, std::string>& values, const std::string& key)
{
    const auto found = values.find(key);
    return found != values.end() ? found->second : std::string();
}
} // namespace NmDatabase
