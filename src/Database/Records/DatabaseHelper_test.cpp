#include "Database/Records/DatabaseHelper.h"

#include "Primitives/TimeStamp/TimeSlice.h"

#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NmDatabase;

namespace
{
SmScheduleSettings Schedule(int32_t type, uint32_t value, int32_t relativeWeek = 0)
{
    SmScheduleSettings settings;
    settings.m_enabled = true;
    settings.m_frequencyType = type;
    settings.m_frequencyValue = value;
    settings.m_relativeWeek = relativeWeek;
    settings.m_recurrence = 2;
    settings.m_subDayType = 1;
    settings.m_windowStart = NmTimeStamp::CmTimeSpan(0, 3, 0, 0);
    return settings;
}

// The record's bytes in hex, its padding zeroed: the scheduler's records travel as they lie.
template <class Record> std::string HexOf(const Record& record, std::initializer_list<size_t> padding)
{
    unsigned char bytes[sizeof(Record)];
    std::memcpy(bytes, &record, sizeof bytes);
    for (const size_t offset : padding)
        bytes[offset] = 0;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes)
        hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

// What python's struct packs from `arguments` in `format`, in hex.
std::string Packed(const std::string& format, const std::string& arguments)
{
    int status = -1;
    std::string hex =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " -c 'import struct; print(struct.pack(\"" +
                                         format + "\", " + arguments + ").hex())'",
                                     &status);
    EXPECT_EQ(0, status) << arguments;
    while (!hex.empty() && hex.back() == '\n')
        hex.pop_back();
    return hex;
}
} // namespace

// Frequency: type, daily, weekly interval, seven week days, monthly interval, monthly type, day
// of the month, relative week, relative day. Sub-day: type, time of day, interval, window start
// and end in ticks; unset spans are minus one day.
TEST(DatabaseHelper, ScheduleRecordsLieAsPythonPacksThem)
{
    const struct
    {
        SmScheduleSettings settings;
        const char* frequency;
    } frequencies[] = {
        {Schedule(1, 3), "1, 3, -1, *[0] * 7, -1, 0, -1, 0, 0"},
        {Schedule(2, 0x41), "2, -1, 2, 1, 0, 0, 0, 0, 0, 1, -1, 0, -1, 0, 0"},
        {Schedule(3, 15), "3, -1, -1, *[0] * 7, 2, 1, 15, 0, 0"},
        {Schedule(4, 9, 7), "3, -1, -1, *[0] * 7, 2, 2, -1, 0, 10"},
    };
    static_assert(sizeof(NmSchedule::SmScheduleFrequency) == 40);
    for (const auto& c : frequencies)
        EXPECT_EQ(Packed("<Iii7?xiIiII", c.frequency),
                  HexOf(DatabaseHelper::ConvertScheduleFrequency(c.settings), {19}))
            << c.frequency;

    SmScheduleSettings every = Schedule(1, 1);
    every.m_subDayType = 2;
    every.m_subDayInterval = 4;
    every.m_windowEnd = NmTimeStamp::CmTimeSpan(0, 20, 0, 0);
    const struct
    {
        SmScheduleSettings settings;
        const char* subDay;
    } subDays[] = {
        {Schedule(1, 1), "1, 108000000000, -864000000000, -864000000000, -864000000000"},
        {every, "2, -864000000000, 144000000000, 108000000000, 720000000000"},
    };
    static_assert(sizeof(NmSchedule::SmScheduleSubDay) == 40);
    for (const auto& c : subDays)
        EXPECT_EQ(Packed("<I4xqqqq", c.subDay), HexOf(DatabaseHelper::ConvertScheduleSubday(c.settings), {4, 5, 6, 7}))
            << c.subDay;
}

