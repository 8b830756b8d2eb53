/*
 * Checks CmSchedule against outside models: dateutil's recurrence rules for random schedules, and
 * the changes of offset that zdump lists for daily runs. The first test describes every random
 * schedule twice, as fields for CmSchedule and as text for the Python script, writes the C++
 * result beside the text, and lets the script recompute and compare it. The second feeds every run
 * time back in as the next `after` and follows the dates across a change. Both put a zone in force
 * before they build or print times, because Local and LocalText work in local time. The machine
 * needs Python with dateutil, and zdump.
 */
#include "Database/Tasks/Schedule.h"
#include "Database/Tasks/ScheduleTestSupport.h"

#include "Primitives/Common/Error.h"
#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace NmSchedule;
using namespace NmScheduleTest;

namespace
{
// Reads lines "zone kind params | after | result" and prints one line per case whose result
// differs from the next run that dateutil's rrule picks days for (wall-clock times, naive in
// the zone), then "checked N".
const char* const ReferenceModel = R"(
import sys
from datetime import datetime, timedelta
from dateutil.rrule import rrule, DAILY, WEEKLY, MONTHLY, MO, TU, WE, TH, FR, SA, SU
DAYS = [MO, TU, WE, TH, FR, SA, SU]
checked = 0
for line in open(sys.argv[1]):
    spec, after, result = [part.strip() for part in line.split('|')]
    fields = spec.split()
    kind = fields[1]
    after = datetime.strptime(after, '%Y-%m-%d %H:%M:%S')
    start = datetime(after.year, after.month, 1) - timedelta(days=40)
    if kind == 'daily':
        rule = rrule(DAILY, dtstart=start)
    elif kind == 'weekly':
        rule = rrule(WEEKLY, dtstart=start, byweekday=[DAYS[int(d)] for d in fields[2].split(',')])
    elif kind == 'monthday':
        rule = rrule(MONTHLY, dtstart=start, bymonthday=int(fields[2]))
    else:
        position, day = int(fields[2]), int(fields[3])
        days = [DAYS[day - 1]] if day <= 7 else DAYS if day == 8 else DAYS[:5] if day == 9 else DAYS[5:]
        rule = rrule(MONTHLY, dtstart=start, byweekday=days, bysetpos=-1 if position == 5 else position)
    times = fields[-1]
    if times.startswith('once'):
        hour, minute = map(int, times[5:].split(':'))
        offsets = [timedelta(hours=hour, minutes=minute)]
    else:
        first, last, step = [int(v) for v in times[7:].split(',')]
        offsets = [timedelta(minutes=m) for m in range(first, last + 1, step)]
    days = rule.between(start, after + timedelta(days=80), inc=True)
    if kind == 'relative':
        # The relative day of the month of `after` counts only on its own date: otherwise the
        # next run is on the next month's relative day.
        following = (after.year * 12 + after.month) % 12 + 1
        days = [d for d in days if d.date() == after.date() or d.month == following]
    runs = sorted(d + o for d in days for o in offsets if d + o > after)
    expected = runs[0].strftime('%Y-%m-%d %H:%M:%S')
    if expected != result:
        print('mismatch', spec, '|', after, '|', result, 'expected', expected)
    checked += 1
print('checked', checked)
)";

// One schedule in two forms. The text must say the same as the two structures, because the script
// sees only the text.
struct SmRandomSchedule
{
    SmScheduleFrequency frequency;
    SmScheduleSubDay subDay;
    std::string text;
};

