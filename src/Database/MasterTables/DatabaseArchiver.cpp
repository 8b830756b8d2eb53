/*
 * Turns storage limits into queued work: archives are chosen bank by bank, and a chosen table
 * becomes a move task or a delete task. A limit pass groups the banks by volume, sees to the
 * volume's free space first and then checks its banks against their own size and age. The
 * scheduled run takes one bank and queues low-priority moves. Both send their selections through
 * HandleBatch, which drops tables whose live table is gone, while MoveTable fills a task straight
 * from its arguments.
 */
#include "Database/MasterTables/DatabaseArchiver.h"

#include "Database/MasterTables/ArchiveFilters.h"
#include "Database/Banks/StorageBank.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/EventSink.h"
#include "Primitives/Common/StringUtils.h"

#include <functional>
#include <set>

namespace NmDatabase
{
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
constexpr CmTimeStamp EarliestTime = CmTimeStamp::FromTicks(0);

bool HasTarget(const SmBankArchiveLink& link)
{
    return !link.m_linkedDirectory.GetPath().empty();
}

CmTimeStamp Now()
{
    CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}
} // namespace

// A base class reference need not have the address of the whole object, so callers must use this
// function instead of taking the address themselves. The number identifies a bank only while the
// object lives.
uint64_t GetBankIdentity(ImStorageBank& bank)
{
    // Tables name their bank by the address of the storage bank object; banks of other kinds
    // (stand-ins) go by their own address.
    if (auto* storageBank = dynamic_cast<CmStorageBank*>(&bank))
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(storageBank));
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&bank));
}

// One batch of selected tables: counts the tables passed over because their live table is gone
// and reports them once when the batch ends, also when it ends by an error.
class CmDatabaseArchiver::CmSkippedOperations
{
public:
    CmSkippedOperations(ImDatabaseArchives& masterTables, ImEventSink& events)
        : m_masterTables(masterTables)
        , m_events(events)
    {
    }
    ~CmSkippedOperations()
    {
        // Destructors are noexcept by default, so an exception leaving this one would terminate
        // the process.
        try
        {
            ReportSkippedOperations(m_events, m_count, m_liveTables);
        }
        catch (...)
        {
            // The report is a courtesy; the batch's own outcome stands.
        }
    }
    CmSkippedOperations(const CmSkippedOperations&) = delete;
    CmSkippedOperations& operator=(const CmSkippedOperations&) = delete;

    // False, and counted, when the archive belongs to a live table that no longer exists.
    bool HasLiveTable(const SmArchiveTableInfo& table)
    {
        if (table.m_archiveSource.empty() || m_masterTables.LiveTableExists(table.m_archiveSource))
            return true;
        ++m_count;
        // The count grows per archive while the set keeps each name once and sorted: b_1, a_1 and
        // b_2 with both sources gone give 3 and {a, b}.
        m_liveTables.insert(table.m_archiveSource);
        return false;
    }

private:
    ImDatabaseArchives& m_masterTables;
    ImEventSink& m_events;
    uint32_t m_count = 0;
    std::set<std::string> m_liveTables;
};

// The span and both limits are kept as references, so a temporary or a literal would compile here
// and leave the member dangling.
CmDatabaseArchiver::CmDatabaseArchiver(ImDatabaseArchives& masterTables, const SmRepairInfo& repairInfo,
                                       ImEventSink& events, ImBankManager& bankManager,
                                       ImArchiveTaskManager& taskManager, const CmTimeSpan& liveTableMaxSpan,
                                       const uint64_t& deleteLimit, const uint64_t& archiveLimit)
    : m_masterTables(masterTables)
    , m_repairInfo(repairInfo)
    , m_events(events)
    , m_bankManager(bankManager)
    , m_taskManager(taskManager)
    , m_liveTableMaxSpan(liveTableMaxSpan)
    , m_deleteLimit(deleteLimit)
    , m_archiveLimit(archiveLimit)
{
}

