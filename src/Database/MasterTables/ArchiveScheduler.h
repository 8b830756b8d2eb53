#pragma once

#include "Database/MasterTables/DatabaseArchiver.h"
#include "Database/Banks/BankManager.h"
#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <string>

namespace NmDatabase
{
class ImEventSink;

// The database's one entry to automatic and requested archiving: storage-limit passes from the
// disk space usage monitor, scheduled runs from the archive schedule monitor, and runs a client
// asks for. A run archives the tables of the source bank that names a target bank into it; the
// target carries the schedule and records the run. The scheduler queues nothing itself: the
// archiver does.
class IArchiveScheduler
{
public:
    // True when the pass ran to its end, false when it stopped because the database shuts down.
    virtual bool ApplyStorageLimits() = 0;
    // Runs the archive run into the bank at that path now; the bank manager's error when the path
    // is no attached bank. False when the queues refused a table that is queued or running.
    virtual bool TriggerArchivingOfBank(const std::string& bankPath) = 0;
    // Starts every due run and returns how long to wait before the next call: 1 second to 10
    // minutes.
    virtual NmTimeStamp::CmTimeSpan ProcessArchiveSchedules() = 0;
    // The wait before schedules are looked at while the database's stickers are not known yet.
    virtual NmTimeStamp::CmTimeSpan GetRetryInterval() = 0;

protected:
    ~IArchiveScheduler() = default;
};

// One limit pass or archive run plans at a time, under the scheduler's re-entrant lock; the
// tasks it queues run later on the archive pools. Schedules are read and next times computed
// outside the lock. Any thread may call.
class ArchiveScheduler final : public IArchiveScheduler
{
public:
    static constexpr NmTimeStamp::CmTimeSpan ShortestWait{0, 0, 0, 1};
    static constexpr NmTimeStamp::CmTimeSpan LongestWait{0, 0, 10, 0};
    static constexpr NmTimeStamp::CmTimeSpan RetryInterval{0, 0, 1, 0};

    // Nothing is owned; all must outlive the scheduler. Building starts nothing.
    ArchiveScheduler(ImBankManager& bankManager, IDatabaseArchiver& archiver, ImEventSink& events);
    ArchiveScheduler(const ArchiveScheduler&) = delete;
    ArchiveScheduler& operator=(const ArchiveScheduler&) = delete;

    bool ApplyStorageLimits() override;
    bool TriggerArchivingOfBank(const std::string& bankPath) override;
    NmTimeStamp::CmTimeSpan ProcessArchiveSchedules() override;
    NmTimeStamp::CmTimeSpan GetRetryInterval() override;

private:
    bool ArchiveToBank(const NmFile::CmDirectory& target);
    void RecordArchiveRun(const NmFile::CmDirectory& target);

    NmThread::CmCriticalSection m_lock;
    ImBankManager& m_bankManager;
    IDatabaseArchiver& m_archiver;
    ImEventSink& m_events;
};
} // namespace NmDatabase