// Draws the day rule first, then the times, and adds to the text in step. The script finds the
// kind as the second field and the times as the last, so no part may contain a space of its own.
// The intervals are all 1: CmSchedule counts them from the day of `after` but rrule from its
// dtstart, and with 1 the two agree.
SmRandomSchedule RandomSchedule(std::mt19937& random, const std::string& zone)
{
    SmRandomSchedule schedule;
    std::ostringstream text;
    text << zone << " ";
    switch (random() % 4)
    {
    case 0:
        schedule.frequency = Daily(1);
        text << "daily";
        break;
    case 1:
    {
        // 1 to 127, so at least one weekday is set; an empty mask makes GetNextScheduleTime throw.
        // For example 9 is binary 1001 and is written as "0,3", Monday and Thursday, the same
        // numbering as DAYS in the script.
        const uint32_t days = 1 + random() % 127;
        schedule.frequency = Weekly(days, 1);
        text << "weekly ";
        const char* separator = "";
        for (int day = 0; day < 7; ++day)
            if ((days >> day) & 1)
            {
                text << separator << day;
                separator = ",";
            }
        break;
    }
    case 2:
    {
        // Stops at 28, a day that every month has. Beyond it the models differ: CmSchedule moves
        // day 31 to the last day of a short month, while rrule skips that month.
        const int32_t day = 1 + int32_t(random() % 28);
        schedule.frequency = MonthlyDay(day, 1);
        text << "monthday " << day;
        break;
    }
    default:
    {
        // Position 5 means the last one, which the script turns into bysetpos -1. Positions 1 to 4
        // exist in every month, since each weekday occurs at least four times.
        const uint32_t position = 1 + random() % 5;
        const uint32_t day = 1 + random() % 10;
        schedule.frequency = MonthlyRelative(position, day, 1);
        text << "relative " << position << " " << day;
        break;
    }
    }
    // Run times between 04:00 and 22:00, away from the hours clocks change in.
    if (random() % 2)
    {
        // 240 to 1319 minutes, 04:00 to 21:59. A draw of 1000 gives 16:40 and the text
        // "once:16:40".
        const int32_t minutes = 240 + int32_t(random() % (18 * 60));
        schedule.subDay = Once(Clock(minutes / 60, minutes % 60));
        text << " once:" << minutes / 60 << ":" << minutes % 60;
    }
    else
    {
        const int32_t first = 240 + int32_t(random() % (8 * 60));
        // At least an hour after the start and at most 1319. The start is at most 719, so the
        // divisor is at least 541 and never zero.
        const int32_t last = first + 60 + int32_t(random() % (1320 - first - 60));
        // 15 to 310 minutes in steps of 5. A step longer than the window is allowed and leaves
        // just the run at its start. The end counts as a run when a step lands on it, which the
        // script matches with last + 1 in its range.
        const int32_t step = 5 * (3 + int32_t(random() % 60));
        schedule.subDay = Window(Clock(0, first), Clock(0, last), Clock(0, step));
        text << " window:" << first << "," << last << "," << step;
    }
    schedule.text = text.str();
    return schedule;
}

// A time in January to mid-February or June to mid-September, away from changes of offset.
NmTimeStamp::CmTimeStamp RandomAfter(std::mt19937& random)
{
    const int32_t year = 2024 + int32_t(random() % 4);
    const bool winter = random() % 2;
    // January or February in winter, June to August in summer. February stops at the 15th below.
    // No date drawn is one on which these zones change their clocks, so any hour of the day can be
    // used.
    const int32_t month = winter ? 1 + int32_t(random() % 2) : 6 + int32_t(random() % 3);
    const int32_t day = 1 + int32_t(random() % (month == 2 ? 15 : 28));
    return Local(year, month, day, int32_t(random() % 24), int32_t(random() % 60), int32_t(random() % 60));
}
} // namespace

// 334 schedules in each of three zones make the 1002 cases that the script has to count. The fixed
// seed makes the generator give the same sequence of numbers in every run.
TEST(ScheduleReference, RandomSchedulesMatchDateutil)
{
    std::mt19937 random(74069);
    const NmTestSupport::CmTempDirectory directory;
    const std::string cases = directory / "cases.txt";
    {
        // The enclosing block closes the file, which flushes it before the script reads it.
        std::ofstream file(cases);
        for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Kolkata"})
        {
            // Must be in force while `after` is built and both times are printed: the script
            // compares plain wall-clock times and does not use the zone name.
            const NmTestSupport::CmScopedTimeZone scopedZone(zone);
            for (int i = 0; i < 334; ++i)
            {
                const SmRandomSchedule schedule = RandomSchedule(random, zone);
                const NmTimeStamp::CmTimeStamp after = RandomAfter(random);
                // The default start time will do, because GetNextScheduleTime counts from `after`.
                const CmSchedule built(NmTimeStamp::CmTimeStamp(), schedule.frequency, schedule.subDay);
                file << schedule.text << " | " << LocalText(after) << " | "
                     << LocalText(built.GetNextScheduleTime(after)) << "\n";
            }
        }
    }
    const std::string script = directory / "model.py";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is run.
    std::ofstream(script) << ReferenceModel;
    const std::string output =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " +
                                     NmTestSupport::ShellQuoted(cases) + " 2>&1");
    // One comparison covers everything: a mismatch adds a line before the count, a lost case
    // changes the count, and a Python error shows up through 2>&1.
    EXPECT_EQ("checked 1002\n", output);
}

