/*
 * Runs the background monitors against fakes that count or block, mostly on a simulated clock. A
 * clocked test first waits until the monitor's thread waits on the clock, then moves the time;
 * moved earlier, the time would pass before the wait began and the expected pass would not come.
 * Passes run on the monitor's own thread, so the tests wait for their counts in real time. Counts
 * that must not grow any more are mostly read after Stop, which has joined the thread by then.
 */
#include "Database/Tasks/BackgroundMonitors.h"

#include "Database/Core/ITableWriteCursor.h"

#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace NmDatabase;

namespace
{
// Counts calls and lets a test wait for the next one in real time.
class CmCounter
{
public:
    void Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_count;
        m_changed.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The ten real seconds turn a missing pass into a failed assertion instead of a hang.
        // Comparing with >= lets a pass that came before this call count as well.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_count >= count; });
    }
    int Get()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_count;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

class CmPeriodicWork : public IPeriodicWork, public CmCounter
{
public:
    explicit CmPeriodicWork(int passes)
        : m_passes(passes)
    {
    }
    virtual ~CmPeriodicWork() = default;
    bool DoPeriodicWork() override
    {
        Count();
        // With 3 passes the calls return true, true, false, so the third call is the one that ends
        // the monitor.
        return Get() < m_passes;
    }

private:
    int m_passes;
};

class CmScheduling : public IArchivingScheduling, public CmCounter
{
public:
    virtual ~CmScheduling() = default;
    NmTimeStamp::CmTimeSpan RunScheduledArchiving() override
    {
        Count();
        // One hour, far longer than the simulated time the archive test lets pass after a pass, so
        // a second pass there has to come from WakeUp.
        return NmTimeStamp::CmTimeSpan(0, 1, 0, 0);
    }
};

// A repair that runs until it is cancelled. A Stop that joined without cancelling first would hang
// on it.
class CmRepair : public IRepairExecution
{
public:
    virtual ~CmRepair() = default;
    void RepairBlocking() override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_runs;
        m_changed.notify_all();
        // The wait releases the lock, so CancelRepair can get in. The flag stays set, so a cancel
        // that comes before the wait is not lost.
        m_changed.wait(lock, [&] { return m_cancelled; });
    }
    void CancelRepair() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cancelled = true;
        ++m_cancels;
        m_changed.notify_all();
    }
    bool WaitForRuns(int runs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_runs >= runs; });
    }
    // Needed before a second run: with m_cancelled still set, RepairBlocking would return at once.
    void Rearm()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cancelled = false;
    }
    int Cancels()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_cancels;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_cancelled = false;
    int m_runs = 0;
    int m_cancels = 0;
};

const NmTimeStamp::CmTimeSpan TenSeconds(0, 0, 0, 10);
} // namespace

