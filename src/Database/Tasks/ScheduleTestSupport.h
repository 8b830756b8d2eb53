/*
 * Short builders for the schedule tests. Clock and Local make the times, Once and Window the
 * sub-day part, Daily, Weekly and the two monthly ones the frequency, and Next joins them in a
 * CmSchedule and returns its next run as text. Nothing is validated, so tests can also build
 * schedules that must be refused. The zone has to be in force before Local, LocalText or Next is
 * called.
 */
#pragma once

#include "Database/Tasks/Schedule.h"

#include <cstdio>
#include <string>

// Schedules of the tests, built from local wall-clock fields.
namespace NmScheduleTest
{
// Minutes may pass 59: Clock(0, 510) stands for 08:30. A negative value is passed on as it is.
inline NmTimeStamp::CmTimeSpan Clock(int32_t hours, int32_t minutes = 0)
{
    return NmTimeStamp::CmTimeSpan(0, hours, minutes, 0);
}

// The final false selects local time, as it does in LocalText, so a time reads back with the
// fields it was built from.
inline NmTimeStamp::CmTimeStamp Local(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
                                      int32_t second = 0)
{
    return NmTimeStamp::CmTimeStamp(year, month, day, hour, minute, second, 0, false);
}

// "2025-02-28 10:00:00" in local time.
inline std::string LocalText(const NmTimeStamp::CmTimeStamp& time)
{
    const NmPlatform::SmSystemTime local = time.ToSystemTime(false);
    // The zero-padded fields put the date in the first 10 characters and the time from index 11,
    // which callers rely on when they cut the text.
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute, local.wSecond);
    return text;
}

inline NmSchedule::SmScheduleSubDay Once(const NmTimeStamp::CmTimeSpan& timeOfDay)
{
    NmSchedule::SmScheduleSubDay subDay;
    subDay.m_type = 1;
    subDay.m_timeOfDay = timeOfDay;
    return subDay;
}

// An end below the start runs into the next day: 22:00 to 02:00 every hour includes 02:00 of the
// following morning.
inline NmSchedule::SmScheduleSubDay Window(const NmTimeStamp::CmTimeSpan& start, const NmTimeStamp::CmTimeSpan& end,
                                           const NmTimeStamp::CmTimeSpan& interval)
{
    NmSchedule::SmScheduleSubDay subDay;
    subDay.m_type = 2;
    subDay.m_startTimeOfDay = start;
    subDay.m_endTimeOfDay = end;
    subDay.m_interval = interval;
    return subDay;
}

inline NmSchedule::SmScheduleFrequency Daily(int32_t interval)
{
    NmSchedule::SmScheduleFrequency frequency;
    frequency.m_frequencyType = 1;
    frequency.m_dailyInterval = interval;
    return frequency;
}

// Days as a mask, Monday the lowest bit.
inline NmSchedule::SmScheduleFrequency Weekly(uint32_t days, int32_t interval)
{
    NmSchedule::SmScheduleFrequency frequency;
    frequency.m_frequencyType = 2;
    frequency.m_weeklyInterval = interval;
    for (size_t day = 0; day < 7; ++day)
        frequency.m_weekDays[day] = (days >> day) & 1;
    return frequency;
}

// In a month without that day the run falls on its last day, so 31 gives 28 February in 2025.
inline NmSchedule::SmScheduleFrequency MonthlyDay(int32_t dayOfMonth, int32_t interval)
{
    NmSchedule::SmScheduleFrequency frequency;
    frequency.m_frequencyType = 3;
    frequency.m_monthlyType = 1;
    frequency.m_dayOfMonth = dayOfMonth;
    frequency.m_monthlyInterval = interval;
    return frequency;
}

inline NmSchedule::SmScheduleFrequency MonthlyRelative(uint32_t relativeInterval, uint32_t relativeDay,
                                                       int32_t interval)
{
    NmSchedule::SmScheduleFrequency frequency;
    frequency.m_frequencyType = 3;
    frequency.m_monthlyType = 2;
    frequency.m_relativeInterval = relativeInterval;
    frequency.m_relativeDay = relativeDay;
    frequency.m_monthlyInterval = interval;
    return frequency;
}

// The start time stays at its default, since the result is counted from `after`. Errors pass
// through to the caller.
inline std::string Next(const NmSchedule::SmScheduleFrequency& frequency, const NmSchedule::SmScheduleSubDay& subDay,
                        const NmTimeStamp::CmTimeStamp& after)
{
    return LocalText(NmSchedule::CmSchedule(NmTimeStamp::CmTimeStamp(), frequency, subDay).GetNextScheduleTime(after));
}
} // namespace NmScheduleTest
