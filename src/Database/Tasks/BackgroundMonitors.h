#pragma once

#include "Database/Tasks/BackgroundWork.h"
#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"
#include "Primitives/Thread/ThreadTimer.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>

// The three background threads of the database server. Each calls one face of the database and
// decides nothing itself; Start and Stop belong to the server's thread, and each may start again
// after a stop. All waits run on the clock in use.
namespace NmDatabase
{
// Calls the periodic disk-space work every interval, the first time one interval after Start,
// until the work returns false.
class CmDiskSpaceUsageMonitor : private NmThread::CmThreadTimer
{
public:
    CmDiskSpaceUsageMonitor() = default;
    ~CmDiskSpaceUsageMonitor() override;

    void Start(IPeriodicWork& work, const NmTimeStamp::CmTimeSpan& interval);
    // Cancels the timer and joins its thread; a running pass completes first.
    void Stop();

private:
    bool Tick(uint64_t argument) override;

    IPeriodicWork* m_work = nullptr; // written only while the thread does not run
};

// Calls the record flushing RecordFlushInterval after records came to a write cursor of any
// database in the process, and again while more come, so that no acknowledged record waits
// longer than that for the disk while its writer pauses. Without records to flush it waits
// without a time limit, and takes no part in a simulated clock's waits.
class CmRecordFlushMonitor : private NmThread::CmThread
{
public:
    CmRecordFlushMonitor();
    ~CmRecordFlushMonitor() override;

    void Start(IRecordFlushing& flushing);
    // Ends the current wait at once, lets a running pass complete and joins the thread.
    void Stop();
    // Any thread: records wait for their checkpoint. Wakes every started monitor.
    static void RecordsWaiting();

private:
    bool ThreadFunction(uint64_t argument) override;
    bool IsStopped();

    IRecordFlushing* m_flushing = nullptr;
    bool m_stop = false;
    NmThread::CmCondition m_armed{false, true};
    NmThread::CmCondition m_stopped{false, false};
    NmThread::CmCriticalSection m_lock; // guards m_stop and m_flushing
};

// Wakes a waiting schedule monitor so that its next pass runs at once.
class ImArchiveScheduleMonitor
{
public:
    virtual void WakeUp() = 0;

protected:
    ~ImArchiveScheduleMonitor() = default;
};

// Runs the scheduled archiving one second after Start, then again after the span each pass
// returns, or earlier on WakeUp.
class CmArchiveScheduleMonitor : private NmThread::CmThread, public ImArchiveScheduleMonitor
{
public:
    CmArchiveScheduleMonitor();
    ~CmArchiveScheduleMonitor() override;

    void Start(IArchivingScheduling& scheduling);
    // Ends the current wait at once, lets a running pass complete and joins the thread.
    void Stop();
    void WakeUp() override;

private:
    bool ThreadFunction(uint64_t argument) override;
    bool IsStopped();

    IArchivingScheduling* m_scheduling = nullptr;
    bool m_stop = false;
    // Auto-reset: a WakeUp or Stop during a pass ends the next wait at once.
    NmThread::CmCondition m_wakeUp{false, true};
    NmThread::CmCriticalSection m_lock; // guards m_stop and m_scheduling
};

// Repairs, once, the tables queued for repair when the database opened.
class CmRepairThread : private NmThread::CmThread
{
public:
    CmRepairThread() = default;
    ~CmRepairThread() override;

    void Start(IRepairExecution& repair);
    // Asks the running repair to end, then joins: stopping does not wait for the whole queue.
    void Stop();

private:
    bool ThreadFunction(uint64_t argument) override;

    IRepairExecution* m_repair = nullptr;
};
} // namespace NmDatabase
