/*
 * Moves the records of one source table into a new archive of its live table, in phases: settle
 * the source's buffered records, create the archive, fill it by copy or by pruning, then make it
 * take the source's place and delete the source. The archive is created with the discard action
 * pending, and the source stays the valid table until Finish replaces the entry, so a run cut off
 * earlier loses no records. Tables are closed between phases and opened again by name, with
 * SmArchivePreparation carrying what was read from the source. The reservations last for the whole
 * run.
 */
#include "Database/MasterTables/ArchiveExecution.h"

#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/ArchiveTables/TableDurability.h"
#include "Database/ArchiveTables/TableHelper.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/PruningSettings.h"
#include "Database/Core/ITable.h"
#include "Database/Core/ITableManager.h"
#include "Database/Tables/RepairName.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Primitives/Common/FipsMode.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
// Actions noted in the table database as pending for a table: set before work that could be cut
// off, and replaced once it is done.
constexpr ITableDatabase::RecoveryAction NothingPending = 0;
constexpr ITableDatabase::RecoveryAction Discard = 1;
constexpr ITableDatabase::RecoveryAction Repair = 2;
constexpr uint32_t DesAlgorithm = 1;

using table_t = std::shared_ptr<NmInterface::ImTable>;

// Closes the table when an error passes, unless it was closed on the way.
class CmCloseOnError
{
public:
    // Keeps a reference to the caller's pointer, not a copy, so a table put there later by
    // ReopenTable is the one closed. The pointer must be declared before this object.
    CmCloseOnError(TableHelper& helper, table_t& table)
        : m_helper(helper)
        , m_table(table)
    {
    }
    ~CmCloseOnError()
    {
        if (m_table && m_armed)
        {
            // An exception leaving a destructor would end the process.
            try
            {
                m_helper.CloseTable(m_table);
            }
            catch (const NmError::CmError&)
            {
                // The error that brought us here is the one the caller needs.
            }
        }
    }
    CmCloseOnError(const CmCloseOnError&) = delete;
    CmCloseOnError& operator=(const CmCloseOnError&) = delete;

    // Closes the table now.
    void Close()
    {
        // Disarmed first, so that a close that throws is not tried a second time by the
        // destructor.
        m_armed = false;
        m_helper.CloseTable(m_table);
    }

private:
    TableHelper& m_helper;
    table_t& m_table;
    bool m_armed = true;
};

// Throws instead of returning null, so callers may use the wrapper without a check.
CmTableWrapperSharedPtr OpenThroughManager(ImTableManager& manager, const std::string& name)
{
    CmTableWrapperSharedPtr table = manager.OpenTableWrapper(name);
    if (!table)
        throw CmDatabaseError(QM_LOCATION, "Logic error: Table passed was null", 0);
    return table;
}
} // namespace

// The four raw pointers are not owned and must outlive this object; the two shared ones are kept
// alive by it.
ArchiveExecution::ArchiveExecution(std::shared_ptr<ImTableManager> tableManager, TableArchives* archives,
                                   TableHelper* helper, TableDatabaseWrapper* tableDatabase,
                                   ITableCreateDelete* createDelete, std::shared_ptr<ITableReservations> reservations)
    : m_tableManager(std::move(tableManager))
    , m_archives(archives)
    , m_helper(helper)
    , m_tableDatabase(tableDatabase)
    , m_createDelete(createDelete)
    , m_reservations(std::move(reservations))
{
}

// For a live table "Cam" the name is "Cam_ARCHIVE_" and the text of the end time. It needs a real
// end time, which an empty source does not have; Archive returns before this for one.
std::string ArchiveExecution::MakeArchiveName(const std::string& liveTableName, const NmTimeStamp::CmTimeStamp& endTime)
{
    return liveTableName + "_ARCHIVE_" + MakeTimeStampText(endTime.ToSystemTime(false));
}

