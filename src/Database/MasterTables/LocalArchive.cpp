#include "Database/MasterTables/LiveTableHandler.h"

#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/ArchiveTables/TableDurability.h"
#include "Database/ArchiveTables/TableHelper.h"
#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/ColumnStore/TableColumnSlices.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITableManager.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/File/PathText.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <exception>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A split turns the live table's content into a new archive without copying a record: an empty
// archive table is made beside the live table, the live columns let go of their files, and the
// two folders change places by three renames through a "_TEMP" folder. The folder that held the
// records becomes the archive's, the new empty one the live table's, and each table object then
// reloads from the folder it owns.
//
// The order is what a crash at any point relies on. Each folder carries the "config.xml" it needs
// where it stands: the new folder the live table's settings before it can become the live folder,
// the "_TEMP" folder the same settings with the live table as archive source before it can become
// an archive. Every rename is durable (the bank folder synced) before the table database is told,
// and the rows say what recovery finds: the "_TEMP" row and the live row at 5 from before the
// live folder moves away until the exchange is over, the archive's row at 1 (discard) until its
// folder holds the records. Each row write is a synchronous transaction of its own, so the live
// row keeps 5 (for a missing live folder, rebuilt from its row) until it gets its new data.
namespace NmDatabase
{
namespace
{
constexpr ITableDatabase::RecoveryAction NothingPending = 0;
constexpr ITableDatabase::RecoveryAction Discard = 1;
constexpr ITableDatabase::RecoveryAction OpenForWriting = 2;
constexpr ITableDatabase::RecoveryAction FolderExchange = 5;
constexpr const char* TempTableSuffix = "_TEMP";

using table_t = ILiveTableHandler::table_t;

// The locks a split holds: the live table's first, then each live column's, let go in that order.
class CmLockHolders
{
public:
    CmLockHolders() = default;
    CmLockHolders(const CmLockHolders&) = delete;
    CmLockHolders& operator=(const CmLockHolders&) = delete;
    ~CmLockHolders() { Release(); }

    void Add(NmThread::CmCriticalSection& section)
    {
        m_scopes.push_back(std::make_unique<NmThread::CmCriticalSectionScope>(section, true));
    }
    void Release()
    {
        while (!m_scopes.empty())
            m_scopes.pop_front();
    }

private:
    std::list<std::unique_ptr<NmThread::CmCriticalSectionScope>> m_scopes;
};

// One live column while its folder changes hands.
struct SmColumnTurn
{
    std::string m_name;
    CmTableColumn* m_live = nullptr;
    CmColumnBank* m_archiveBank = nullptr;
    bool m_continues = false;
    // Where and in which state the archived records end, for the continuation record.
    NmTimeStamp::CmTimeStamp m_lastEnd;
    uint64_t m_lastMetaData = 0;
    SmColumnHandover m_handover;
    bool m_handedOver = false;
    // Which of the column's records are still buffered: its files do not say, so the runs go
    // with the records to the archive's column.
    std::unique_ptr<CmTableColumnSlices> m_bufferedRuns;
};

// The split's hold on an archive that takes buffered records over, given back however the split
// ends. An archive that is not kept loses the mark as well.
class CmPendingHold
{
public:
    explicit CmPendingHold(NmInterface::ImTable& archive)
        : m_archive(&archive)
    {
        m_archive->SetHasPendingRecords(true);
    }
    CmPendingHold(const CmPendingHold&) = delete;
    CmPendingHold& operator=(const CmPendingHold&) = delete;
    ~CmPendingHold() { Release(); }

