/*
 * Computes when a schedule runs next, from a frequency that selects days and a sub-day rule that
 * selects times on a day. Days are handled as local midnights and moved by calendar date, and
 * wall-clock times are converted to UTC for each date, so that changes of offset do not shift the
 * runs. GetNextScheduleTime tries the schedule day of the given time first, then moves to one
 * later candidate day by the frequency and throws if that has no run either. Each result is
 * strictly later than the time passed in, which lets GetFirstScheduleTimeAfter step from run to
 * run.
 */
#include "Database/Tasks/Schedule.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/LocalFileTime.h"

#include <algorithm>
#include <string>

namespace NmSchedule
{
namespace
{
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

// A tick is 100 ns: 3,600 s times 10,000,000.
constexpr int64_t TicksPerHour = 36'000'000'000;
constexpr int64_t TicksPerDay = 24 * TicksPerHour;

struct SmDate
{
    int32_t year;
    int32_t month;
    int32_t day;
};

// Days from 1601-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFrom1601(const SmDate& date)
{
    // Years are counted from March, so that a leap day is the last day of its year; January and
    // February belong to the year before.
    const int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1601-01-01, y is 1600, era 4 and dayOfYear 306: 584388 + 306 - 719468 = -134774, so the
    // function returns 0.
    const int64_t daysFrom1970 = era * 146097 + dayOfEra - 719468;
    return daysFrom1970 + 134774;
}

SmDate DateFromDays1601(int64_t days)
{
    const int64_t z = days - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the last day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int32_t day = static_cast<int32_t>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 and 11 are January and February, and the year below
    // goes up by one for them.
    const int32_t month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int32_t>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

SmDate LocalDate(const CmTimeStamp& time)
{
    const NmPlatform::SmSystemTime local = time.ToSystemTime(false);
    return {local.wYear, local.wMonth, local.wDay};
}

// Monday 0 ... Sunday 6.
int32_t WeekDay(const CmTimeStamp& time)
{
    // wDayOfWeek has Sunday as 0: Sunday gives (0 + 6) % 7 = 6 and Monday gives 0.
    return (time.ToSystemTime(false).wDayOfWeek + 6) % 7;
}

// The wall-clock time on a date. A time that a change of offset skips is taken as the instant the
// clocks jump past it, so it stays on its own date: where clocks change at midnight, a date begins
// at the change.
CmTimeStamp LocalTime(const SmDate& date, int64_t ticksAfterMidnight)
{
    const auto localTicks = static_cast<uint64_t>(DaysFrom1601(date) * TicksPerDay + ticksAfterMidnight);
    uint64_t utcTicks = 0;
    uint64_t readBack = 0;
    if (!NmCommon::LocalToUtcFileTime(localTicks, utcTicks) || !NmCommon::UtcToLocalFileTime(utcTicks, readBack))
        throw NmError::CmError(QM_LOCATION, "Error converting local time of schedule!");
    // A skipped time converts under the offset after the change, which reads back before the gap.
    if (readBack < localTicks)
        utcTicks += localTicks - readBack;
    // A midnight skipped by a one-hour change reads back as 23:00 of the day before; the added
    // hour makes it 01:00 on its own date.
    return CmTimeStamp::FromTicks(utcTicks);
}

CmTimeStamp LocalMidnight(const SmDate& date)
{
    return LocalTime(date, 0);
}

// Local midnight `days` calendar days after the date of t. Counting dates, not 24-hour steps,
// keeps the date right across any change of offset (midnight changes, half-hour changes).
CmTimeStamp AddDays(const CmTimeStamp& time, int64_t days)
{
    return LocalMidnight(DateFromDays1601(DaysFrom1601(LocalDate(time)) + days));
}

// Local midnight of the first day of the month `months` after the month of t.
CmTimeStamp AddMonths(const CmTimeStamp& time, int32_t months)
{
    const SmDate date = LocalDate(time);
    // The division leaves a rest of -11 to 11 months, so one correction by 12 is enough. November
    // 2023 plus 14 months: year 2024, month 13, which becomes January 2025.
    const int32_t years = months / 12;
    int32_t year = date.year + years;
    int32_t month = date.month + (months - 12 * years);
    if (month >= 13)
    {
        month -= 12;
        ++year;
    }
    else if (month <= 0)
    {
        month += 12;
        --year;
    }
    return LocalMidnight({year, month, 1});
}

int32_t LastDayOfMonth(const CmTimeStamp& time)
{
    // The day before the first of the next month, so leap years need no case of their own.
    return LocalDate(AddDays(AddMonths(time, 1), -1)).day;
}

[[noreturn]] void Fail(const std::string& location, const char* message)
{
    throw NmError::CmError(location, message);
}
} // namespace

// The values are stored as given; an unsupported type shows up as an error when a next time is
// asked for.
CmSchedule::CmSchedule(const CmTimeStamp& startTime, const SmScheduleFrequency& frequency,
                       const SmScheduleSubDay& subDay)
    : m_startTime(startTime)
    , m_frequency(frequency)
    , m_subDay(subDay)
{
}

CmTimeStamp CmSchedule::GetTimeOnDay(const CmTimeStamp& day, const CmTimeSpan& timeOfDay) const
{
    // The wall-clock time on the date, not midnight plus elapsed time: where clocks change at
    // midnight or by half an hour, elapsed time from midnight misses the wall-clock time.
    const SmDate date = LocalDate(day);
    const CmTimeStamp result = LocalTime(date, timeOfDay.GetTicks());
    // Where clocks go from 02:00 to 03:00, LocalTime turns 02:30 into 03:30. Its hour 3 differs
    // from the 2 asked for, so the run is placed at 03:00.
    const int64_t hour = timeOfDay.GetTicks() / TicksPerHour;
    // A time in the hour that clocks skip at 02:00 runs at 03:00.
    if (result.ToSystemTime(false).wHour != hour && (hour == 2 || hour == 3))
        return LocalTime(date, 3 * TicksPerHour);
    return result;
}

// The day whose window a time belongs to. With a window from 22:00 to 02:00, Tuesday 01:00 belongs
// to Monday's window, and so does 02:00 itself; without the step back the rest of that window
// would be missed.
CmTimeStamp CmSchedule::GetScheduleDay(const CmTimeStamp& time) const
{
    CmTimeStamp day = LocalMidnight(LocalDate(time));
    if (m_subDay.m_type == 2 && m_subDay.m_endTimeOfDay < m_subDay.m_startTimeOfDay &&
        time <= GetTimeOnDay(day, m_subDay.m_endTimeOfDay))
        day = AddDays(day, -1);
    return day;
}

// Finds the day of the month for a rule such as "second Monday". Relative days 1 to 7 are Monday
// to Sunday, 8 any day, 9 Monday to Friday, 10 the weekend; intervals 1 to 4 pick that match and 5
// the last. In a month that starts on a Wednesday, day 1 with interval 2 gives the 13th. Returns
// -1 when nothing fits.
int32_t CmSchedule::GetRelativeDayOfMonth(const CmTimeStamp& time) const
{
    const CmTimeStamp first = AddMonths(time, 0);
    const int32_t lastDay = LastDayOfMonth(first);
    int32_t weekDay = WeekDay(first);
    uint32_t matches = 0;
    int32_t lastMatch = -1;
    for (int32_t day = 1; day <= lastDay; ++day, weekDay = (weekDay + 1) % 7)
    {
        const uint32_t relative = m_frequency.m_relativeDay;
        const bool match = (relative >= 1 && relative <= 7 && weekDay == static_cast<int32_t>(relative) - 1) ||
                           relative == 8 || (relative == 9 && weekDay < 5) || (relative == 10 && weekDay >= 5);
        if (!match)
            continue;
        ++matches;
        lastMatch = day;
        if (m_frequency.m_relativeInterval >= 1 && m_frequency.m_relativeInterval <= 4 &&
            matches == m_frequency.m_relativeInterval)
            return day;
    }
    return m_frequency.m_relativeInterval == 5 ? lastMatch : -1;
}

// Says yes to any day for the daily type; its interval is applied in GetNextScheduleTime. Unknown
// types have no schedule days.
bool CmSchedule::IsScheduleDay(const CmTimeStamp& day) const
{
    switch (m_frequency.m_frequencyType)
    {
    case 1: return true;
    case 2: return m_frequency.m_weekDays[static_cast<size_t>(WeekDay(day))];
    case 3:
        if (m_frequency.m_monthlyType == 1)
            return LocalDate(day).day == m_frequency.m_dayOfMonth;
        if (m_frequency.m_monthlyType == 2)
            return LocalDate(day).day == GetRelativeDayOfMonth(day);
        return false;
    default: return false;
    }
}

// Finds the first run of this day's rule that is strictly after the given time. The result may be
// written even when the call returns false, so it counts only after true.
bool CmSchedule::FindTimeOnDay(const CmTimeStamp& day, const CmTimeStamp& after, CmTimeStamp& result) const
{
    if (m_subDay.m_type == 1)
    {
        result = GetTimeOnDay(day, m_subDay.m_timeOfDay);
        return result > after;
    }
    if (m_subDay.m_type != 2)
        return false;
    // A window that cannot advance has no runs.
    if (m_subDay.m_interval.GetTicks() <= 0)
        return false;
    CmTimeStamp run = GetTimeOnDay(day, m_subDay.m_startTimeOfDay);
    // An end before the start lies on the next date, so the window runs across midnight.
    const CmTimeStamp end = m_subDay.m_endTimeOfDay < m_subDay.m_startTimeOfDay
                                ? GetTimeOnDay(AddDays(day, 1), m_subDay.m_endTimeOfDay)
                                : GetTimeOnDay(day, m_subDay.m_endTimeOfDay);
    if (run <= after && run < end)
    {
        // The steps the loop "while run <= after and run < end: run += interval" takes, counted
        // at once: the first step past `after` or the first at or past the end.
        const uint64_t interval = static_cast<uint64_t>(m_subDay.m_interval.GetTicks());
        // From 08:00 every hour, with after at 10:30: 2 whole steps plus 1 gives 11:00. The
        // condition above keeps both unsigned differences from wrapping.
        const uint64_t stepsPastAfter = (after.GetTicks() - run.GetTicks()) / interval + 1;
        // Rounded up: from 08:00 to 09:30 by the hour takes 2 steps, to 10:00, which the check at
        // the end rejects.
        const uint64_t stepsToEnd = (end.GetTicks() - run.GetTicks() + interval - 1) / interval;
        const uint64_t steps = std::min(stepsPastAfter, stepsToEnd);
        run = CmTimeStamp::FromTicks(run.GetTicks() + steps * interval);
    }
    result = run;
    // The end belongs to the window: a run exactly on it counts.
    return run <= end && run > after;
}

CmTimeStamp CmSchedule::GetNextScheduleTime(const CmTimeStamp& after) const
{
    const std::string location = QM_LOCATION;
    CmTimeStamp day = GetScheduleDay(after);
    CmTimeStamp result;
    switch (m_frequency.m_frequencyType)
    {
    case 1:
        if (FindTimeOnDay(day, after, result))
            return result;
        day = AddDays(day, m_frequency.m_dailyInterval);
        break;
    case 2:
    {
        if (IsScheduleDay(day) && FindTimeOnDay(day, after, result))
            return result;
        // Looks for a later enabled weekday in the same week first; the weekly interval applies
        // when the week has none left.
        const int32_t weekDay = WeekDay(day);
        int32_t next = -1;
        for (int32_t i = weekDay + 1; i < 7 && next < 0; ++i)
            if (m_frequency.m_weekDays[static_cast<size_t>(i)])
                next = i;
        if (next >= 0)
            day = AddDays(day, next - weekDay);
        else
        {
            int32_t first = -1;
            for (int32_t i = 0; i < 7 && first < 0; ++i)
                if (m_frequency.m_weekDays[static_cast<size_t>(i)])
                    first = i;
            if (first < 0)
                Fail(location, "Error generating next schedule time, no weekdays are enabled for weekly schedule!");
            // Goes back to Monday first, so that the interval counts whole weeks. From Friday with
            // Monday enabled and an interval of 2: back 4 days, on 14, so the run is 10 days
            // later.
            day = AddDays(day, -weekDay);
            day = AddDays(day, static_cast<int64_t>(m_frequency.m_weeklyInterval) * 7);
            day = AddDays(day, first);
        }
        break;
    }
    case 3:
        if (IsScheduleDay(day) && FindTimeOnDay(day, after, result))
            return result;
        if (m_frequency.m_monthlyType == 1)
        {
            const int32_t dayOfMonth = LocalDate(day).day;
            // Stays in this month while its day is still ahead. The last day of a shorter month
            // counts as used: from 30 April, a schedule for the 31st moves on by the monthly
            // interval.
            if (dayOfMonth < m_frequency.m_dayOfMonth && dayOfMonth < LastDayOfMonth(day))
                day = AddMonths(day, 0);
            else
                day = AddMonths(day, m_frequency.m_monthlyInterval);
            // Day 31 counted from 1 April lands on 1 May; the month differs, so the last day of
            // April is taken instead.
            const CmTimeStamp target = AddDays(day, static_cast<int64_t>(m_frequency.m_dayOfMonth) - 1);
            if (LocalDate(target).month == LocalDate(day).month && LocalDate(target).year == LocalDate(day).year)
                day = target;
            else
                day = AddDays(AddMonths(day, 1), -1);
        }
        else if (m_frequency.m_monthlyType == 2)
        {
            day = AddMonths(day, m_frequency.m_monthlyInterval);
            const int32_t relative = GetRelativeDayOfMonth(day);
            // Relative days 1 to 10 with intervals 1 to 5 have a match in each month, so -1 comes
            // from values outside these ranges.
            if (relative == -1)
                Fail(location, "Error generating next schedule time, no days scheduled in the month!");
            const SmDate month = LocalDate(day);
            day = LocalMidnight({month.year, month.month, relative});
        }
        else
            Fail(location, "Error generating next schedule time, monthly type unsupported!");
        break;
    default: Fail(location, "Error generating next schedule time, frequency type unsupported!");
    }
    // The second and last day tried. A sub-day rule without runs, such as an interval of zero,
    // ends in the error below.
    if (FindTimeOnDay(day, after, result))
        return result;
    Fail(location, "Error generating next schedule time!");
}

// Steps from the start time run by run, so that intervals of several days, weeks or months stay
// counted from the start; beginning at the given time would shift them. The loop ends because each
// run is later than the one before, and its length grows with the number of runs in between. A run
// exactly at the start time is not returned.
CmTimeStamp CmSchedule::GetFirstScheduleTimeAfter(const CmTimeStamp& after) const
{
    CmTimeStamp next = GetNextScheduleTime(m_startTime);
    while (next <= after)
        next = GetNextScheduleTime(next);
    return next;
}
} // namespace NmSchedule
