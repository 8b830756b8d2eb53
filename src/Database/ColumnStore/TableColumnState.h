#pragma once

#include "Database/ColumnStore/Block.h"
#include "Database/ColumnStore/CompoundTable.h"
#include "Database/ColumnStore/PrimaryTable.h"
#include "Database/ColumnStore/SecondaryTable.h"
#include "Database/ColumnStore/TableColumnSlices.h"
#include "Database/ColumnStore/TableColumnStorage.h"
#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/ServerParameters.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace NmDatabase
{
// What a table column keeps of its files while it is in use: the index objects, the secondary
// indexes and blocks in use by number, and the runs of its records. The cursors work on it
// through a pointer, under the column's lock.
struct SmColumnStorageData
{
    SmColumnStorageData(ImTableColumnStorage& storage, ImTimeSpaceAllocator& allocator,
                        const SmServerParameters& settings, uint32_t columnType,
                        const NmTimeStamp::CmTimeSpan& keepSpan)
        : m_tableColumnStorage(&storage)
        , m_timeSpaceAllocator(&allocator)
        , m_settings(&settings)
        , m_compoundTable(allocator, storage.GetCompoundTableStorage(), settings)
        , m_primaryTable(allocator, storage.GetPrimaryTableStorage(), settings)
        , m_timeSlices(columnType, keepSpan)
    {
    }

    // The secondary index or block of that number in use, entered unopened when absent.
    std::map<uint32_t, CmSecondaryTable>::iterator FindOrAddSecondary(uint32_t number)
    {
        auto found = m_secondaryTables.find(number);
        if (found == m_secondaryTables.end())
            found =
                m_secondaryTables
                    .emplace(number, CmSecondaryTable(*m_timeSpaceAllocator, number,
                                                      m_tableColumnStorage->GetSecondaryTableStorage(), *m_settings))
                    .first;
        return found;
    }
    std::map<uint32_t, std::unique_ptr<CmBlock>>::iterator FindOrAddBlock(uint32_t number)
    {
        auto found = m_blocks.find(number);
        if (found == m_blocks.end())
            found = m_blocks
                        .emplace(number,
                                 std::make_unique<CmBlock>(*m_timeSpaceAllocator, m_timeSlices.GetColumnType(), number,
                                                           *m_settings, m_tableColumnStorage->GetBlockFileStorage()))
                        .first;
        return found;
    }

    ImTableColumnStorage* m_tableColumnStorage;
    ImTimeSpaceAllocator* m_timeSpaceAllocator;
    const SmServerParameters* m_settings;
    CmCompoundTable m_compoundTable;
    CmPrimaryTable m_primaryTable;
    std::map<uint32_t, CmSecondaryTable> m_secondaryTables;
    std::map<uint32_t, std::unique_ptr<CmBlock>> m_blocks;
    CmTableColumnSlices m_timeSlices;
};

// The table column's lock and the state every operation checks first. The cursors hold a
// pointer to it and rely on the fatal error following the lock.
struct SmTableColumnState
{
    // Guards the table column, its index and block objects, its runs and its cursors.
    NmThread::CmCriticalSection m_lock{"RuvevOv::TableColumn"};
    // A copy of the error that left the column's files in doubt; while it is set, work waits
    // until the error was handled.
    std::unique_ptr<NmError::CmError> m_fatalError;
    bool m_active = true;
    // Counted before each change of m_fatalError or m_active, as the runs count theirs
    // (CmTableColumnSlices): read without the lock.
    std::atomic<uint64_t> m_changes{0};
    uint64_t m_openCount = 0;
    // Opens to restore once a fatal error was handled.
    uint64_t m_pendingReopenCount = 0;

    void NoteChange() { m_changes.fetch_add(1, std::memory_order_acq_rel); }
};
} // namespace NmDatabase
