#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <array>
#include <cstdint>

// When a recurring job (archiving) runs: on chosen days, once at a time of day or repeatedly in a
// window of the day. All calendar arithmetic is on the machine's local wall-clock time.
namespace NmSchedule
{
// Which days run. Weekdays count from Monday 0 to Sunday 6.
struct SmScheduleFrequency
{
    uint32_t m_frequencyType = 0; // 0 none (disabled), 1 daily, 2 weekly, 3 monthly
    int32_t m_dailyInterval = -1;
    int32_t m_weeklyInterval = -1;
    std::array<bool, 7> m_weekDays{};
    int32_t m_monthlyInterval = -1;
    uint32_t m_monthlyType = 0; // 1 fixed day of the month, 2 relative day
    int32_t m_dayOfMonth = -1;
    uint32_t m_relativeInterval = 0; // 1 first ... 4 fourth, 5 last
    uint32_t m_relativeDay = 0;      // 1 Monday ... 7 Sunday, 8 any day, 9 weekday, 10 weekend day
};

// Which times of a run day run.
struct SmScheduleSubDay
{
    static constexpr NmTimeStamp::CmTimeSpan Unset{-1, 0, 0, 0};

    uint32_t m_type = 0; // 0 none, 1 once at m_timeOfDay, 2 every m_interval in the window
    NmTimeStamp::CmTimeSpan m_timeOfDay = Unset;
    NmTimeStamp::CmTimeSpan m_interval = Unset;
    NmTimeStamp::CmTimeSpan m_startTimeOfDay = Unset;
    // Below the start: the window ends on the next day.
    NmTimeStamp::CmTimeSpan m_endTimeOfDay = Unset;
};

// A value; not validated when built: GetNextScheduleTime reports what it cannot use by throwing
// NmError::CmError. A window whose interval is not positive has no runs.
class CmSchedule
{
public:
    CmSchedule() = default;
    CmSchedule(const NmTimeStamp::CmTimeStamp& startTime, const SmScheduleFrequency& frequency,
               const SmScheduleSubDay& subDay);

    bool IsEnabled() const { return m_frequency.m_frequencyType != 0; }
    NmTimeStamp::CmTimeStamp GetStartTime() const { return m_startTime; }
    // The first run time strictly after `after`. The intervals count from the run day of
    // `after`: its own day is tried first.
    NmTimeStamp::CmTimeStamp GetNextScheduleTime(const NmTimeStamp::CmTimeStamp& after) const;
    // The run times counted from the start time, the first one later than `after`.
    NmTimeStamp::CmTimeStamp GetFirstScheduleTimeAfter(const NmTimeStamp::CmTimeStamp& after) const;

private:
    NmTimeStamp::CmTimeStamp GetTimeOnDay(const NmTimeStamp::CmTimeStamp& day,
                                          const NmTimeStamp::CmTimeSpan& timeOfDay) const;
    NmTimeStamp::CmTimeStamp GetScheduleDay(const NmTimeStamp::CmTimeStamp& time) const;
    bool IsScheduleDay(const NmTimeStamp::CmTimeStamp& day) const;
    bool FindTimeOnDay(const NmTimeStamp::CmTimeStamp& day, const NmTimeStamp::CmTimeStamp& after,
                       NmTimeStamp::CmTimeStamp& result) const;
    int32_t GetRelativeDayOfMonth(const NmTimeStamp::CmTimeStamp& time) const;

    NmTimeStamp::CmTimeStamp m_startTime;
    SmScheduleFrequency m_frequency;
    SmScheduleSubDay m_subDay;
};
} // namespace NmSchedule