int32_t ArchiveExecution::Archive(ImArchiveProgressCallback& progress, const task_t& task)
{
    // Holds the source until the function returns, by any path; the new table is created under the
    // same scope.
    TableReservationsScope scope(*m_reservations, task.m_tableName);
    const SmArchivePreparation prep = Archive_PrepareToArchive(task);
    if (prep.m_liveTableMissing)
        return LiveTableMissing;
    // Without records there is nothing to copy, so the source just goes: out of the register
    // first, so that browsing is no longer led to it, then from disk.
    if (prep.m_sourceEmpty)
    {
        m_archives->RemoveArchive(prep.m_liveTableName, task.m_tableName, true);
        m_createDelete->DeleteReservedTable(task.m_tableName);
        return SourceWasEmpty;
    }
    const std::string archiveName = CreateArchiveTable(scope, task, prep);
    try
    {
        // False means the copy was cancelled. Only the new table is deleted; the source stays
        // registered and can be archived again.
        if (!Fill(progress, task, prep, archiveName))
        {
            m_createDelete->DeleteReservedTableWithLaterCleanup(archiveName);
            return CopyCancelled;
        }
    }
    catch (const NmError::CmError&)
    {
        // The source keeps every record; the half-filled table must not outlive the run. Its row
        // still says discard when this fails too, and the caller needs the first error.
        try
        {
            m_createDelete->DeleteReservedTableWithLaterCleanup(archiveName);
        }
        catch (const NmError::CmError&)
        {
        }
        throw;
    }
    // Outside the try on purpose: once the switch has begun the archive may already be the table
    // that counts, so an error here must not delete it.
    Finish(prep.m_storageId, task.m_tableName, archiveName, prep.m_liveTableName);
    m_archives->RemoveArchive(prep.m_liveTableName, task.m_tableName, true);
    m_createDelete->DeleteReservedTable(task.m_tableName);
    return Archived;
}

SmArchivePreparation ArchiveExecution::Archive_PrepareToArchive(const task_t& task)
{
    // Everything the later phases need to know of the source is gathered here, because it is
    // closed before they run.
    SmArchivePreparation prep;
    table_t source;
    m_helper->OpenReservedTable(source, task.m_tableName);
    CmCloseOnError closer(*m_helper, source);
    source->ThrowIfNotActive();
    prep.m_liveTableName = task.m_baseName;
    if (!m_tableManager->FindLiveTable(task.m_baseName))
    {
        closer.Close();
        prep.m_liveTableMissing = true;
        return prep;
    }
    if (source->HasBufferedRecords())
    {
        // Marked before any record is removed, so an interruption leaves the table down for
        // repair; the mark is taken back only after the reopened table is registered.
        m_tableDatabase->UpdateTableDatabaseState(*source, Repair);
        // Without the discard flag only what lies before the commit window goes; the rest may
        // still be committed by its writer.
        source->RemoveBufferedAndOutdatedRecords(task.m_discardBufferedRecords, source->GetBufferedTimeSpan());
        m_helper->ReopenTable(source);
        // The register must hold the reopened table, not the state from before the removal.
        m_archives->ReplaceArchive(prep.m_liveTableName, task.m_tableName, source);
        m_tableDatabase->UpdateTableDatabase(*source, NothingPending);
    }
    // Asked again after the removal: without the discard flag, records inside the commit window
    // remain, and archiving is refused rather than leaving them behind.
    if (source->HasBufferedRecords())
        throw CmDatabaseError(QM_LOCATION,
                              task.m_discardBufferedRecords
                                  ? "Table contains buffered records even though we have just removed them all!"
                                  : "Table contains buffered records within the commit window and cannot be "
                                    "archived at this moment!",
                              0);
    prep.m_storageId = source->GetStorageId();
    prep.m_description = source->GetDescription();
    prep.m_group = source->GetGroup();
    prep.m_sourceEmpty = source->IsEmptyOfRecords(false);
    prep.m_encryption = source->GetEncryptionSettings();
    prep.m_prune = DecidePruning(task.m_tableName, task);
    // An empty source has no end time to ask for.
    if (!prep.m_sourceEmpty)
        prep.m_endTime = source->GetEndTime();
    closer.Close();
    return prep;
}

