#pragma once

#include "Database/ColumnStore/RepairInfo.h"
#include "Database/ColumnStore/TableColumnState.h"

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
class CmColumnBank;

namespace NmInterface
{
class ImTable;
}

// One column of a table: the object through which the table reads and writes the records of one
// column directory (a column bank). It owns what exists only while the column is in use and
// guards it with one re-entrant lock. Each first open of a column checks its index files and,
// when they were not closed cleanly, rebuilds them from what is valid on disk. Failures are
// CmTableColumnError with the cause inside.
class CmTableColumn
{
public:
    // Reads nothing from disk.
    CmTableColumn(NmInterface::ImTable* table, ImTableColumnStorage& storage, ImTimeSpaceAllocator& allocator,
                  const SmServerParameters* settings, CmColumnBank* columnBank,
                  const NmTimeStamp::CmTimeSpan& keepSpan);
    CmTableColumn(const CmTableColumn&) = delete;
    CmTableColumn& operator=(const CmTableColumn&) = delete;
    ~CmTableColumn();

    // Whether the primary or the compound index file of the closed column was not closed
    // cleanly (missing, still "OPEN" or unreadable). Code 3 while the column is open.
    bool NeedsRepair();
    // The same test on a column directory without a table column.
    static bool NeedsRepair(ImTimeSpaceAllocator& allocator, ImTableColumnStorage& storage,
                            const SmServerParameters& settings);
    // Rebuilds the index files of the closed column when they need it, or always with `force`;
    // with `thorough` every secondary index is rebuilt from the blocks, and blocks that overlap
    // others in time are deleted. The caller holds the column's lock. Code 9 around any failure,
    // after the column bank's space and time accounting was cleared.
    void Repair(SmRepairInfo& info, bool force, bool thorough);

    NmThread::CmCriticalSection& GetCriticalSection() { return m_state.m_lock; }
    uint32_t GetColumnType() const { return m_columnType; }

private:
    // The repair itself, attempted again after overlapping blocks were deleted. "Operation was
    // cancelled!" when the record was cancelled, also after a rebuild that completed.
    void DoRepair(SmRepairInfo& info, bool thorough);

    NmInterface::ImTable* m_table;
    CmColumnBank* m_columnBank;
    uint32_t m_columnType;
    SmColumnStorageData m_storageData;
    SmTableColumnState m_state;
    std::string m_lastSignature;
};
} // namespace NmDatabase
