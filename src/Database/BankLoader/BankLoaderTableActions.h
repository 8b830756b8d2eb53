#pragma once

#include "Database/Banks/TableBankRecords.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase
{
class ITableDatabase;
class ImEventSink;
class ImStorageBank;
namespace NmInterface
{
class ImTable;
}

// What the bank loader does with one table that cannot simply be loaded; table recovery calls
// the same operations. Damaged tables are moved aside, never deleted. Every folder move is
// followed by a sync of the bank directory before the next table-database write, so that a
// crash leaves rows the next load settles. On a bank that is not writable nothing changes on
// disk or in the table database: the table stays where it is, is not loaded and is reported
// with event 2019. Runs on the bank loader's thread; errors of the family NmError::CmError reach
// the caller with the steps done so far left in place.
class ImBankLoaderTableActions
{
public:
    // True when the table is to be left out. `status` is the bank's load status
    // (storageloadinfo_t): 1 and 2 take the table unchecked, 3 and 4 leave it out; otherwise
    // the markers of `flags` and the table's repair need decide (a writable table whose index
    // files were left open stays in, to be repaired as its load opens its columns), and a table
    // whose columns did not match its configuration has its columns opened now. Repair paths go
    // to `repairList`.
    virtual bool CheckTableState(NmInterface::ImTable& table, uint32_t status, const SmTableBankOpenStatus& flags,
                                 ImStorageBank& bank, std::list<std::string>& repairList,
                                 ITableDatabase& tableDatabase) = 0;
    // Moves the table's directory to a free "_REPAIR_" name beside it, writing "repair.txt"
    // first, and appends the new path to `repairList`. An archive table is detached and the
    // answer is true; a live table gets an empty directory under its own name and goes on
    // recording, and the answer is false.
    virtual bool SetAsideForRepair(NmInterface::ImTable& table, ImStorageBank& bank, std::list<std::string>& repairList,
                                   ITableDatabase& tableDatabase) = 0;
    // Moves the bank's directory `tableName` into "<bank>_unrepairable_tables/<local time>",
    // deletes its row, detaches `table` when `detach` is set (`table` may be null otherwise) and
    // posts event 2010 with the reason.
    virtual void MoveUnrepairableTable(ImStorageBank& bank, const std::string& tableName, ImEventSink& eventSink,
                                       ITableDatabase& tableDatabase, bool detach, NmInterface::ImTable* table,
                                       const std::string& reason) = 0;

protected:
    ~ImBankLoaderTableActions() = default;
};
} // namespace NmDatabase
