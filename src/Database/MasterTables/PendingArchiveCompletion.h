#pragma once

#include "Database/MasterTables/ArchiveCompletion.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <functional>
#include <memory>
#include <string>

namespace NmDatabase
{
class ITableCreateDelete;
class TableArchives;
class TableDatabaseWrapper;
class TableHelper;
namespace NmInterface
{
class ImTable;
}

// Settles a master table's pending archives: archive tables still holding buffered records that
// were not committed when they were split off. Each is reserved while it is worked on, its row at
// 2 (repair) while it changes and back at 0 once it is registered again; one left empty is
// deleted. Holds no state between calls; runs on the threads of the record writers and
// configuration changes that call it.
class PendingArchiveCompletion final : public IArchiveCompletion
{
public:
    // The objects belong to the master table and outlive this one.
    PendingArchiveCompletion(TableHelper* helper, TableDatabaseWrapper* tableDatabase, ITableCreateDelete* createDelete,
                             TableArchives* archives);
    PendingArchiveCompletion(const PendingArchiveCompletion&) = delete;
    PendingArchiveCompletion& operator=(const PendingArchiveCompletion&) = delete;
    ~PendingArchiveCompletion() = default;

    // Drops the buffered records of every pending archive of `masterName` (ClearBuffer with
    // `keepRecent`). A table held by another operation fails with TableReservationError; the
    // first error leaves the remaining tables for a later call.
    void CompleteAll(const std::string& masterName, bool keepRecent);
    // CompleteOlderThan with the live table's name and commit window, for a live table that
    // buffers on disk; nothing otherwise.
    void CompleteIfLiveBufferOnDisk(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeStamp& time);
    // A pending archive ending before now minus `window` loses its outdated buffered records;
    // the others commit what lies before `time`. Errors as CompleteAll.
    void CompleteOlderThan(const std::string& masterName, const NmTimeStamp::CmTimeStamp& time,
                           const NmTimeStamp::CmTimeSpan& window);
    // Once the live table begins before now minus its commit window, every pending archive loses
    // its outdated buffered records; tables held elsewhere or inactive are skipped. Without
    // `registerAgain` a table that keeps records stays out of the archive list at state 2.
    void CompleteAfterCommitWindow(NmInterface::ImTable& liveTable, bool registerAgain) override;

private:
    using table_t = std::shared_ptr<NmInterface::ImTable>;
    using turn_t = std::function<void(table_t& table)>;

    // `turn` for each pending archive, opened and reserved, closed and released after its turn.
    // With `skipHeld` a table whose name another operation holds is passed over.
    void ForEachPending(bool skipHeld, const turn_t& turn);
    // Out of the list, then deleted when empty, otherwise with `registerAgain` back in the list
    // and its row settled.
    void Settle(const std::string& masterName, table_t& table, bool registerAgain);
    void Register(const std::string& masterName, table_t& table);

    TableHelper* m_helper;
    TableDatabaseWrapper* m_tableDatabase;
    ITableCreateDelete* m_createDelete;
    TableArchives* m_archives;
};
} // namespace NmDatabase
