/*
 * Checks when the scheduler archives a due bank, how long it tells its caller to wait and what it
 * reports on the way. The fixture sets a simulated clock in Berlin's time zone, links a source
 * bank to a target that is due every minute, and puts recorders in place of the archiver and the
 * log. A test typically sets the target's next run, calls the scheduler and compares the returned
 * wait, the archiver's calls, the recorded runs and the new next time. The last test takes its
 * expected values from a Python script that works out the same local time on its own.
 */
#include "Database/MasterTables/ArchiveScheduler.h"
#include "Database/MasterTables/ArchivingTestSupport.h"
#include "Database/Tasks/ScheduleTestSupport.h"
#include "Database/Banks/BankCacheTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Common/Error.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmArchivingTest;
using namespace NmScheduleTest;
using Strings = std::vector<std::string>;

CmTimeSpan Milliseconds(int64_t milliseconds)
{
    return CmTimeSpan(0, 0, 0, 0, milliseconds);
}

// Every minute of every day, from a start long before the tests' times.
NmSchedule::CmSchedule EveryMinute()
{
    return NmSchedule::CmSchedule(Local(2026, 1, 1), Daily(1), Window(Clock(0), Clock(23, 59), CmTimeSpan(0, 0, 1, 0)));
}

class ArchiveSchedulerTest : public ::testing::Test
{
protected:
    // 2026-03-10 10:15:10.700 in Berlin (CET).
    static constexpr int64_t StartMilliseconds = 1'773'134'110'700;

