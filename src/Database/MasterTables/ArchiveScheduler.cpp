#include "Database/MasterTables/ArchiveScheduler.h"

#include "Database/MasterTables/ArchiveOperationTexts.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Core/EventSink.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cstdint>
#include <limits>

namespace NmDatabase
{
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Schedules are kept in local wall-clock time, so "now" is the local time to the whole second.
CmTimeStamp LocalNowInWholeSeconds()
{
    CmTimeStamp current;
    current.SetCurrentTime();
    const NmPlatform::SmSystemTime local = current.ToSystemTime(false);
    return CmTimeStamp(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, 0, false);
}

SmEvent BankEvent(uint32_t number, uint32_t level, const std::string& text, const NmFile::CmDirectory& bank)
{
    return SmEvent(number, level, text, bank.GetPath(), std::string(), std::string(), std::string(), std::string());
}
} // namespace

ArchiveScheduler::ArchiveScheduler(ImBankManager& bankManager, IDatabaseArchiver& archiver, ImEventSink& events)
    : m_bankManager(bankManager)
    , m_archiver(archiver)
    , m_events(events)
{
}

bool ArchiveScheduler::ApplyStorageLimits()
{
    const IDatabaseArchiver::banks_t banks = m_bankManager.GetBankSpaceList();
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return !m_archiver.ApplyStorageLimits(banks);
}

bool ArchiveScheduler::TriggerArchivingOfBank(const std::string& bankPath)
{
    const NmFile::CmDirectory directory = m_bankManager.FindExistingBank(NmFile::CmDirectory(bankPath)).GetDirectory();
    return ArchiveToBank(directory);
}

CmTimeSpan ArchiveScheduler::ProcessArchiveSchedules()
{
    const std::list<ImBankManager::SmArchiveSchedule> entries = m_bankManager.GetArchiveSchedules();
    const CmTimeStamp now = LocalNowInWholeSeconds();
    const CmTimeStamp none = CmTimeStamp::FromTicks(std::numeric_limits<uint64_t>::max());
    CmTimeStamp earliest = none;
    for (const ImBankManager::SmArchiveSchedule& entry : entries)
    {
        if (!entry.m_schedule.IsEnabled())
            continue;
        try
        {
            CmTimeStamp next = entry.m_nextRun;
            // Due or overdue: an overdue bank is archived once, not once per missed run.
            if (next < now + ShortestWait)
            {
                if (!ArchiveToBank(entry.m_directory))
                    m_events.PostEvent(BankEvent(
                        ArchiveRunStillBusyEvent, EventSeverityInfo,
                        "At least one table is already being archived to bank '" + entry.m_directory.GetPath() +
                            "'! This indicates that a previous archive run was not done yet. The archive already in "
                            "progress will continue to run.",
                        entry.m_directory));
                next = entry.m_schedule.GetNextScheduleTime(now + ShortestWait);
                m_bankManager.FindExistingBank(entry.m_directory).SetNextScheduledRun(next);
            }
            if (next < earliest)
                earliest = next;
        }
        catch (const NmError::CmError& error)
        {
            m_events.PostEvent(BankEvent(ScheduleTimeUnknownEvent, EventSeverityWarning,
                                         "Could not determine next schedule time from configuration applied to '" +
                                             entry.m_directory.GetPath() + "'!\n\n" + error.GetDescription(),
                                         entry.m_directory));
        }
    }
    // Compared as time stamps: a span between far-apart stamps would not fit.
    if (earliest == none || !(earliest < now + LongestWait))
        return LongestWait;
    if (earliest < now + ShortestWait)
        return ShortestWait;
    return earliest - now;
}

CmTimeSpan ArchiveScheduler::GetRetryInterval()
{
    return RetryInterval;
}

bool ArchiveScheduler::ArchiveToBank(const NmFile::CmDirectory& target)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_bankManager.FindExistingBank(target);
    ImStorageBank* source = m_bankManager.FindBankByArchiveLink(target);
    if (source == nullptr || source->GetArchiveLink().m_linkedDirectory.GetPath().empty())
        return true;
    const bool accepted = m_archiver.ArchiveBank(*source, source->GetArchiveSpan());
    RecordArchiveRun(target);
    return accepted;
}

void ArchiveScheduler::RecordArchiveRun(const NmFile::CmDirectory& target)
{
    try
    {
        CmTimeStamp now;
        now.SetCurrentTime();
        m_bankManager.FindExistingBank(target).SetLastSuccessfulArchiveRun(now);
    }
    catch (const NmError::CmError& error)
    {
        m_events.LogError("Error setting last successful archive run of bank '" + target.GetPath() +
                          "': " + error.GetDescription());
    }
}
} // namespace NmDatabase