// Pruning needs all of these: the task asks for it, the live table permits it, the source has no
// sticker flag, and FIPS mode does not rule out its cipher. Otherwise the run falls back to a
// plain copy without an error.
bool ArchiveExecution::DecidePruning(const std::string& sourceName, const task_t& task)
{
    if (!task.m_pruneSubRecords && task.m_thinningSpan.IsZero())
        return false;
    const CmTableWrapperSharedPtr source = OpenThroughManager(*m_tableManager, sourceName);
    // A source that is itself an archive follows the setting of the live table it came from.
    const bool permitted =
        source->IsLiveTable()
            ? source->IsArchivePruningEnabled()
            : m_tableManager->FindExistingTable(source->GetArchiveSource())->IsArchivePruningEnabled();
    if (!permitted || source->GetStickerFlag())
        return false;
    // DES is not an approved cipher: records re-encrypted by a pruning run would break the mode.
    return !NmCommon::IsFipsModeEnabled() || source->GetEncryptionSettings().m_algorithm != DesAlgorithm;
}

std::string ArchiveExecution::CreateArchiveTable(TableReservationsScope& scope, const task_t& task,
                                                 const SmArchivePreparation& prep)
{
    table_t archive;
    // The pending discard stays with the new table until Finish, so one left half filled is known
    // as such.
    m_createDelete->CreateArchiveTable(archive, scope, prep.m_liveTableName,
                                       MakeArchiveName(prep.m_liveTableName, prep.m_endTime), task.m_destinationBank,
                                       prep.m_description, prep.m_group, Discard);
    CmCloseOnError closer(*m_helper, archive);
    // Later phases use the name the table reports, not the one asked for.
    const std::string name = archive->GetName();
    if (prep.m_prune)
    {
        // The records it receives are encrypted as the source's were.
        archive->EnableEncryption(prep.m_encryption);
        // Fill opens the table again by name, so the encryption has to be written before the
        // close.
        archive->WriteConfiguration();
    }
    closer.Close();
    return name;
}

bool ArchiveExecution::Fill(ImArchiveProgressCallback& progress, const task_t& task, const SmArchivePreparation& prep,
                            const std::string& archiveName)
{
    if (!prep.m_prune)
    {
        // The copy rewrites the new table's folder and reloads it: the table must not be open.
        const table_t archive = m_tableManager->FindExistingTable(archiveName);
        const CmTableWrapperSharedPtr source = OpenThroughManager(*m_tableManager, task.m_tableName);
        return archive->ArchiveFrom(*source.Get(), progress);
    }
    CheckReserved(*m_reservations, task.m_tableName);
    CheckReserved(*m_reservations, archiveName);
    const CmTableWrapperSharedPtr archive = OpenThroughManager(*m_tableManager, archiveName);
    const CmTableWrapperSharedPtr source = OpenThroughManager(*m_tableManager, task.m_tableName);
    SmPruningSettings pruning;
    pruning.m_keepFirstSubRecord = task.m_pruneSubRecords;
    pruning.m_interval = task.m_thinningSpan;
    archive->ArchiveWithPruningFrom(*source.Get(), progress, pruning, prep.m_liveTableName);
    // The pruning run reports no cancelling: it either completes or throws.
    return true;
}

void ArchiveExecution::Finish(const std::string& storageId, const std::string& sourceName,
                              const std::string& archiveName, const std::string& liveTableName)
{
    table_t archive;
    m_helper->OpenReservedTable(archive, archiveName);
    CmCloseOnError closer(*m_helper, archive);
    // Registered before the source is taken out, so the records can be found through one of the
    // two at every moment.
    m_archives->AddArchiveTable(liveTableName, archive);
    archive->WriteCacheInformation();
    // The transaction below makes the source a table to discard: every file and folder name of
    // the new table must be on disk before it, or a power loss keeps neither table whole.
    SyncTableFolder(archive->GetDirectoryObject());
    m_tableDatabase->ReplaceTableDatabaseEntry(storageId, sourceName, *archive);
    closer.Close();
}
} // namespace NmDatabase
