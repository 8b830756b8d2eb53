/*
 * Takes record batches through the disk-space check, the write and the split decision, and closes
 * off the live table's content at the points where a new table has to begin.
 * CreateLocalArchiveInternal is the step shared by cursor opening, due splits, idle tables,
 * stickers, signing and encryption. Opening a cursor resets the disk-check state that the
 * following batches read and advance, so it comes before AddRecords. Opening, closing and
 * encryption also record in the table database what is in progress on the table.
 */
#include "Database/MasterTables/LiveTableHandler.h"

#include "Database/MasterTables/ArchiveCompletion.h"
#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/ArchiveTable.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableHelper.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventSink.h"
#include "Database/Records/Record.h"
#include "Database/Core/ITableManager.h"
#include "Database/Tables/TableDatabaseWrapper.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
constexpr uint32_t MemoryPrebuffer = 2;
constexpr uint32_t DiskPrebuffer = 1;
// Stored in the table database: OpenForWriting when a cursor is opened, ChangingConfiguration
// while EncryptTable rewrites the configuration, NothingPending when either has finished.
constexpr ITableDatabase::RecoveryAction NothingPending = 0;
constexpr ITableDatabase::RecoveryAction OpenForWriting = 2;
constexpr ITableDatabase::RecoveryAction ChangingConfiguration = 6;
constexpr uint32_t SlowSplitEvent = 3007;
constexpr uint32_t Warning = 1;
} // namespace

LiveTableHandler::LiveTableHandler(std::string name, ImEventSink* eventSink, TableHelper* tableHelper,
                                   TableDatabaseWrapper* tableDatabase, ITableCreateDelete* tableCreator,
                                   std::shared_ptr<ITableReservations> reservations,
                                   std::shared_ptr<ImTableManager> tableManager,
                                   std::shared_ptr<ITableSplitStrategy> splitStrategy, TableArchives* archives,
                                   IArchiveCompletion* archiveCompletion)
    : m_name(std::move(name))
    , m_eventSink(eventSink)
    , m_tableHelper(tableHelper)
    , m_tableDatabase(tableDatabase)
    , m_tableCreator(tableCreator)
    , m_reservations(std::move(reservations))
    , m_tableManager(std::move(tableManager))
    , m_splitStrategy(std::move(splitStrategy))
    , m_archives(archives)
    , m_archiveCompletion(archiveCompletion)
    , m_nextDiskCheck(NmTimeStamp::CmTimeStamp::FromTicks(0))
{
}

LiveTableHandler::write_cursor_t LiveTableHandler::OpenTableWriteCursor(NmInterface::ImTable& table)
{
    // Every opening starts with an empty live table.
    std::string archiveName;
    // Done before the state is changed, so a failed archive leaves no OpenForWriting mark from
    // this call.
    CreateLocalArchiveInternal(archiveName, table.GetName(), false, true);
    m_tableDatabase->UpdateTableDatabaseState(table, OpenForWriting);
    // Zero ticks lies before ordinary record times, so the first batch is due by record time;
    // clearing the flag keeps the clock rule from using the previous cursor's check.
    m_nextDiskCheck = NmTimeStamp::CmTimeStamp::FromTicks(0);
    m_diskChecked = false;
    m_splitStrategy->ResetPending();
    return table.OpenTableWriteCursor();
}

void LiveTableHandler::CloseTableWriteCursor(NmInterface::ImTable& table, write_cursor_t cursor, bool registerArchives)
{
    // Runs before this method reserves the name. The active check below waits for the reservation,
    // since another operation may have changed the table until then.
    m_archiveCompletion->CompleteAfterCommitWindow(table, registerArchives);
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(table.GetName(), true);
    table.ThrowIfNotActive();
    table.CloseTableWriteCursor(cursor);
    // Written only after the cursor has closed; if closing throws, the earlier state stays in the
    // table database.
    m_tableDatabase->UpdateTableDatabase(table, NothingPending);
}

void LiveTableHandler::AddRecords(NmInterface::ImTable& table, write_cursor_t cursor, const records_t& records,
                                  const column_ids_t& columnIds, const SmTableSplitSettings& settings)
{
    // Held over the write and the split handling, because CreateLocalArchiveInternal expects its
    // caller to hold the name.
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(table.GetName(), true);
    const bool checked = AddRecords_WriteData(table, cursor, records, columnIds, settings);
    AddRecords_TableSplitHandling(table, checked, settings);
}

