/*
 * Runs the database's recurring background jobs on threads of their own: a timed disk check, a
 * flush of waiting records, scheduled archiving and a repair. Start stores the interface to call
 * and launches the thread or timer; Stop signals the end, waits for the thread where there is one
 * to join, and only then clears the pointer, which the thread uses without a null check. The flush
 * monitors also enter a process-wide set, through which RecordsWaiting wakes them.
 */
#include "Database/Tasks/BackgroundMonitors.h"

#include "Database/Core/ITableWriteCursor.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <atomic>
#include <mutex>
#include <set>

namespace NmDatabase
{
namespace
{
const NmTimeStamp::CmTimeSpan FirstScheduleWait(0, 0, 0, 1);
// The disk monitor names its thread once in the process, on its first tick.
std::atomic<bool> g_diskMonitorNamed{false};
// The started record flush monitors, which RecordsWaiting wakes.
std::mutex g_flushMonitorsLock;
std::set<CmRecordFlushMonitor*> g_flushMonitors;
} // namespace

CmDiskSpaceUsageMonitor::~CmDiskSpaceUsageMonitor()
{
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmDiskSpaceUsageMonitor::Start(IPeriodicWork& work, const NmTimeStamp::CmTimeSpan& interval)
{
    // Set before the timer starts, because a tick uses it unchecked.
    m_work = &work;
    CmThreadTimer::Start(interval, 0);
}

void CmDiskSpaceUsageMonitor::Stop()
{
    Cancel();
    m_work = nullptr;
}

bool CmDiskSpaceUsageMonitor::Tick(uint64_t)
{
    // The exchange tests and sets in one step, so two monitors ticking at once cannot both see
    // false.
    if (!g_diskMonitorNamed.exchange(true))
        SetThreadName("DiskSpaceUsageMonitor");
    return m_work->DoPeriodicWork();
}

CmRecordFlushMonitor::CmRecordFlushMonitor() = default;

CmRecordFlushMonitor::~CmRecordFlushMonitor()
{
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmRecordFlushMonitor::Start(IRecordFlushing& flushing)
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        m_flushing = &flushing;
        m_stop = false;
    }
    // Undoes the signal of an earlier Stop, which would otherwise end the new thread at its first
    // interval wait.
    m_stopped.Reset();
    {
        std::lock_guard<std::mutex> guard(g_flushMonitorsLock);
        g_flushMonitors.insert(this);
    }
    Run(0);
}

void CmRecordFlushMonitor::Stop()
{
    {
        // Leaves the set first: RecordsWaiting touches monitors only under this lock, so
        // afterwards it cannot reach one that is being destroyed.
        std::lock_guard<std::mutex> guard(g_flushMonitorsLock);
        g_flushMonitors.erase(this);
    }
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        m_stop = true;
    }
    // The thread may be in either of its two waits, so both events are set, after the stop flag
    // that it checks on waking.
    m_stopped.Set();
    m_armed.Set();
    // Joined without holding the monitor's lock, which the thread takes in IsStopped and would
    // otherwise wait for forever.
    Join();
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_flushing = nullptr;
}

void CmRecordFlushMonitor::RecordsWaiting()
{
    std::lock_guard<std::mutex> guard(g_flushMonitorsLock);
    for (CmRecordFlushMonitor* monitor : g_flushMonitors)
        monitor->m_armed.Set();
}

bool CmRecordFlushMonitor::IsStopped()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_stop;
}

bool CmRecordFlushMonitor::ThreadFunction(uint64_t)
{
    SetThreadName("RecordFlushMonitor");
    const auto interval = NmTimeStamp::CmTimeSpan::FromTicks(static_cast<int64_t>(RecordFlushInterval) *
                                                             NmTimeStamp::CmTimeSpan::TicksPerMillisecond);
    while (true)
    {
        // Sleeps until records are reported, then waits out the interval, so records arriving
        // meanwhile share one flush. A stop during either wait leaves the loop without a further
        // flush.
        m_armed.Wait();
        if (IsStopped() || m_stopped.Wait(interval))
            break;
        IRecordFlushing* flushing = nullptr;
        {
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            flushing = m_flushing;
        }
        // Called outside the lock, so Stop can set its flag while a flush is running.
        flushing->FlushRecords();
    }
    return false;
}

CmArchiveScheduleMonitor::CmArchiveScheduleMonitor() = default;

CmArchiveScheduleMonitor::~CmArchiveScheduleMonitor()
{
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmArchiveScheduleMonitor::Start(IArchivingScheduling& scheduling)
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        m_scheduling = &scheduling;
        m_stop = false;
    }
    // A restart waits its first second again, whatever woke the last run.
    m_wakeUp.Reset();
    Run(0);
}

void CmArchiveScheduleMonitor::Stop()
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        m_stop = true;
    }
    m_wakeUp.Set();
    Join();
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_scheduling = nullptr;
}

void CmArchiveScheduleMonitor::WakeUp()
{
    m_wakeUp.Set();
}

bool CmArchiveScheduleMonitor::IsStopped()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_stop;
}

bool CmArchiveScheduleMonitor::ThreadFunction(uint64_t)
{
    SetThreadName("ArchiveScheduleMonitor");
    m_wakeUp.Wait(FirstScheduleWait);
    // Checked after each wait, so a stop within the first second ends the thread before any
    // archiving is scheduled.
    while (!IsStopped())
    {
        IArchivingScheduling* scheduling = nullptr;
        {
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            scheduling = m_scheduling;
        }
        // Each run returns how long to wait for the next; WakeUp or Stop cuts that wait short.
        m_wakeUp.Wait(scheduling->RunScheduledArchiving());
    }
    return true;
}

CmRepairThread::~CmRepairThread()
{
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmRepairThread::Start(IRepairExecution& repair)
{
    m_repair = &repair;
    Run(0);
}

void CmRepairThread::Stop()
{
    // The repair blocks its thread, so it is cancelled before the join. The pointer is null before
    // a start and after a stop, which lets the destructor call Stop again.
    if (m_repair)
        m_repair->CancelRepair();
    Join();
    m_repair = nullptr;
}

bool CmRepairThread::ThreadFunction(uint64_t)
{
    SetThreadName("RepairThread");
    // One repair for each start: the thread ends when the call returns.
    m_repair->RepairBlocking();
    return true;
}
} // namespace NmDatabase