namespace
{
struct SmTransition
{
    std::string day; // local date of the change, "YYYY-MM-DD"
    bool forward;    // the offset grows
};

// The changes of offset that zdump lists for the zone in 2025.
std::vector<SmTransition> Transitions(const std::string& zone)
{
    // Each change comes as two lines, the last second before it and the first second after it. The
    // years keep the listing to 2025.
    const std::string listing = NmTestSupport::CommandOutput("zdump -v -c 2025,2026 " + zone);
    // Matches the local side, after the equals sign: month, day, year, isdst and gmtoff. Lines
    // without these fields are skipped and do not disturb the pairing.
    static const std::regex line(R"(= \w+ (\w+) +(\d+) [\d:]+ (\d+) \S+ isdst=(\d) gmtoff=(-?\d+))");
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<SmTransition> transitions;
    std::istringstream lines(listing);
    std::string text;
    long previousOffset = 0;
    // True between the two lines of a pair, when previousOffset holds the offset before the
    // change.
    bool odd = false;
    while (std::getline(lines, text))
    {
        std::smatch match;
        if (!std::regex_search(text, match, line))
            continue;
        const long offset = std::stol(match[5]);
        if (odd)
        {
            // Taken from the second line, so the date is the one the clocks show after the change.
            // Where they go forward at midnight, that is already the new day. "Mar" is found at
            // index 2 and written as 03.
            int month = 0;
            while (match[1] != months[month])
                ++month;
            char day[16];
            std::snprintf(day, sizeof day, "%s-%02d-%02d", match[3].str().c_str(), month + 1, std::stoi(match[2]));
            // For example 3600 followed by 7200 is a change forward.
            transitions.push_back({day, offset > previousOffset});
        }
        previousOffset = offset;
        odd = !odd;
    }
    return transitions;
}
} // namespace

// Daily runs across each change: one run every date at its wall-clock time, but 03:00 where the
// change skips 02:30; wherever clocks change (at 02:00, at midnight, by half an hour).
TEST(ScheduleReference, DailyRunsAcrossChangesOfOffset)
{
    const std::pair<const char*, const char*> zones[] = {
        {"Europe/Berlin", "03:00:00"},
        {"America/Santiago", "02:30:00"},    // clocks go forward at midnight
        {"Australia/Lord_Howe", "02:30:00"}, // from 02:00 to 02:30
    };
    for (const auto& [zone, springRun] : zones)
    {
        SCOPED_TRACE(zone);
        const std::vector<SmTransition> transitions = Transitions(zone);
        // One change each way is expected; any other number ends the test here instead of letting
        // it pass with little or nothing checked.
        ASSERT_EQ(2u, transitions.size());
        const NmTestSupport::CmScopedTimeZone scopedZone(zone);
        for (const SmTransition& transition : transitions)
        {
            SCOPED_TRACE(transition.day);
            const int32_t year = std::stoi(transition.day.substr(0, 4));
            const int32_t month = std::stoi(transition.day.substr(5, 2));
            const int32_t day = std::stoi(transition.day.substr(8, 2));
            for (const auto& [timeOfDay, text] : {std::make_pair(Clock(2, 30), std::string("02:30:00")),
                                                  std::make_pair(Clock(12), std::string("12:00:00"))})
            {
                const CmSchedule schedule(NmTimeStamp::CmTimeStamp(), Daily(1), Once(timeOfDay));
                // Four days before the change: every change here falls after the 4th of its month.
                NmTimeStamp::CmTimeStamp run = Local(year, month, day - 4, 23);
                std::string previousDate = LocalText(run).substr(0, 10);
                // The start at 23:00 is past both times of day, so the first run is three days
                // before the change and the eighth four days after it. As every result becomes the
                // next `after`, a second run on the night when 02:30 occurs twice would fail the
                // date check.
                for (int i = 0; i < 8; ++i)
                {
                    // When the call throws, `run` still holds the time it was given, so the
                    // failure can name it.
                    try
                    {
                        run = schedule.GetNextScheduleTime(run);
                    }
                    catch (const NmError::CmError& error)
                    {
                        FAIL() << "after " << LocalText(run) << ": " << error.GetMessage();
                    }
                    const std::string runText = LocalText(run);
                    const std::string date = runText.substr(0, 10);
                    // Counted from noon, so that a day of 23 or 25 hours still leads to the next
                    // date; from midnight an hour's shift could miss it.
                    const NmTimeStamp::CmTimeStamp dayAfter =
                        Local(std::stoi(previousDate.substr(0, 4)), std::stoi(previousDate.substr(5, 2)),
                              std::stoi(previousDate.substr(8, 2)), 12) +
                        NmTimeStamp::CmTimeSpan(1, 0, 0, 0);
                    EXPECT_EQ(LocalText(dayAfter).substr(0, 10), date) << runText;
                    const bool springDay = date == transition.day && transition.forward;
                    // Only the 02:30 schedule on the day of the forward change uses the zone's own
                    // value: in Berlin 03:00:00, elsewhere 02:30:00 because that time exists
                    // there. The noon schedule must never move.
                    EXPECT_EQ(text == "02:30:00" && springDay ? springRun : text, runText.substr(11)) << runText;
                    previousDate = date;
                }
            }
        }
    }
}
