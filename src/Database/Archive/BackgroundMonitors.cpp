/*
 * Runs three kinds of background work: a periodic tick, a loop that sleeps for as long as its last
 * scheduling run asked, and a single blocking repair. Each Start stores a pointer to the caller's
 * object before the thread or timer begins, and each Stop clears it only after the thread has been
 * told to end, so that object must outlive the run.
 */
#include "Database/Archive/BackgroundMonitors.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <atomic>

namespace NmDatabase
{
namespace
{
const NmTimeStamp::CmTimeSpan FirstScheduleWait(0, 0, 0, 1);
// The disk monitor names its thread once in the process, on its first tick.
std::atomic<bool> g_diskMonitorNamed{false};
} // namespace

CmDiskSpaceUsageMonitor::~CmDiskSpaceUsageMonitor()
{
    // An error leaving a destructor would end the process, so a CmError from Stop is dropped here.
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
    if (!g_diskMonitorNamed.exchange(true))
        SetThreadName("DiskSpaceUsageMonitor");
    return m_work->DoPeriodicWork();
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
        // The flag goes up before the event is set, so the woken thread finds it in IsStopped and
        // leaves its loop. Join runs outside the lock because that thread takes the lock too.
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
    while (!IsStopped())
    {
        IArchivingScheduling* scheduling = nullptr;
        {
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            scheduling = m_scheduling;
        }
        // The call returns how long to sleep; WakeUp or Stop cuts the wait short.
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
    // Null after an earlier Stop, as when the destructor follows one. The repair is cancelled
    // first so that Join need not wait for all of it.
    if (m_repair)
        m_repair->CancelRepair();
    Join();
    m_repair = nullptr;
}

bool CmRepairThread::ThreadFunction(uint64_t)
{
    SetThreadName("RepairThread");
    m_repair->RepairBlocking();
    return true;
}
} // namespace NmDatabase
