#include "Database/Engine/Database.h"

#include "Database/MasterTables/DatabaseArchiver.h"
#include "Database/MasterTables/LingeringTablesDeleter.h"
#include "Database/MasterTables/MasterTableManager.h"
#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/Event.h"
#include "Database/Core/EventSink.h"
#include "Database/Core/ITableWriteCursor.h"

#include "Primitives/Common/Location.h"
#include "Primitives/File/Directory.h"

// Disk usage of banks and file systems, the disk space usage monitor's periodic work and the
// background repair of damaged tables.
namespace NmDatabase
{
namespace
{
constexpr uint32_t DiskUsageMonitorFailedEvent = 0;
constexpr uint32_t RepairBegunEvent = 2022;
constexpr uint32_t RepairSucceededEvent = 2023;
constexpr uint32_t DiskUsageOfBankFailedEvent = 5004;

constexpr uint32_t DiskUsageErrorType = 10;
} // namespace

SmBankDiskUsage CmDatabase::Public_GetBankDiskUsage(const std::string& bankId)
{
    ImStorageBank* bank = m_workers->m_bankManager->FindBankByID(bankId);
    if (bank == nullptr)
    {
        // The bank may have gone away since the caller learnt of it.
        Public_CheckBanks();
        throw CmDatabaseError(QM_LOCATION, "Could not find bank " + bankId, DiskUsageErrorType);
    }
    try
    {
        SmBankDiskUsage usage;
        usage.m_usedBytes = bank->GetUsedSpace();
        usage.m_availableBytes = bank->GetAvailableSpace();
        usage.m_tableBytes = m_workers->m_masterTableManager->GetLockedSizeInBank(GetBankIdentity(*bank));
        return usage;
    }
    catch (const NmError::CmError& error)
    {
        m_eventSink.PostEvent(SmEvent(DiskUsageOfBankFailedEvent, EventSeverityError,
                                      "Getting disk usage of bank failed!\n\n" + error.GetDescription(), "", bankId, "",
                                      "", ""));
        throw CmDatabaseError(QM_LOCATION, "Error getting disk usage of bank " + bankId, DiskUsageErrorType);
    }
}

std::vector<SmFilesystemDiskUsage> CmDatabase::Public_ListFilesystemDiskUsage()
{
    std::vector<SmFilesystemDiskUsage> usages;
    for (const auto& [volume, banks] : m_workers->m_bankManager->GetVolumes())
    {
        SmFilesystemDiskUsage usage;
        for (const ImBankManager::SmBankSpace& space : banks)
        {
            usage.m_bankUsedBytes += space.m_bank->GetUsedSpace();
            usage.m_tableBytes += m_workers->m_masterTableManager->GetLockedSizeInBank(GetBankIdentity(*space.m_bank));
        }
        const NmFile::CmDirectory directory(volume.m_path);
        usage.m_root = NmFile::CmDirectory(directory.GetRoot());
        try
        {
            usage.m_availableBytes = NmFile::CmDirectory::GetAvailableSpace(volume.m_path);
            usage.m_totalBytes = NmFile::CmDirectory::GetTotalSpace(volume.m_path);
        }
        catch (const NmError::CmError&)
        {
            // A file system that cannot be asked is listed as empty.
            usage.m_availableBytes = 0;
            usage.m_totalBytes = 0;
        }
        usage.m_usedBytes = usage.m_totalBytes - usage.m_availableBytes;
        usages.push_back(usage);
    }
    return usages;
}

SmRepairProgress CmDatabase::Public_GetRepairInfo()
{
    return m_workers->m_repairQueue->GetProgress();
}

void CmDatabase::FlushRecords()
{
    m_workers->m_masterTableManager->FlushWriteCursors(RecordFlushInterval);
}

bool CmDatabase::DoPeriodicWork()
{
    if (!m_workers->m_masterTableManager->IsStickersInitialized())
        return true;
    try
    {
        // False when the pass stopped because the server is stopping: the monitor ends.
        if (!m_archiveScheduler.ApplyStorageLimits())
            return false;
        const NmTimeStamp::CmTimeSpan interval = m_configuration.m_liveTableCheckInterval;
        if (!interval.IsZero())
        {
            NmTimeStamp::CmTimeStamp now;
            now.SetCurrentTime();
            if (now - m_lastMaintenanceTime > interval)
            {
                m_workers->m_masterTableManager->CheckLiveTables(m_configuration.m_liveTableCheckSpan);
                m_lastMaintenanceTime = now;
            }
        }
        m_workers->m_lingeringTablesDeleter->DeleteLingeringTables();
    }
    catch (const NmError::CmError& error)
    {
        m_eventSink.PostEvent(SmEvent(DiskUsageMonitorFailedEvent, EventSeverityFatal,
                                      "Error occurred in disk usage monitor!\n\n" + error.GetDescription()));
    }
    return true;
}

void CmDatabase::RepairBlocking()
{
    m_workers->m_repairQueue->RunRepairs(
        [this] {
            m_eventSink.PostEvent(
                SmEvent(RepairBegunEvent, EventSeverityInfo, "Repairing tables in background begun!"));
        },
        [this]
        {
            m_eventSink.PostEvent(
                SmEvent(RepairSucceededEvent, EventSeverityInfo, "Repairing tables in background succeeded!"));
        },
        [this](const std::string& tableDirectory, SmRepairInfo& repairInfo)
        { m_workers->m_masterTableManager->RepairTable(tableDirectory, repairInfo); });
}

void CmDatabase::CancelRepair()
{
    m_workers->m_repairQueue->Cancel();
}
} // namespace NmDatabase
