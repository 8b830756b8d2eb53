/*
 * Pins down CmSchedule with fixed examples in Berlin time: next run times, the error for each kind
 * of schedule that cannot run, and runs counted from the start time. The first two tests go
 * through tables of SmCase and the Next helper; the last builds a CmSchedule with a start time and
 * asks it directly. Each test sets the zone before it builds any time, because the tables hold
 * local times.
 */
#include "Database/Tasks/Schedule.h"
#include "Database/Tasks/ScheduleTestSupport.h"

#include "Primitives/Common/Error.h"
#include "TestSupport/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <functional>

using namespace NmSchedule;
using namespace NmScheduleTest;

namespace
{
// One table row, used by both table tests: `expected` is the run time as text in one and the error
// message in the other.
struct SmCase
{
    const char* what;
    SmScheduleFrequency frequency;
    SmScheduleSubDay subDay;
    NmTimeStamp::CmTimeStamp after;
    const char* expected;
};
} // namespace

// The rows cover the edges of each rule: just before and after a run, windows that cross midnight
// or end between steps, short months and the two changes of clocks.
TEST(Schedule, NextRunTimes)
{
    const NmTestSupport::CmScopedTimeZone zone("Europe/Berlin");
    // Some rows worked out. Every 45 minutes from 08:00 to 09:00 gives 08:00 and 08:45; 09:30 is
    // past the end, so the next day follows. Every 2 weeks on Monday and Thursday, after Thursday
    // 9 January, skips the week of the 13th and gives Monday the 20th, but after Monday the 6th
    // the Thursday of the same week still counts. The second Monday asked for on 3 March gives 14
    // April, not 10 March: a relative day of the current month counts only when `after` is on that
    // date.
    const SmCase cases[] = {
        {"daily just after", Daily(1), Once(Clock(2)), Local(2025, 1, 8, 2, 0, 1), "2025-01-09 02:00:00"},
        {"daily just before", Daily(1), Once(Clock(2)), Local(2025, 1, 8, 1, 59), "2025-01-08 02:00:00"},
        {"daily every third day", Daily(3), Once(Clock(2)), Local(2025, 1, 8, 3), "2025-01-11 02:00:00"},
        {"window over midnight, in its morning", Daily(1), Window(Clock(22), Clock(2), Clock(1)),
         Local(2025, 1, 8, 1, 30), "2025-01-08 02:00:00"},
        {"window over midnight, after it", Daily(1), Window(Clock(22), Clock(2), Clock(1)), Local(2025, 1, 8, 2, 0, 1),
         "2025-01-08 22:00:00"},
        {"interval past the end, first", Daily(1), Window(Clock(8), Clock(9), Clock(0, 45)), Local(2025, 1, 8, 7),
         "2025-01-08 08:00:00"},
        {"interval past the end, second", Daily(1), Window(Clock(8), Clock(9), Clock(0, 45)), Local(2025, 1, 8, 8),
         "2025-01-08 08:45:00"},
        {"interval past the end, none left", Daily(1), Window(Clock(8), Clock(9), Clock(0, 45)),
         Local(2025, 1, 8, 8, 45), "2025-01-09 08:00:00"},
        {"a run at the window's end", Daily(1), Window(Clock(8), Clock(9), Clock(0, 30)), Local(2025, 1, 8, 8, 31),
         "2025-01-08 09:00:00"},
        {"weekly Monday and Thursday every 2 weeks", Weekly(0b1001, 2), Once(Clock(10)), Local(2025, 1, 9, 11),
         "2025-01-20 10:00:00"},
        {"weekly later day this week", Weekly(0b1001, 2), Once(Clock(10)), Local(2025, 1, 6, 11),
         "2025-01-09 10:00:00"},
        {"day 31 in February", MonthlyDay(31, 1), Once(Clock(10)), Local(2025, 2, 10), "2025-02-28 10:00:00"},
        {"day 31 after January's run", MonthlyDay(31, 1), Once(Clock(10)), Local(2025, 1, 31, 11),
         "2025-02-28 10:00:00"},
        {"fixed day ahead this month", MonthlyDay(10, 1), Once(Clock(10)), Local(2025, 3, 3), "2025-03-10 10:00:00"},
        {"fixed day every 2 months", MonthlyDay(10, 2), Once(Clock(10)), Local(2025, 3, 10, 11), "2025-05-10 10:00:00"},
        {"last weekend day", MonthlyRelative(5, 10, 1), Once(Clock(10)), Local(2025, 1, 26), "2025-01-26 10:00:00"},
        {"last weekend day, next month", MonthlyRelative(5, 10, 1), Once(Clock(10)), Local(2025, 1, 26, 11),
         "2025-02-23 10:00:00"},
        {"fourth Monday of four", MonthlyRelative(4, 1, 1), Once(Clock(10)), Local(2025, 2, 24, 1),
         "2025-02-24 10:00:00"},
        {"second Monday, no look-ahead", MonthlyRelative(2, 1, 1), Once(Clock(10)), Local(2025, 3, 3),
         "2025-04-14 10:00:00"},
        {"second Monday after its run", MonthlyRelative(2, 1, 1), Once(Clock(10)), Local(2025, 3, 10, 11),
         "2025-04-14 10:00:00"},
        {"first weekday", MonthlyRelative(1, 9, 1), Once(Clock(10)), Local(2025, 2, 28, 11), "2025-03-03 10:00:00"},
        {"third day of any kind", MonthlyRelative(3, 8, 1), Once(Clock(10)), Local(2025, 3, 3, 11),
         "2025-04-03 10:00:00"},
        {"spring day 02:30", Daily(1), Once(Clock(2, 30)), Local(2025, 3, 29, 12), "2025-03-30 03:00:00"},
        {"other day 02:30", Daily(1), Once(Clock(2, 30)), Local(2025, 3, 30, 12), "2025-03-31 02:30:00"},
        {"autumn day 02:30", Daily(1), Once(Clock(2, 30)), Local(2025, 10, 25, 12), "2025-10-26 02:30:00"},
    };
    for (const SmCase& scheduleCase : cases)
    {
        // Names the row in a failure, as all rows share one expectation.
        SCOPED_TRACE(scheduleCase.what);
        EXPECT_EQ(scheduleCase.expected, Next(scheduleCase.frequency, scheduleCase.subDay, scheduleCase.after));
    }
}

