/*
 * Works through the pending archives one at a time: open and reserve, change the buffered records,
 * update the archive list and the table's row, then close and release. ForEachPending owns the
 * reservation and the error handling, while the public methods supply the turn that decides what
 * happens to the buffered records. Most turns end in Settle, which deletes an empty table or
 * registers it again. The list of archives and the rows are the state shared with the rest of the
 * master table.
 */
#include "Database/MasterTables/PendingArchiveCompletion.h"

#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/ArchiveTables/TableHelper.h"
#include "Database/Core/ITable.h"
#include "Database/Core/TableDatabaseException.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableTime.h"

namespace NmDatabase
{
namespace
{
// Values of the table's row. A turn writes 2 before it changes the table and 0 once it is done, so
// one that fails in between leaves the row at 2.
constexpr ITableDatabase::RecoveryAction NothingPending = 0;
constexpr ITableDatabase::RecoveryAction Repair = 2;
constexpr uint32_t DiskPrebuffer = 1;
} // namespace

PendingArchiveCompletion::PendingArchiveCompletion(TableHelper* helper, TableDatabaseWrapper* tableDatabase,
                                                   ITableCreateDelete* createDelete, TableArchives* archives)
    : m_helper(helper)
    , m_tableDatabase(tableDatabase)
    , m_createDelete(createDelete)
    , m_archives(archives)
{
}

// The turn gets the pointer by reference because ReopenTable may replace the object or leave the
// pointer empty.
void PendingArchiveCompletion::ForEachPending(bool skipHeld, const turn_t& turn)
{
    for (const NmCommon::cistring_t& name : m_archives->GetPendingArchiveNames())
    {
        table_t table;
        try
        {
            m_helper->OpenAndReserveTable(table, name.str());
        }
        catch (const TableReservationError&)
        {
            if (skipHeld)
                continue;
            // Nothing was reserved by this call, so there is nothing to release before the error
            // goes on.
            throw;
        }
        // A reopening that failed leaves `table` empty; the first object still names the
        // reservation to give back.
        const table_t opened = table;
        try
        {
            turn(table);
        }
        catch (const NmError::CmError&)
        {
            try
            {
                m_helper->CloseAndReleaseTable(table ? table : opened);
            }
            catch (const NmError::CmError&)
            {
                // The turn's error is the one to report.
            }
            throw;
        }
        // After a turn that succeeded, a failing close is reported, and it ends the loop as a
        // failing turn does.
        m_helper->CloseAndReleaseTable(table ? table : opened);
    }
}

void PendingArchiveCompletion::Register(const std::string& masterName, table_t& table)
{
    m_archives->AddArchive(masterName, SmArchiveTable(table), true);
    // The row goes back to 0 last, so a failing AddArchive leaves it at 2.
    m_tableDatabase->UpdateTableDatabase(*table, NothingPending);
}

void PendingArchiveCompletion::Settle(const std::string& masterName, table_t& table, bool registerAgain)
{
    const std::string name = table->GetName();
    m_archives->RemoveArchive(masterName, name, true);
    // Callers drop the buffered records first, so empty means that no committed records are left
    // either. The deletion relies on the reservation that ForEachPending holds during the turn.
    if (table->IsEmpty())
        m_createDelete->DeleteReservedTable(name);
    else if (registerAgain)
        Register(masterName, table);
}

void PendingArchiveCompletion::CompleteAll(const std::string& masterName, bool keepRecent)
{
    ForEachPending(false,
                   [&](table_t& table)
                   {
                       // Checked before the row is touched: an inactive table fails with its row
                       // unchanged.
                       table->ThrowIfNotActive();
                       m_tableDatabase->UpdateTableDatabaseState(*table, Repair);
                       table->ClearBuffer(keepRecent);
                       m_helper->ReopenTable(table);
                       Settle(masterName, table, true);
                   });
}

void PendingArchiveCompletion::CompleteIfLiveBufferOnDisk(NmInterface::ImTable& liveTable,
                                                          const NmTimeStamp::CmTimeStamp& time)
{
    if (liveTable.GetPrebufferMode() == DiskPrebuffer)
        CompleteOlderThan(liveTable.GetName(), time, liveTable.GetBufferedTimeSpan());
}

void PendingArchiveCompletion::CompleteOlderThan(const std::string& masterName, const NmTimeStamp::CmTimeStamp& time,
                                                 const NmTimeStamp::CmTimeSpan& window)
{
    // Taken once, so that one call measures its archives against the same moment. With a window of
    // 60 seconds, a table ending 119 seconds ago is outdated and one ending 9 seconds ago is not.
    const NmTimeStamp::CmTimeStamp cutoff = NmTableTime::Now() - window;
    ForEachPending(false,
                   [&](table_t& table)
                   {
                       table->ThrowIfNotActive();
                       m_tableDatabase->UpdateTableDatabaseState(*table, Repair);
                       if (table->GetEndTime() < cutoff)
                       {
                           table->RemoveOutdatedBufferedRecords();
                           m_helper->ReopenTable(table);
                           Settle(masterName, table, true);
                       }
                       else if (table->CommitRecords(time, true, false))
                       {
                           m_helper->ReopenTable(table);
                           // The old entry is taken out before the reopened table is registered in
                           // its place. Settle is not used here, so there is no check for an empty
                           // table.
                           m_archives->RemoveArchive(masterName, table->GetName(), true);
                           Register(masterName, table);
                       }
                       else
                           m_tableDatabase->UpdateTableDatabaseState(*table, NothingPending);
                   });
}

void PendingArchiveCompletion::CompleteAfterCommitWindow(NmInterface::ImTable& liveTable, bool registerAgain)
{
    const NmTimeStamp::CmTimeStamp cutoff = NmTableTime::Now() - liveTable.GetBufferedTimeSpan();
    // A live table that begins 5 seconds ago with a window of 60 seconds stops here, before a
    // pending archive is opened.
    if (liveTable.GetBeginTime() > cutoff)
        return;
    const std::string masterName = liveTable.GetName();
    ForEachPending(true,
                   [&](table_t& table)
                   {
                       // Returning ends only this table's turn; ForEachPending still closes and
                       // releases it, and its row is unchanged.
                       if (!table->IsActive())
                           return;
                       m_tableDatabase->UpdateTableDatabaseState(*table, Repair);
                       table->RemoveOutdatedBufferedRecords();
                       // Only a table that goes back into the list needs reopening; otherwise
                       // Settle deletes it or leaves it unlisted with its row at 2.
                       if (registerAgain)
                           m_helper->ReopenTable(table);
                       Settle(masterName, table, registerAgain);
                   });
}
} // namespace NmDatabase