bool LiveTableHandler::AddRecords_WriteData(NmInterface::ImTable& table, write_cursor_t cursor,
                                            const records_t& records, const column_ids_t& columnIds,
                                            const SmTableSplitSettings& settings)
{
    bool checked = false;
    // The first record speaks for the whole batch. An empty batch, or one whose first record is
    // null, goes to the table without a check.
    if (!records.empty() && records.front().m_record != nullptr)
    {
        const NmTimeStamp::CmTimeStamp end = records.front().m_record->GetEndTime();
        const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
        // A tick is 100 ns: a span of 20 s is 200,000,000 ticks and becomes 20,000,000,000 ns.
        const int64_t interval = settings.m_thirdTimeSpan.GetTicks() * 100;
        // The flag comes first because the stored time means nothing before the first check.
        const bool clockDue = m_diskChecked && now - m_lastDiskCheckNanoseconds >= interval;
        // With a 20 s span, a check at record time 12:00:00 makes 12:00:20 the next one due. A
        // batch ending at 12:00:05 is skipped, unless 20 s have passed on the monotonic clock. A
        // table buffering in memory is not checked and its check times stay put, so a due check
        // waits until buffering ends.
        if ((end >= m_nextDiskCheck || clockDue) &&
            !(table.GetPrebufferMode() == MemoryPrebuffer && table.IsBuffering()))
        {
            checked = true;
            // Moved before the query: a refused batch does not make the next one check again.
            m_nextDiskCheck = end + settings.m_thirdTimeSpan;
            m_lastDiskCheckNanoseconds = now;
            m_diskChecked = true;
            // A table without a bank passes, yet counts as checked. Exactly the minimum free space
            // is enough; below it the throw comes before the write, so nothing of the batch is
            // stored.
            const std::shared_ptr<CmStorageBank> bank = table.GetStorageBank();
            if (bank && bank->GetDiskAvailableSpace() < settings.m_minimumFreeDiskSpace)
                throw CmWriteCursorNoDiskSpaceError(QM_LOCATION, "Not enough disk space available to add record!", 0);
        }
    }
    table.AddRecords(cursor, columnIds, records, checked ? 1 : 0);
    return checked;
}

void LiveTableHandler::AddRecords_TableSplitHandling(NmInterface::ImTable& table, bool checked,
                                                     const SmTableSplitSettings& settings)
{
    // The table can be inactive once the write returns; it is then not split.
    if (!table.IsActive())
        return;
    // The strategy decides whether to run the function. The settings are captured by value, so the
    // function does not depend on the caller's reference.
    m_splitStrategy->HandleSplit(&table, checked,
                                 [this, settings](NmInterface::ImTable* live)
                                 {
                                     // Completion comes before the limits are tested, so it
                                     // happens even if CreateTableSplit then finds no split due.
                                     if (live->GetPrebufferMode() == DiskPrebuffer)
                                         m_archiveCompletion->CompleteAfterCommitWindow(*live, true);
                                     CreateTableSplit(*live, settings);
                                 });
}

void LiveTableHandler::CreateTableSplit(NmInterface::ImTable& table, const SmTableSplitSettings& settings)
{
    // Being called by the strategy is not enough; the size and time limits decide here.
    if (!IsTableSplitDue(table, settings.m_sizeLimit, settings.m_timeLimit))
        return;
    const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
    std::string archiveName;
    CreateLocalArchiveInternal(archiveName, table.GetName(), false, true);
    // Nanoseconds to ticks, the remainder dropped: 2,500,000,000 ns gives 25,000,000 ticks, or 2.5
    // s.
    const NmTimeStamp::CmTimeSpan took =
        NmTimeStamp::CmTimeSpan::FromTicks((NmPlatform::CmClock::MonotonicNanoseconds() - start) / 100);
    const NmTimeStamp::CmTimeSpan threshold = settings.m_slowSplitWarning;
    // A zero threshold turns the warning off, and a split taking exactly the threshold posts none.
    // A split that throws never gets here.
    if (threshold > NmTimeStamp::CmTimeSpan() && took > threshold)
        m_eventSink->PostEvent(table.GenerateEvent(SlowSplitEvent, Warning,
                                                   "Creating table split for " + table.GetName() + " took " +
                                                       took.GetAsString() + " which was above the threshold"));
}