TEST(DiskSpaceUsageMonitor, TicksEachIntervalUntilTheWorkSaysStop)
{
    NmPlatform::CmSimulatedClock clock;
    CmPeriodicWork work(3);
    CmDiskSpaceUsageMonitor monitor;
    monitor.Start(work, TenSeconds);
    for (int tick = 1; tick <= 3; ++tick)
    {
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.AdvanceMilliseconds(9'999);
        // At 9,999 of 10,000 ms the thread must still be waiting; the last millisecond below
        // completes the interval.
        ASSERT_TRUE(clock.WaitForWaiters(1));
        EXPECT_EQ(tick - 1, work.Get()) << "not before the interval";
        clock.AdvanceMilliseconds(1);
        ASSERT_TRUE(work.WaitFor(tick));
    }
    // The third pass returned false and ended the work; Stop must still cope with a thread that
    // finished by itself.
    monitor.Stop();
    EXPECT_EQ(3, work.Get());

    // Started again, and stopped before its first interval: no tick.
    CmPeriodicWork idle(10);
    monitor.Start(idle, TenSeconds);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.AdvanceMilliseconds(5'000);
    monitor.Stop();
    EXPECT_EQ(0, idle.Get());
}

TEST(ArchiveScheduleMonitor, WakeUpCutsTheWaitShortAndStopEndsIt)
{
    NmPlatform::CmSimulatedClock clock;
    CmScheduling scheduling;
    CmArchiveScheduleMonitor monitor;
    monitor.Start(scheduling);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.AdvanceMilliseconds(999);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(0, scheduling.Get());
    clock.AdvanceMilliseconds(1);
    ASSERT_TRUE(scheduling.WaitFor(1)) << "the first pass one second after the start";
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // One minute of the hour that the first pass returned.
    clock.AdvanceMilliseconds(60'000);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(1, scheduling.Get()) << "the hour is not over";
    // The clock stands still from here to the second pass, so the wake alone causes it.
    monitor.WakeUp();
    ASSERT_TRUE(scheduling.WaitFor(2));
    monitor.Stop();
    EXPECT_EQ(2, scheduling.Get());

    // Stopped in its first second: no pass. Started again, it waits its second again.
    CmScheduling second;
    monitor.Start(second);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    monitor.Stop();
    EXPECT_EQ(0, second.Get());
    // The Stop before must leave nothing behind that cuts this new wait short.
    monitor.Start(second);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(0, second.Get());
    clock.AdvanceMilliseconds(1'000);
    ASSERT_TRUE(second.WaitFor(1));
    monitor.Stop();
}

TEST(RepairThread, StopCancelsTheRepairAndJoins)
{
    CmRepair repair;
    CmRepairThread thread;
    thread.Start(repair);
    // Makes sure that Stop meets a repair already in progress.
    ASSERT_TRUE(repair.WaitForRuns(1));
    thread.Stop();
    EXPECT_EQ(1, repair.Cancels());
    repair.Rearm();
    thread.Start(repair);
    ASSERT_TRUE(repair.WaitForRuns(2));
    thread.Stop();
    EXPECT_EQ(2, repair.Cancels());
    thread.Stop();
    EXPECT_EQ(2, repair.Cancels()) << "a stopped thread has no repair to cancel";
}

namespace
{
class CmFlushing : public IRecordFlushing, public CmCounter
{
public:
    virtual ~CmFlushing() = default;
    void FlushRecords() override { Count(); }
};
} // namespace

// Records waiting for their checkpoint are flushed one interval later, and again while more come;
// without them the monitor makes no pass and waits on no clock.
TEST(RecordFlushMonitor, FlushesAnIntervalAfterRecordsCameAndOnlyThen)
{
    NmPlatform::CmSimulatedClock clock;
    CmFlushing flushing;
    CmRecordFlushMonitor monitor;
    monitor.Start(flushing);
    // Waiting for records, on no clock: time passing alone makes no pass.
    clock.AdvanceMilliseconds(10 * RecordFlushInterval);
    // No waiter is expected on the clock here, so there is none to wait for before the count is
    // read.
    EXPECT_EQ(0, flushing.Get());

    CmRecordFlushMonitor::RecordsWaiting();
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.AdvanceMilliseconds(RecordFlushInterval - 1);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(0, flushing.Get()) << "not before the interval";
    // Comes 1 ms before the interval ends. It must not postpone the pass now due, but it asks for
    // the second one.
    CmRecordFlushMonitor::RecordsWaiting();
    clock.AdvanceMilliseconds(1);
    ASSERT_TRUE(flushing.WaitFor(1));
    // More came meanwhile: one more pass an interval later, then none.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.AdvanceMilliseconds(RecordFlushInterval);
    ASSERT_TRUE(flushing.WaitFor(2));
    // Nobody announced records since, so even ten intervals must leave the count at 2.
    clock.AdvanceMilliseconds(10 * RecordFlushInterval);
    monitor.Stop();
    EXPECT_EQ(2, flushing.Get());

    // A monitor stopped while it waits out its interval makes no pass.
    CmFlushing idle;
    monitor.Start(idle);
    CmRecordFlushMonitor::RecordsWaiting();
    ASSERT_TRUE(clock.WaitForWaiters(1));
    monitor.Stop();
    // With the monitor stopped, this call must not reach its former work.
    CmRecordFlushMonitor::RecordsWaiting();
    EXPECT_EQ(0, idle.Get());
}