bool CmDatabaseArchiver::ApplyStorageLimits(const banks_t& banks)
{
    // Volume names compare as the UTF-16 text they are on the volume, unit by unit, with case.
    std::map<std::u16string, SmVolumeArchivePlan> volumes;
    const CmTimeStamp none;
    for (const ImBankManager::SmBankSpace& entry : banks)
    {
        const CmTimeStamp earliest = m_masterTables.GetEarliestArchiveTimeInBank(GetBankIdentity(*entry.m_bank), none);
        // A bank without archives drops out here and is not held to its size or age limit either,
        // as there is nothing to select.
        if (earliest == none)
            continue;
        const auto [volume, added] = volumes.try_emplace(NmCommon::ToUtf16(entry.m_volumeName));
        // Free space belongs to the volume, so the first bank listed sets it and later entries are
        // ignored: 0 and then 1000 bytes on one volume give 0.
        if (added)
            volume->second.m_free = entry.m_availableSpace;
        volume->second.m_banks.emplace(earliest, entry.m_bank);
    }

    for (const auto& [name, volume] : volumes)
    {
        // The delete limit is tested first: below both limits, moving is not tried.
        const uint64_t deleteLimit = m_deleteLimit;
        // One copy of each limit serves both the comparison and the subtraction, so the unsigned
        // difference cannot wrap if the setting changes in between.
        const uint64_t archiveLimit = m_archiveLimit;
        // With limits of 100 and 200, 99 free bytes ask for 1 byte by deletion, 150 ask for 50 by
        // moving where there is a target, and 200 ask for nothing.
        if (volume.m_free < deleteLimit)
            FreeSpace(volume, deleteLimit - volume.m_free, true);
        else if (volume.m_free < archiveLimit)
            FreeSpace(volume, archiveLimit - volume.m_free, false);
        if (IsStopping())
            return true;
        for (const auto& [earliest, bank] : volume.m_banks)
        {
            // Tables queued by FreeSpace are not excluded, so one table can be queued in both
            // steps of a pass.
            EnforceBankLimits(*bank);
            if (IsStopping())
                return true;
        }
    }
    return false;
}

bool CmDatabaseArchiver::ArchiveBank(ImStorageBank& sourceBank, const CmTimeSpan& archiveAge)
{
    ImDatabaseArchives::infos_t tables;
    m_masterTables.GetArchivesOfBankOlderThan(GetBankIdentity(sourceBank), tables, archiveAge);
    if (!HasTarget(sourceBank.GetArchiveLink()))
        return true;
    bool accepted = true;
    // Not stoppable: a scheduled batch is queued to its end even when the stop flag is set.
    HandleBatch(tables, false,
                [&](const SmArchiveTableInfo& table)
                {
                    // The call is made before the && so that a refusal cannot keep later tables
                    // from being queued; once false, accepted stays false. Tables skipped for a
                    // missing live table do not count as refused.
                    const bool queued = m_taskManager.CreateLowPriorityArchiveTask(
                        MakeMoveTask(sourceBank, table, ScheduledMoveReason(), false));
                    accepted = queued && accepted;
                });
    return accepted;
}

void CmDatabaseArchiver::MoveTable(const NmFile::CmDirectory& sourceBank, const std::string& tableName,
                                   const NmFile::CmDirectory& targetBank, const std::string& displayName,
                                   const std::string& baseName, uint64_t size)
{
    const SmOperationEvents events = MakeMovingTableEvents(sourceBank, tableName, displayName, baseName);
    IArchiveTaskQueue::ArchiveTaskData task;
    task.m_beginEvent = events.m_begun;
    task.m_successEvent = events.m_succeeded;
    task.m_failureEvent = events.m_failed;
    // The task goes by the display name; tableName is used only for building the events.
    task.m_tableName = displayName;
    task.m_baseName = baseName;
    task.m_sourceBank = sourceBank;
    task.m_destinationBank = targetBank;
    task.m_discardBufferedRecords = true;
    task.m_tableSize = size;
    m_taskManager.CreateArchiveTask(task);
}

bool CmDatabaseArchiver::IsStopping() const
{
    return m_repairInfo.IsCancelled();
}