void LiveTableHandler::CheckLiveTable(const NmTimeStamp::CmTimeSpan& span)
{
    const table_t live = m_tableManager->FindLiveTable(NmCommon::cistring_t(m_name));
    if (!live)
        return;
    if (live->IsOlderThan(span))
    {
        std::string archiveName;
        CreateLocalArchiveInternal(archiveName, m_name, false, true);
    }
}

void LiveTableHandler::CheckStickerCoverage(const std::string& name)
{
    // Without this, an unregistered name would go on to be opened in GetInitializedTable.
    if (!m_tableManager->IsTableRegistered(NmCommon::cistring_t(name)))
        return;
    // The inner block drops the table handle before archiving, so this method does not hold it
    // while the folders are exchanged.
    bool covered = false;
    {
        table_t table;
        GetInitializedTable(table, name);
        covered = m_archives->IsCoveredBySticker(table->GetTimeSlice());
    }
    if (covered)
    {
        std::string archiveName;
        CreateLocalArchiveInternal(archiveName, name, false, true);
    }
}

void LiveTableHandler::SignTable(const std::string& name, bool enable)
{
    CmTableWrapperSharedPtr handle = m_tableManager->OpenTableWrapper(NmCommon::cistring_t(name));
    if (!handle)
        throw CmTableError(QM_LOCATION, "Table '" + name + "' does not exist!", 4);
    NmInterface::ImTable& table = *handle.Get();
    table.ThrowIfNotActive();
    // Held until the table database is updated, so no other holder of this lock sees the table
    // between the split and its new setting.
    NmThread::CmCriticalSectionScope lock(table.GetLock(), true);
    // Records signed and unsigned never share a table.
    if (enable ? table.GetSigningAlgorithm() == 2 : !table.IsSigningEnabled())
        return;
    // Also reached when signing is on with an algorithm other than 2: enabling then starts a new
    // table too. The setting changes only after the archive is made, so a failure here leaves it
    // as it was.
    std::string archiveName;
    CreateLocalArchiveInternal(archiveName, name, true, true);
    if (enable)
        table.EnableSigning();
    else
        table.DisableSigning();
    table.WriteConfiguration();
    m_tableDatabase->UpdateTableDatabaseData(table);
}

void LiveTableHandler::EncryptTable(std::string& archiveName, const std::string& name,
                                    const SmEncryptionSettings& settings)
{
    const table_t live = m_tableManager->FindExistingTable(NmCommon::cistring_t(name));
    live->ThrowIfNotActive();
    NmThread::CmCriticalSectionScope lock(live->GetLock(), true);
    // Cleared first, so the early return reports that no archive was made.
    archiveName.clear();
    if (!live->EncryptionSettingsDiffer(settings))
        return;
    CreateLocalArchiveInternal(archiveName, name, true, true);
    // An empty password asks for encryption to be turned off.
    if (settings.m_password.empty())
        live->DisableEncryption();
    else
        live->EnableEncryption(settings);
    // The mark goes in before the configuration is written and is replaced afterwards. If the
    // write throws or the process stops in between, ChangingConfiguration remains recorded.
    m_tableDatabase->UpdateTableDatabase(*live, ChangingConfiguration);
    live->WriteConfiguration();
    m_tableDatabase->UpdateTableDatabase(*live, NothingPending);
}

void LiveTableHandler::GetInitializedTable(table_t& table, const std::string& name)
{
    try
    {
        m_tableHelper->OpenTable(table, name);
        m_tableHelper->CloseTable(table);
    }
    catch (const NmError::CmError& error)
    {
        // Only CmError is wrapped, with the original passed along; other exceptions leave
        // unchanged.
        throw CmTableError(QM_LOCATION, "Error opening table '" + name + "'!", 6, error);
    }
}

void LiveTableHandler::RegisterArchiveTable(const table_t& table)
{
    // The key is read from the table, so it must carry its archive source before it is passed in.
    m_archives->AddArchive(table->GetArchiveSource(), SmArchiveTable(table), true);
}
} // namespace NmDatabase