// Each row must throw CmError with its own message. A missing sub-day type and an interval of zero
// or below share the general message, because they leave a valid run day without any time to run.
TEST(Schedule, WhatCannotRunIsRefused)
{
    const NmTestSupport::CmScopedTimeZone zone("Europe/Berlin");
    SmScheduleFrequency monthlyType3 = MonthlyDay(3, 1);
    // MonthlyDay sets type 1 and MonthlyRelative type 2, so an unsupported type has to be put in
    // by hand.
    monthlyType3.m_monthlyType = 3;
    const SmCase cases[] = {
        {"disabled", SmScheduleFrequency(), Once(Clock(2)), Local(2025, 1, 8),
         "Error generating next schedule time, frequency type unsupported!"},
        {"no weekday", Weekly(0, 1), Once(Clock(2)), Local(2025, 1, 8),
         "Error generating next schedule time, no weekdays are enabled for weekly schedule!"},
        {"monthly type", monthlyType3, Once(Clock(2)), Local(2025, 1, 8),
         "Error generating next schedule time, monthly type unsupported!"},
        {"no relative day", MonthlyRelative(1, 11, 1), Once(Clock(2)), Local(2025, 1, 8),
         "Error generating next schedule time, no days scheduled in the month!"},
        {"no sub-day", Daily(1), SmScheduleSubDay(), Local(2025, 1, 8), "Error generating next schedule time!"},
        {"zero interval", Daily(1), Window(Clock(8), Clock(20), Clock(0)), Local(2025, 1, 8),
         "Error generating next schedule time!"},
        {"negative interval", Daily(1), Window(Clock(8), Clock(20), Clock(-1)), Local(2025, 1, 8, 9),
         "Error generating next schedule time!"},
    };
    for (const SmCase& scheduleCase : cases)
    {
        SCOPED_TRACE(scheduleCase.what);
        try
        {
            Next(scheduleCase.frequency, scheduleCase.subDay, scheduleCase.after);
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // rows are still checked.
            ADD_FAILURE() << "no error";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ(scheduleCase.expected, error.GetMessage());
            // rfind with position 0 returns 0 only when the text begins with the name, so whatever
            // follows it in the location is left open.
            EXPECT_EQ(0u, error.GetLocation().rfind("NmSchedule::CmSchedule::GetNextScheduleTime", 0));
        }
    }
    // A default schedule has frequency type 0, which is what disabled means; asking it for a run
    // is the first row above.
    EXPECT_FALSE(CmSchedule().IsEnabled());
    EXPECT_TRUE(CmSchedule(Local(2025, 1, 1), Daily(1), Once(Clock(2))).IsEnabled());
}

// Unlike GetNextScheduleTime, the steps here are counted from the start time, so `after` does not
// shift the series.
TEST(Schedule, FirstRunAfterCountsFromTheStart)
{
    const NmTestSupport::CmScopedTimeZone zone("Europe/Berlin");
    // Every third day from the 1st: the 4th, 7th, 10th ...
    const CmSchedule schedule(Local(2025, 1, 1, 2), Daily(3), Once(Clock(2)));
    // `after` is two hours before the start time, yet the answer is the 4th: the start itself is
    // not given as a run.
    EXPECT_EQ("2025-01-04 02:00:00", LocalText(schedule.GetFirstScheduleTimeAfter(Local(2025, 1, 1))));
    // Counted from `after` this would be the 8th at 02:00; counted from the start it is the 10th.
    EXPECT_EQ("2025-01-10 02:00:00", LocalText(schedule.GetFirstScheduleTimeAfter(Local(2025, 1, 8))));
    // `after` is exactly the run on the 7th, and the result must be later than it.
    EXPECT_EQ("2025-01-10 02:00:00", LocalText(schedule.GetFirstScheduleTimeAfter(Local(2025, 1, 7, 2))));
    EXPECT_EQ("2025-01-01 02:00:00", LocalText(schedule.GetStartTime()));
}