// The list must come in empty, because a non-empty list is what marks a bank as chosen.
ImStorageBank* CmDatabaseArchiver::SelectFromFirstBank(const SmVolumeArchivePlan& volume, uint64_t needed,
                                                       bool deleting, ImDatabaseArchives::infos_t& tables)
{
    for (const auto& [earliest, bank] : volume.m_banks)
    {
        CmCanDeleteArchiveFilter deletable;
        // Built per bank, since having a target decides whether archives with locked stickers may
        // be taken: they may move, but not be deleted.
        CmLockedStickerWithoutArchivingFilter leaving(HasTarget(bank->GetArchiveLink()));
        // The cutoff leaves age out, so the selection goes by the bytes needed.
        m_masterTables.SelectArchivesOfBank(GetBankIdentity(*bank), needed, EarliestTime, tables,
                                            deleting ? static_cast<CmArchiveFilter*>(&deletable) : &leaving);
        // One bank per pass: the next pass sees what this one freed.
        if (!tables.empty())
            return bank;
    }
    // Goes with an empty list, so the caller's handler, which dereferences the bank, is never run
    // on null.
    return nullptr;
}

void CmDatabaseArchiver::FreeSpace(const SmVolumeArchivePlan& volume, uint64_t needed, bool deleting)
{
    ImDatabaseArchives::infos_t tables;
    ImStorageBank* bank = SelectFromFirstBank(volume, needed, deleting, tables);
    HandleBatch(tables, true,
                [&](const SmArchiveTableInfo& table)
                {
                    const SmBankArchiveLink link = bank->GetArchiveLink();
                    // Below the delete limit a target is ignored. Otherwise a table moves only if
                    // its target is attached; if not, the table stays and nothing is queued.
                    if (deleting || !HasTarget(link))
                    {
                        const bool beforeAgeLimit = IsBeforeAgeLimit(*bank, table);
                        const SmOperationReason reason =
                            deleting ? DeleteLimitDeletionReason(m_deleteLimit, beforeAgeLimit, bank->GetMaxAge())
                                     : ArchiveLimitDeletionReason(m_archiveLimit, beforeAgeLimit, bank->GetMaxAge());
                        m_taskManager.CreateDeleteTask(MakeDeleteTask(*bank, table, reason));
                    }
                    else if (m_bankManager.HasBank(link.m_linkedDirectory))
                        m_taskManager.CreateHighPriorityArchiveTask(
                            MakeMoveTask(*bank, table, ArchiveLimitMoveReason(m_archiveLimit), true));
                });
}

void CmDatabaseArchiver::EnforceBankLimits(ImStorageBank& bank)
{
    const uint64_t maxSize = bank.GetMaxSize();
    const uint64_t used = bank.GetUsedSpace();
    const CmTimeSpan maxAge = bank.GetMaxAge();
    const CmTimeStamp now = Now();
    const uint64_t identity = GetBankIdentity(bank);
    const CmTimeStamp earliest = m_masterTables.GetEarliestArchiveTimeInBank(identity, CmTimeStamp());
    const CmTimeSpan age = now - earliest;
    // Live tables are split only every so often, so an archive may hold data up to one split
    // span younger than its begin suggests.
    const CmTimeSpan limitAge = maxAge + m_liveTableMaxSpan;

    const bool sizeExceeded = maxSize != 0 && used > maxSize;
    // A maximum of zero means no limit, for size and age alike. With 2 days and a split span of 1
    // hour, an archive begun 2 days and 30 minutes ago is within the limit, one begun 2 days and 2
    // hours ago exceeds it.
    const bool ageExceeded = maxAge > CmTimeSpan() && age > limitAge;
    if (!sizeExceeded && !ageExceeded)
        return;
    // 650 bytes used of 600 ask for 50. The condition keeps the unsigned difference from wrapping
    // when only the age is exceeded.
    const uint64_t bytes = sizeExceeded ? used - maxSize : 0;
    const CmTimeStamp cutoff = ageExceeded ? now - limitAge : EarliestTime;
    // Read once for filter and handler: if their answers differed, a protected archive let through
    // for moving could be deleted.
    const bool hasTarget = HasTarget(bank.GetArchiveLink());

    ImDatabaseArchives::infos_t tables;
    CmLockedStickerWithoutArchivingFilter filter(hasTarget);
    m_masterTables.SelectArchivesOfBank(identity, bytes, cutoff, tables, &filter);
    HandleBatch(tables, true,
                [&](const SmArchiveTableInfo& table)
                {
                    if (!hasTarget)
                        m_taskManager.CreateDeleteTask(MakeDeleteTask(
                            bank, table, BankLimitDeletionReason(sizeExceeded, ageExceeded, maxSize, maxAge)));
                    else if (m_bankManager.HasBank(bank.GetArchiveLink().m_linkedDirectory))
                        m_taskManager.CreateHighPriorityArchiveTask(MakeMoveTask(
                            bank, table, BankLimitMoveReason(sizeExceeded, ageExceeded, maxSize, maxAge), false));
                });
}