    ArchiveSchedulerTest()
    {
        // The clock takes nanoseconds, hence the factor of a million. The fraction of .700 stays
        // in, so a scheduler that did not cut its time to the second would miss the expected
        // waits.
        m_clock.SetRealTimeNanoseconds(StartMilliseconds * 1'000'000);
        m_target.m_schedule = EveryMinute();
        m_source.m_archiveAge = CmTimeSpan(1, 0, 0, 0);
        m_source.SetTarget(m_target.m_path);
    }
    CmScriptedBank& Attach(const std::string& name) { return AttachScriptedBank(m_bankManager, m_temp / name); }
    // The local time now, cut to the second, as the scheduler reads it.
    static CmTimeStamp WholeSecondNow()
    {
        // Splitting the time into fields and building it again without the milliseconds drops the
        // fraction: 10:15:10.700 becomes 10:15:10.
        const NmPlatform::SmSystemTime local = Now().ToSystemTime(false);
        return Local(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
    }
    std::vector<SmEvent> Events(uint32_t number) { return EventsNumbered(m_sink, number); }
    // The call names the source bank and the source's own archive age, although it is the target
    // whose schedule is due.
    std::string Archived() const { return "archive " + m_source.m_path + " 1 day"; }

    const NmTestSupport::CmScopedTimeZone m_zone{"Europe/Berlin"};
    NmPlatform::CmSimulatedClock m_clock;
    NmTestSupport::CmTempDirectory m_temp;
    CmBankManager m_bankManager;
    // Attach uses m_bankManager and m_temp, so both have to be declared above these two: members
    // are initialised in the order of declaration. The live bank is attached first, and the limit
    // pass test expects the banks in that order.
    CmScriptedBank& m_source = Attach("live");
    CmScriptedBank& m_target = Attach("archive");
    CmRecordingArchiver m_archiver;
    NmBankCacheTest::CmRecordingSink m_sink;
    // Declared last, so it is destroyed before the banks, the archiver and the sink it was given.
    ArchiveScheduler m_scheduler{m_bankManager, m_archiver, m_sink};
};

TEST_F(ArchiveSchedulerTest, DueBanksAreArchivedOnceAndTheWaitRunsToTheNextTime)
{
    const CmTimeStamp now = WholeSecondNow();
    ASSERT_EQ(Local(2026, 3, 10, 10, 15, 10), now);
    const CmTimeStamp nextMinute = Local(2026, 3, 10, 10, 16, 0);
    // Counted from 10:15:10, a next run less than a second ahead is already due. After a run the
    // wait reaches to 10:16:00, which is 50 seconds; without one it is the time left, cut to
    // LongestWait.
    const struct
    {
        const char* name;
        CmTimeSpan fromNow;
        bool archived;
        CmTimeSpan wait;
    } cases[] = {
        {"0.4 s ahead", Milliseconds(400), true, nextMinute - now},
        {"overdue by hours", CmTimeSpan(0, -5, 0, 0), true, nextMinute - now},
        {"1.2 s ahead", Milliseconds(1200), false, Milliseconds(1200)},
        {"20 s ahead", CmTimeSpan(0, 0, 0, 20), false, CmTimeSpan(0, 0, 0, 20)},
        {"3 hours ahead", CmTimeSpan(0, 3, 0, 0), false, ArchiveScheduler::LongestWait},
    };
    for (const auto& c : cases)
    {
        // A fresh archiver keeps the calls of one row out of the next. The target is shared by the
        // rows, so its runs are compared with the number taken before the call.
        CmRecordingArchiver archiver;
        ArchiveScheduler scheduler(m_bankManager, archiver, m_sink);
        m_target.SetNextScheduledRun(now + c.fromNow);
        const size_t runs = m_target.LastRuns().size();

        EXPECT_EQ(c.wait, scheduler.ProcessArchiveSchedules()) << c.name;
        EXPECT_EQ(c.archived ? Strings{Archived()} : Strings{}, archiver.Calls()) << c.name;
        EXPECT_EQ(runs + (c.archived ? 1 : 0), m_target.LastRuns().size()) << c.name;
        // Being five hours overdue still gives one run and 10:16:00 as the next time: missed
        // minutes are not made up one by one. A bank that is not due keeps its time.
        EXPECT_EQ(c.archived ? nextMinute : now + c.fromNow, m_target.GetNextScheduledRun()) << c.name;
    }
    EXPECT_TRUE(m_sink.Events().empty());
}

TEST_F(ArchiveSchedulerTest, WithoutAnEnabledScheduleTheMonitorWaitsTenMinutes)
{
    m_target.m_schedule = NmSchedule::CmSchedule();
    // The next run is set to now, so that no call is made must come from the schedule and not from
    // the time.
    m_target.SetNextScheduledRun(WholeSecondNow());
    EXPECT_EQ(CmTimeSpan(0, 0, 10, 0), m_scheduler.ProcessArchiveSchedules());
    EXPECT_EQ(Strings{}, m_archiver.Calls());
    EXPECT_EQ(CmTimeSpan(0, 0, 1, 0), m_scheduler.GetRetryInterval());
}

TEST_F(ArchiveSchedulerTest, RunStillBusyIsReportedAndTheScheduleAdvances)
{
    // The archiver answers that it did not take the run. The run is recorded and the next time
    // moves on all the same, so the refused minute is not tried again.
    m_archiver.m_accepted = false;
    m_target.SetNextScheduledRun(WholeSecondNow());
    m_scheduler.ProcessArchiveSchedules();

    const std::vector<SmEvent> busy = Events(4004);
    ASSERT_EQ(1u, busy.size());
    EXPECT_EQ(0u, busy[0].m_severity);
    EXPECT_EQ("At least one table is already being archived to bank '" + m_target.m_path +
                  "'! This indicates that a previous archive run was not done yet. The archive already in progress "
                  "will continue to run.",
              busy[0].m_text);
    EXPECT_EQ(m_target.m_path, busy[0].m_path);
    EXPECT_EQ((std::array<std::string, 4>{}), busy[0].m_names);
    EXPECT_EQ(Local(2026, 3, 10, 10, 16, 0), m_target.GetNextScheduledRun());
    EXPECT_EQ(1u, m_target.LastRuns().size());
}

TEST_F(ArchiveSchedulerTest, ScheduleWithoutTimesIsReportedOnEveryCallAndLeftOutOfTheWait)
{
    // A weekly schedule without weekdays has no next time.
    m_target.m_schedule = NmSchedule::CmSchedule(Local(2026, 1, 1), Weekly(0, 1), Once(Clock(2)));
    m_target.SetNextScheduledRun(WholeSecondNow());
    CmScriptedBank& other = Attach("other");
    other.m_schedule = EveryMinute();
    // This bank alone has to decide the wait of 20 seconds, although the target, which has no next
    // time, was set to now.
    other.SetNextScheduledRun(WholeSecondNow() + CmTimeSpan(0, 0, 0, 20));

    for (int call = 1; call <= 2; ++call)
    {
        EXPECT_EQ(CmTimeSpan(0, 0, 0, 20), m_scheduler.ProcessArchiveSchedules());
        const std::vector<SmEvent> unknown = Events(4007);
        // The sink keeps its events, so their number equals that of the call: one after the first,
        // two after the second.
        ASSERT_EQ(static_cast<size_t>(call), unknown.size());
        EXPECT_EQ(1u, unknown.back().m_severity);
        const std::string prefix =
            "Could not determine next schedule time from configuration applied to '" + m_target.m_path + "'!\n\n";
        EXPECT_EQ(prefix, unknown.back().m_text.substr(0, prefix.size()));
        // The wording after the prefix is left open; it must only not be empty.
        EXPECT_GT(unknown.back().m_text.size(), prefix.size());
        EXPECT_EQ(m_target.m_path, unknown.back().m_path);
    }
}

TEST_F(ArchiveSchedulerTest, DueTargetThatNoBankArchivesIntoOnlyAdvances)
{
    m_source.SetTarget("");
    m_target.SetNextScheduledRun(WholeSecondNow());
    m_scheduler.ProcessArchiveSchedules();
    EXPECT_EQ(Strings{}, m_archiver.Calls());
    EXPECT_TRUE(m_target.LastRuns().empty());
    // The next time advances although nothing was archived or recorded; otherwise the target would
    // stay due on each call.
    EXPECT_EQ(Local(2026, 3, 10, 10, 16, 0), m_target.GetNextScheduledRun());
}

TEST_F(ArchiveSchedulerTest, TriggeredRunRecordsTheRunEvenWhenTheQueuesRefuse)
{
    // The rethrow is needed: once the message has been compared, EXPECT_THROW still has to see the
    // exception leave the statement.
    EXPECT_THROW(
        try { m_scheduler.TriggerArchivingOfBank(m_temp / "unknown"); } catch (const NmError::CmError& error) {
            EXPECT_EQ("Could not find bank '" + (m_temp / "unknown") + "'", error.GetMessage());
            throw;
        },
        NmError::CmError);

    m_archiver.m_accepted = false;
    // The bank must be found although its path is given with a slash at the end.
    EXPECT_FALSE(m_scheduler.TriggerArchivingOfBank(m_target.m_path + "/"));
    EXPECT_EQ(Strings{Archived()}, m_archiver.Calls());
    ASSERT_EQ(1u, m_target.LastRuns().size());
    // The recorded time equals the clock's own time and is not cut to the second, unlike the time
    // the schedule is compared with.
    EXPECT_EQ(Now(), m_target.LastRuns()[0]);

    // A bank that cannot record the run answers all the same, and the error is logged.
    m_archiver.m_accepted = true;
    m_target.m_failRecording = true;
    EXPECT_TRUE(m_scheduler.TriggerArchivingOfBank(m_target.m_path));
    ASSERT_EQ(1u, m_sink.Lines().size());
    const std::string prefix = "Error setting last successful archive run of bank '" + m_target.m_path + "': ";
    EXPECT_EQ(prefix, m_sink.Lines()[0].substr(0, prefix.size()));
    EXPECT_NE(std::string::npos, m_sink.Lines()[0].find("Error setting last successful archive run of bank!"));
}

TEST_F(ArchiveSchedulerTest, LimitPassGetsEveryBankWithItsFreeSpace)
{
    m_source.m_free = 123;
    m_target.m_free = 456;
    EXPECT_TRUE(m_scheduler.ApplyStorageLimits());
    m_archiver.m_interrupted = true;
    EXPECT_FALSE(m_scheduler.ApplyStorageLimits());
    const IDatabaseArchiver::banks_t banks = m_archiver.Banks();
    ASSERT_EQ(2u, banks.size());
    // Addresses are compared, so the pass must be given the attached banks themselves, in the
    // order they were attached.
    EXPECT_EQ(&m_source, banks.front().m_bank);
    EXPECT_EQ(123u, banks.front().m_availableSpace);
    EXPECT_EQ(&m_target, banks.back().m_bank);
    EXPECT_EQ(456u, banks.back().m_availableSpace);
}

TEST_F(ArchiveSchedulerTest, NowIsTheLocalWallClockToTheSecond)
{
    // Instants around the autumn change, when 02:00 to 03:00 comes twice: the local time read
    // back to a time stamp takes the first (summer) offset, as python's fold=0 does. Each row is
    // an instant in milliseconds and a next run that many milliseconds after it.
    const std::vector<std::pair<int64_t, int64_t>> rows = {
        {1'773'134'110'700, 400},        {1'773'134'110'700, 1'500},    {1'792'888'200'999, 5'000},
        {1'792'888'200'999, -600'000},   {1'792'891'800'500, -600'000}, {1'792'891'800'500, 3'000'001},
        {1'792'893'600'000, -1'800'000}, {1'774'745'970'300, 20'000},   {1'774'746'000'300, 30'000},
    };
    // In the first row now is cut to 10:15:10, so a run 400 ms after 10:15:10.700 is 1100 ms away
    // and not due. At the second 02:30 of the autumn night (1'792'891'800'500) the local time
    // reads back an hour early: a run set 600 s before the instant still seems 3000.5 s ahead, so
    // it is not due and the wait is cut to 600 s.
    std::ostringstream input;
    for (const auto& [instant, offset] : rows)
        input << instant << " " << offset << "\n";
    // Prints per row whether the run is due and the wait in milliseconds, clamped as the monitor's.
    const std::string output = NmArchivingTest::PythonOutput(R"(
import sys
from datetime import datetime
from zoneinfo import ZoneInfo
zone = ZoneInfo('Europe/Berlin')
for line in open(sys.argv[1]):
    instant, offset = map(int, line.split())
    wall = datetime.fromtimestamp(instant // 1000, zone).replace(tzinfo=None)
    now = round(wall.replace(tzinfo=zone, fold=0).timestamp() * 1000)
    nxt = instant + offset
    due = nxt - now < 1000
    wait = 60000 - now % 60000 if due else min(max(nxt - now, 1000), 600000)
    print(int(due), wait)
)",
                                                             input.str());
    std::istringstream expected(output);
    for (const auto& [instant, offset] : rows)
    {
        int due = 0;
        int64_t wait = 0;
        // The script prints one line for each row in the same order; too few lines end the test
        // here instead of comparing against stale numbers.
        ASSERT_TRUE(expected >> due >> wait);
        // The rows are not in time order, so the clock also goes backwards between them; a new
        // scheduler for each row carries nothing over.
        m_clock.SetRealTimeNanoseconds(instant * 1'000'000);
        CmRecordingArchiver archiver;
        ArchiveScheduler scheduler(m_bankManager, archiver, m_sink);
        m_target.SetNextScheduledRun(CmTimeStamp(instant + offset));
        EXPECT_EQ(Milliseconds(wait), scheduler.ProcessArchiveSchedules()) << instant << " " << offset;
        EXPECT_EQ(due == 1 ? Strings{Archived()} : Strings{}, archiver.Calls()) << instant << " " << offset;
    }
}
} // namespace
} // namespace NmDatabase