TEST(DatabaseHelper, SchedulesBecomeTheSchedulersRecords)
{
    const auto daily = DatabaseHelper::ConvertScheduleFrequency(Schedule(1, 3));
    EXPECT_EQ(1u, daily.m_frequencyType);
    EXPECT_EQ(3, daily.m_dailyInterval);
    EXPECT_EQ(-1, daily.m_weeklyInterval);
    EXPECT_EQ(-1, daily.m_dayOfMonth);

    const auto weekly = DatabaseHelper::ConvertScheduleFrequency(Schedule(2, 0x41));
    const std::array<bool, 7> firstAndSeventh{true, false, false, false, false, false, true};
    EXPECT_EQ(firstAndSeventh, weekly.m_weekDays);
    EXPECT_EQ(2, weekly.m_weeklyInterval);
    EXPECT_EQ(-1, weekly.m_dailyInterval);

    const auto monthly = DatabaseHelper::ConvertScheduleFrequency(Schedule(3, 15));
    EXPECT_EQ(1u, monthly.m_monthlyType);
    EXPECT_EQ(15, monthly.m_dayOfMonth);

    const struct
    {
        uint32_t day;
        int32_t week;
        uint32_t relativeDay;
        uint32_t relativeWeek;
    } relative[] = {{9, 7, 10, 0}, {0, 1, 1, 1}, {4, 5, 5, 5}};
    for (const auto& c : relative)
    {
        const auto frequency = DatabaseHelper::ConvertScheduleFrequency(Schedule(4, c.day, c.week));
        EXPECT_EQ(3u, frequency.m_frequencyType) << c.day;
        EXPECT_EQ(2u, frequency.m_monthlyType) << c.day;
        EXPECT_EQ(-1, frequency.m_dayOfMonth) << c.day;
        EXPECT_EQ(c.relativeDay, frequency.m_relativeDay) << c.day;
        EXPECT_EQ(c.relativeWeek, frequency.m_relativeInterval) << c.day;
    }
    const std::pair<SmScheduleSettings, const char*> refused[] = {{Schedule(4, 10), "RelativeDay is not correct"},
                                                                  {Schedule(5, 1), "Schedule frequency not correct"}};
    for (const auto& [settings, message] : refused)
    {
        try
        {
            DatabaseHelper::ConvertScheduleFrequency(settings);
            ADD_FAILURE() << message;
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_STREQ(message, error.what());
        }
    }

    SmScheduleSettings hourly = Schedule(1, 1);
    hourly.m_subDayType = 2;
    hourly.m_subDayInterval = 4;
    hourly.m_windowEnd = NmTimeStamp::CmTimeSpan(0, 20, 0, 0);
    const auto every = DatabaseHelper::ConvertScheduleSubday(hourly);
    EXPECT_EQ(4, every.m_interval.GetHours());
    EXPECT_EQ(NmSchedule::SmScheduleSubDay::Unset, every.m_timeOfDay);
    EXPECT_EQ(20, every.m_endTimeOfDay.GetHours());
    const auto once = DatabaseHelper::ConvertScheduleSubday(Schedule(1, 1));
    EXPECT_EQ(3, once.m_timeOfDay.GetHours());
    EXPECT_EQ(NmSchedule::SmScheduleSubDay::Unset, once.m_startTimeOfDay);
    hourly.m_subDayType = 3;
    EXPECT_THROW(DatabaseHelper::ConvertScheduleSubday(hourly), NmError::CmError);
}

TEST(DatabaseHelper, StorageConfigurationsBecomeBankChanges)
{
    SmStorageConfiguration configuration;
    configuration.m_bankId = "/banks/one";
    configuration.m_maximumSizeMegabytes = 3;
    configuration.m_maximumAgeMinutes = 90;
    configuration.m_archivingEnabled = true;
    configuration.m_archiveIntervalMinutes = 15;
    configuration.m_firstArchiveDirectory = "/archive/a";
    configuration.m_archiveDelayMilliseconds = 2500;
    const SmBankConfigurationChange change = DatabaseHelper::ConvertStorageConfiguration(configuration);
    EXPECT_EQ(3145728u, change.m_maximumSize.value());
    EXPECT_EQ(90, change.m_maximumAge.value().GetMinutes());
    EXPECT_FALSE(change.m_schedule.value().IsEnabled());
    EXPECT_EQ(15, change.m_archiveInterval.value().GetMinutes());
    EXPECT_EQ("/archive/a", change.m_archiveSettings.value().m_firstDirectory.GetPath());
    EXPECT_EQ(2500, change.m_archiveSettings.value().m_archiveDelay.GetMilliseconds());

    configuration.m_archivingEnabled = false;
    configuration.m_schedule = Schedule(1, 1);
    const SmBankConfigurationChange quiet = DatabaseHelper::ConvertStorageConfiguration(configuration);
    EXPECT_TRUE(quiet.m_archiveInterval.value().IsZero());
    EXPECT_TRUE(quiet.m_archiveSettings.value().m_firstDirectory.GetPath().empty());
    EXPECT_TRUE(quiet.m_schedule.value().IsEnabled());

    SmStorageConfiguration unnamed;
    try
    {
        DatabaseHelper::ConvertStorageConfigurations({configuration, unnamed, configuration});
        ADD_FAILURE();
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("You did not specify the path of the bank to apply the configuration to!", error.what());
    }
    EXPECT_EQ(2u, DatabaseHelper::ConvertStorageConfigurations({configuration, configuration}).size());
}

TEST(DatabaseHelper, SmallHelpers)
{
    const std::map<std::string, std::string> values{{"key", "value"}};
    EXPECT_EQ("value", DatabaseHelper::GetValueOrEmpty(values, "key"));
    EXPECT_EQ("", DatabaseHelper::GetValueOrEmpty(values, "Key"));
    const NmTimeStamp::CmTimeSlice early(NmTimeStamp::CmTimeStamp::FromTicks(1),
                                         NmTimeStamp::CmTimeStamp::FromTicks(9));
    const NmTimeStamp::CmTimeSlice late(NmTimeStamp::CmTimeStamp::FromTicks(2), NmTimeStamp::CmTimeStamp::FromTicks(3));
    EXPECT_TRUE(DatabaseHelper::BeginsEarlier(early, late));
    EXPECT_FALSE(DatabaseHelper::BeginsEarlier(late, early));
    EXPECT_FALSE(DatabaseHelper::BeginsEarlier(early, early));
}