void CmDatabaseArchiver::HandleBatch(const ImDatabaseArchives::infos_t& tables, bool stoppable,
                                     const std::function<void(const SmArchiveTableInfo&)>& handle)
{
    // Lives as long as the batch, so leaving the loop by break or by an exception from the handler
    // still reports.
    CmSkippedOperations skipped(m_masterTables, m_events);
    for (const SmArchiveTableInfo& table : tables)
    {
        // Tested before the live table check, so tables left over after a stop are not counted as
        // skipped.
        if (stoppable && IsStopping())
            break;
        if (skipped.HasLiveTable(table))
            handle(table);
    }
}

bool CmDatabaseArchiver::IsBeforeAgeLimit(ImStorageBank& bank, const SmArchiveTableInfo& table) const
{
    const CmTimeSpan maxAge = bank.GetMaxAge();
    // False without an age limit, as there is then nothing to be ahead of. The margin is the one
    // EnforceBankLimits uses.
    return maxAge > CmTimeSpan() && Now() - table.m_begin < maxAge + m_liveTableMaxSpan;
}

IArchiveTaskQueue::ArchiveTaskData CmDatabaseArchiver::MakeMoveTask(ImStorageBank& bank,
                                                                    const SmArchiveTableInfo& table,
                                                                    const SmOperationReason& reason,
                                                                    bool discardBufferedRecords)
{
    // Callers have checked that the link has a target; it is not tested again. Both directories,
    // the flag and the span come from this one copy.
    const SmBankArchiveLink link = bank.GetArchiveLink();
    const SmOperationEvents events = MakeArchiveEvents(bank, table, reason);
    IArchiveTaskQueue::ArchiveTaskData task;
    task.m_beginEvent = events.m_begun;
    task.m_successEvent = events.m_succeeded;
    task.m_failureEvent = events.m_failed;
    task.m_tableName = table.m_name;
    task.m_baseName = table.m_archiveSource;
    task.m_sourceBank = link.m_ownDirectory;
    task.m_destinationBank = link.m_linkedDirectory;
    task.m_pruneSubRecords = link.m_flag;
    // The link keeps the task's thinning span as its tick count.
    task.m_thinningSpan = CmTimeSpan::FromTicks(static_cast<int64_t>(link.m_value));
    task.m_discardBufferedRecords = discardBufferedRecords;
    task.m_tableSize = table.m_size;
    return task;
}

IDeleteTaskQueue::SmDeleteTaskData CmDatabaseArchiver::MakeDeleteTask(ImStorageBank& bank,
                                                                      const SmArchiveTableInfo& table,
                                                                      const SmOperationReason& reason)
{
    const SmOperationEvents events = MakeDeletionEvents(bank, table, reason);
    IDeleteTaskQueue::SmDeleteTaskData task;
    task.m_beginEvent = events.m_begun;
    task.m_successEvent = events.m_succeeded;
    task.m_failureEvent = events.m_failed;
    task.m_tableName = table.m_name;
    task.m_archiveSource = table.m_archiveSource;
    task.m_size = table.m_size;
    task.m_bankPath = bank.GetPath();
    return task;
}
} // namespace NmDatabase
