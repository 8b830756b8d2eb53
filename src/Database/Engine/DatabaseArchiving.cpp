#include "Database/Engine/Database.h"

#include "Database/Tasks/ArchiveProgressCallback.h"
#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/MasterTables/MasterTableManager.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/Event.h"
#include "Database/Core/EventSink.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Process/StopWatch.h"

#include <stdexcept>

// The archive and delete work of the database's background threads, the planning entry point of
// the archive schedule, and the archiving a client asks for. None of it runs before the stickers
// are set: until then nothing is known to be locked against removal.
namespace NmDatabase
{
namespace
{
// Archive progress names a bank by its id.
class CmBankIdLookup : public ImBankTextLookup
{
public:
    explicit CmBankIdLookup(ImBankManager& bankManager)
        : m_bankManager(bankManager)
    {
    }
    virtual ~CmBankIdLookup() = default;

    std::string GetBankText(const NmFile::CmDirectory& bank) override { return m_bankManager.GetBankId(bank); }

private:
    ImBankManager& m_bankManager;
};

// The task's failure event, its text followed by what went wrong.
SmEvent FailureEvent(const SmEvent& failure, const NmError::CmError& error)
{
    SmEvent event = failure;
    event.m_text += "\n\n" + error.GetDescription();
    return event;
}
} // namespace

bool CmDatabase::Public_TriggerArchivingOfBank(const std::string& bankPath)
{
    if (!m_workers->m_masterTableManager->IsStickersInitialized())
        return true;
    // Only names the failure event: empty when no bank holds the path.
    std::string bankId;
    try
    {
        bankId = m_workers->m_bankManager->GetBankId(NmFile::CmDirectory(bankPath));
        return m_archiveScheduler.TriggerArchivingOfBank(bankPath);
    }
    catch (const NmError::CmError& error)
    {
        m_eventSink.PostEvent(SmEvent(5088, EventSeverityError,
                                      "Triggering archiving of bank failed!\n\n" + error.GetDescription(), bankPath,
                                      bankId, "", "", ""));
        Public_CheckBanks();
        throw CmDatabaseError(QM_LOCATION, "Error triggering archiving of bank '" + bankPath + "'!", 16, error);
    }
}

std::list<SmArchiveProgressInfo> CmDatabase::Public_GetArchiveProgressInfo()
{
    std::list<SmArchiveProgressInfo> progress;
    CmBankIdLookup banks(*m_workers->m_bankManager);
    m_archiveTaskManager.GetArchiveProgressInfo(progress, banks);
    return progress;
}

NmTimeStamp::CmTimeSpan CmDatabase::RunScheduledArchiving()
{
    if (m_workers->m_masterTableManager->IsStickersInitialized())
        return m_archiveScheduler.ProcessArchiveSchedules();
    return m_archiveScheduler.GetRetryInterval();
}

void CmDatabase::DeleteTable(const IDeleteTaskQueue::SmDeleteTaskData& task)
{
    try
    {
        m_eventSink.PostEvent(task.m_beginEvent);
        const NmCommon::CmStopWatch watch;
        // The master table of the archive source removes its archive, unless a sticker locks it.
        if (m_workers->m_masterTableManager->DeleteArchiveTable(task.m_archiveSource, task.m_tableName))
            m_eventSink.PostEvent(
                AppendElapsedTime(task.m_successEvent, static_cast<uint64_t>(watch.GetElapsedMilliseconds())));
        else
            m_eventSink.PostEvent(AppendNotDeleted(task.m_successEvent));
    }
    catch (const NmError::CmError& error)
    {
        m_eventSink.PostEvent(FailureEvent(task.m_failureEvent, error));
    }
}

void CmDatabase::ArchivingBegun(const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank)
{
    if (ImStorageBank* bank = m_workers->m_bankManager->FindBank(destinationBank))
        m_eventSink.PostEvent(bank->MakeEvent(4005, EventSeverityInfo,
                                              "Archiving from bank " + sourceBank.GetPath() + " to bank " +
                                                  destinationBank.GetPath() + " begun!"));
}

void CmDatabase::ArchivingCompleted(const NmFile::CmDirectory& sourceBank, const NmFile::CmDirectory& destinationBank)
{
    if (ImStorageBank* bank = m_workers->m_bankManager->FindBank(destinationBank))
        m_eventSink.PostEvent(bank->MakeEvent(4006, EventSeverityInfo,
                                              "Archiving from bank " + sourceBank.GetPath() + " to bank " +
                                                  destinationBank.GetPath() + " completed successfully!"));
}

void CmDatabase::ArchiveTable(ImArchiveProgressCallback& progress, const IArchiveTaskQueue::ArchiveTaskData& task)
{
    bool liveTableMissing = false;
    try
    {
        const NmCommon::CmStopWatch watch;
        m_eventSink.PostEvent(task.m_beginEvent);
        progress.Begin();
        switch (m_workers->m_masterTableManager->ArchiveTable(progress, task))
        {
        case 0:
            progress.Finish();
            m_eventSink.PostEvent(
                AppendElapsedTime(task.m_successEvent, static_cast<uint64_t>(watch.GetElapsedMilliseconds())));
            break;
        case 1:
            progress.Finish();
            m_eventSink.PostEvent(task.m_successEvent);
            break;
        case 2: liveTableMissing = true; throw NmError::CmError(QM_LOCATION, "Live table for the archive is missing.");
        case 3: m_eventSink.LogInfo("Archiving cancelled"); break;
        default: throw std::logic_error("ArchiveTable missing a handler");
        }
    }
    catch (const NmError::CmError& error)
    {
        // A missing live table says nothing about the banks.
        if (!liveTableMissing)
            Public_CheckBanks();
        m_eventSink.PostEvent(FailureEvent(task.m_failureEvent, error));
    }
}
} // namespace NmDatabase