    void Release()
    {
        if (m_archive == nullptr)
            return;
        NmInterface::ImTable* archive = m_archive;
        m_archive = nullptr;
        try
        {
            archive->ReleasePendingHold();
        }
        catch (const NmError::CmError&)
        {
            // The table's last close is all that can fail, and nothing is left to give back.
        }
    }
    void Abandon()
    {
        if (m_archive != nullptr)
            m_archive->SetHasPendingRecords(false);
        Release();
    }

private:
    NmInterface::ImTable* m_archive;
};

void MoveFolderDurably(const std::string& from, const std::string& to, const NmFile::CmDirectory& bank)
{
    CmDatabaseStorage::MoveFolderWithRetry(from, to);
    SyncBankFolder(bank);
}

// Every live column lets go of its files; the archive gets an empty column of each name.
void PrepareColumnHandover(NmInterface::ImTable& live, NmInterface::ImTable& archive,
                           const std::list<std::string>& columnNames, CmLockHolders& locks,
                           std::vector<SmColumnTurn>& turns, std::vector<std::string>& emptyColumns)
{
    const NmTimeStamp::CmTimeSlice slice = live.GetTimeSlice();
    for (const std::string& name : columnNames)
    {
        SmColumnTurn& turn = turns.emplace_back();
        turn.m_name = name;
        turn.m_live = live.OpenTableColumn(NmCommon::cistring_t(name));
        locks.Add(turn.m_live->GetCriticalSection());
        // Counted by the open column, buffered records included: the column bank's account of a
        // table restored from its folder may not know its records yet.
        if (turn.m_live->GetNumberOfRecords(true) == 0)
            emptyColumns.push_back(name);
        turn.m_continues = turn.m_live->PrepareSplit(slice);
        if (turn.m_continues)
        {
            turn.m_lastEnd = turn.m_live->GetLastTimeSlice().GetEnd();
            turn.m_lastMetaData = turn.m_live->GetFirstAndLastMetaData().m_lastMetaData;
        }
        if (turn.m_live->HasBufferedRecords())
        {
            turn.m_bufferedRuns =
                std::make_unique<CmTableColumnSlices>(turn.m_live->GetColumnType(), NmTimeStamp::CmTimeSpan());
            turn.m_live->SwapTimeSlices(*turn.m_bufferedRuns);
        }
        turn.m_live->PrepareForHandover(turn.m_handover);
        turn.m_handedOver = true;
        NmInterface::ImTableColumn* created = archive.CreateTableColumn(NmCommon::cistring_t(name));
        turn.m_archiveBank = dynamic_cast<CmTableColumn&>(*created).GetColumnBank();
        archive.CloseTableColumn(created);
    }
}

// The live columns take their files back as they were, after a split that did not happen.
void RestoreColumns(NmInterface::ImTable& live, std::vector<SmColumnTurn>& turns)
{
    for (SmColumnTurn& turn : turns)
    {
        try
        {
            if (turn.m_handedOver)
                turn.m_live->FinishHandover(turn.m_handover);
            if (turn.m_bufferedRuns)
                turn.m_live->SwapTimeSlices(*turn.m_bufferedRuns);
            live.CloseTableColumn(turn.m_live);
        }
        catch (const NmError::CmError&)
        {
            // The column keeps its latched error; the split's own error is the one to report.
        }
    }
    turns.clear();
}

// Each in-memory table and column takes over the account of the folder it now owns.
void SwapTableAccounting(NmInterface::ImTable& live, NmInterface::ImTable& archive,
                         const std::vector<SmColumnTurn>& turns, const std::string& liveName)
{
    live.ExchangeBankContents(archive);
    for (const SmColumnTurn& turn : turns)
        turn.m_live->GetColumnBank()->ExchangeContents(*turn.m_archiveBank);
    archive.CopyConfigurationFrom(live, liveName);
}

// The archive's columns that took buffered records over learn which they are. They stay open
// until the archive's last close, which its pending mark holds off while records are buffered.
void HandOverBufferedRuns(NmInterface::ImTable& archive, std::vector<SmColumnTurn>& turns)
{
    for (SmColumnTurn& turn : turns)
        if (turn.m_bufferedRuns)
            archive.OpenTableColumn(NmCommon::cistring_t(turn.m_name))->SwapTimeSlices(*turn.m_bufferedRuns);
}

// The live columns reopen on their new, empty folders, each sequence column continued from the
// archive's last record. The first failure deactivates the live table and is returned.
std::exception_ptr FinishColumnHandover(NmInterface::ImTable& live, std::vector<SmColumnTurn>& turns,
                                        bool addContinuation)
{
    for (SmColumnTurn& turn : turns)
    {
        try
        {
            turn.m_live->FinishHandover(turn.m_handover);
            turn.m_handedOver = false;
            if (addContinuation && turn.m_continues)
                turn.m_live->AddContinuationRecord(turn.m_lastEnd, turn.m_lastMetaData);
            live.CloseTableColumn(turn.m_live);
        }
        catch (const NmError::CmError&)
        {
            const std::exception_ptr error = std::current_exception();
            live.Deactivate();
            return error;
        }
    }
    return nullptr;
}
} // namespace

std::string LiveTableHandler::GetTempTableName(const std::string& name)
{
    return name + TempTableSuffix;
}

void LiveTableHandler::CreateLocalArchiveInternal(std::string& archiveName, const std::string& liveName,
                                                  bool checkEmptyArgument, bool addContinuation)
{
    try
    {
        CreateLocalArchive(archiveName, liveName, checkEmptyArgument, addContinuation);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error creating local archive of '" + liveName, 18, error);
    }
}

void LiveTableHandler::CreateLocalArchive(std::string& archiveName, const std::string& liveName,
                                          bool checkEmptyArgument, bool addContinuation)
{
    archiveName.clear();
    const std::string name = m_tableManager->MakeUniqueLocalArchiveName(NmCommon::cistring_t(liveName));
    if (m_tableHelper->TableExists(name, true))
        throw CmTableError(QM_LOCATION, "Table '" + name + "' already exists!", 3);
    TableReservationsScope scope(*m_reservations);
    scope.AddTable(name, false);
    const table_t keep = m_tableManager->FindExistingTable(NmCommon::cistring_t(liveName));
    table_t live;
    m_tableHelper->OpenReservedTable(live, liveName);
    bool liveOpen = true;
    CmLockHolders locks;
    try
    {
        live->ThrowIfNotActive();
        if (!live->IsLiveTable())
            throw NmError::CmError(QM_LOCATION, "Cannot create a local archive of a table that is already an archive!");
        if (live->IsEmptyOfRecords(checkEmptyArgument) || live->IsMarkedTemporary())
        {
            liveOpen = false;
            m_tableHelper->CloseTable(live);
            return;
        }
        locks.Add(live->GetLock());
        const std::list<std::string> columnNames = live->GetColumnNames();
        live->SignPendingRecords();

        const NmFile::CmDirectory bank(live->GetParentDirectory());
        const std::string tempName = GetTempTableName(liveName);
        const std::string tempFolder = NmFile::NmPathText::Join(bank.GetPath(), tempName);
        // A "_TEMP" folder left by an earlier split goes first: the bank sync that makes the new
        // folder's name durable makes its removal durable too, before any row says 5.
        CmDatabaseStorage::RemoveFolderIfExistsWithRetry(tempFolder);
        table_t archive;
        m_tableCreator->CreateLocalArchiveTable(archive, scope, liveName, name, bank, live->GetDescription(),
                                                live->GetGroup(), Discard, 0, std::string());
        std::vector<SmColumnTurn> turns;
        std::vector<std::string> emptyColumns;
        turns.reserve(columnNames.size());
        std::optional<CmPendingHold> pendingHold;
        try
        {
            PrepareColumnHandover(*live, *archive, columnNames, locks, turns, emptyColumns);
            for (const SmColumnTurn& turn : turns)
                if (turn.m_bufferedRuns && !pendingHold)
                    pendingHold.emplace(*archive);
            m_tableHelper->CloseTable(archive);
            // The new folder will be the live folder: it carries the live table's settings first.
            // It is whole on disk before it moves. It was made whole with its name in the bank,
            // and each column folder made since came with its indexes synced: the names in the
            // folder and the settings' display-name file are what is left.
            live->GetBank()->WriteConfigurationTo(archive->GetDirectoryObject(), std::string(), *archive->GetBank());
            SyncTableFolderNames(archive->GetDirectoryObject());
        }
        catch (const NmError::CmError&)
        {
            RestoreColumns(*live, turns);
            if (pendingHold)
                pendingHold->Abandon();
            if (archive->IsOpen())
                m_tableHelper->CloseTable(archive);
            m_tableCreator->DeleteReservedTable(name);
            throw;
        }

        const std::string liveFolder = live->GetDirectory();
        const std::string archiveFolder = archive->GetDirectory();
        const std::string storageId = TableCreateDelete::GetStorageId(*live);
        try
        {
            m_tableDatabase->AddToTableDatabase(storageId, tempName, FolderExchange);
            m_tableDatabase->UpdateTableDatabaseState(*live, FolderExchange);
            try
            {
                CmDatabaseStorage::MoveFolderWithRetry(liveFolder, tempFolder);
            }
            catch (const NmError::CmError&)
            {
                // Nothing moved: the rows say so again.
                m_tableDatabase->RemoveFromTableDatabase(storageId, tempName);
                m_tableDatabase->UpdateTableDatabaseState(*live, OpenForWriting);
                throw;
            }
            SyncBankFolder(bank);
            // The records' folder will be the archive: it names the live table as its source
            // before it can get there.
            live->GetBank()->WriteConfigurationTo(NmFile::CmDirectory(tempFolder), liveName, *live->GetBank());
            MoveFolderDurably(archiveFolder, liveFolder, bank);
            m_tableDatabase->UpdateTableDatabaseState(*archive, OpenForWriting);
            MoveFolderDurably(tempFolder, archiveFolder, bank);
            m_tableDatabase->RemoveFromTableDatabase(storageId, tempName);
        }
        catch (const NmError::CmError&)
        {
            // What moved stays moved; the rows left at 5 are settled at the next load.
            if (pendingHold)
                pendingHold->Abandon();
            try
            {
                m_tableCreator->DeleteReservedTable(name);
            }
            catch (const NmError::CmError&)
            {
                // Its row says what is left of it.
            }
            RestoreColumns(*live, turns);
            throw;
        }

        SwapTableAccounting(*live, *archive, turns, liveName);
        HandOverBufferedRuns(*archive, turns);
        m_tableDatabase->UpdateTableDatabase(*live, OpenForWriting);
        live->WriteConfiguration();
        archive->WriteConfiguration();
        const std::exception_ptr deferred = FinishColumnHandover(*live, turns, addContinuation);

        locks.Release();
        liveOpen = false;
        m_tableHelper->CloseTable(live);
        if (!emptyColumns.empty())
        {
            table_t opened;
            m_tableHelper->OpenReservedTable(opened, name);
            for (const std::string& column : emptyColumns)
                opened->DeleteTableColumn(NmCommon::cistring_t(column));
            m_tableHelper->CloseTable(opened);
        }
        archive->WriteCacheInformation();
        // The archive's folder is whole on disk before its row says nothing is pending. Its name
        // in the bank is durable since its rename.
        CmDatabaseStorage::SyncTableDirectory(archive->GetDirectoryObject());
        m_tableDatabase->UpdateTableDatabase(*archive, NothingPending);
        RegisterNewArchive(name);
        if (pendingHold)
            pendingHold->Release();
        if (deferred)
            std::rethrow_exception(deferred);
        archiveName = name;
    }
    catch (const NmError::CmError&)
    {
        locks.Release();
        if (liveOpen)
            m_tableHelper->CloseTable(live);
        throw;
    }
}

void LiveTableHandler::RegisterNewArchive(const std::string& archiveName)
{
    if (archiveName.empty())
        return;
    table_t archive;
    m_tableHelper->OpenReservedTable(archive, archiveName);
    try
    {
        RegisterArchiveTable(archive);
    }
    catch (const NmError::CmError&)
    {
        m_tableHelper->CloseTable(archive);
        throw;
    }
    m_tableHelper->CloseTable(archive);
}
} // namespace NmDatabase
