/*
 * Passes additions and commits straight on to the owning table; CmNoPrebuffer adds a check that
 * lets additions through only while the table is not buffering.
 */
#include "Database/ColumnStore/PreBuffer.h"

namespace NmDatabase
{
CmPreBufferBase::CmPreBufferBase(NmInterface::ImTable& table, const NmTimeStamp::CmTimeSpan& keep)
    : m_keep(keep)
    , m_table(table)
{
}

void CmPreBufferBase::Write(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names,
                            const records_t& records, bool fromBuffer)
{
    m_table.AddRecords(cursor, names, records, fromBuffer ? 1 : 0);
}

// The request to remove outdated records is ignored here, as this class holds none back.
void CmPreBufferBase::AddRecords(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names,
                                 const records_t& records, bool)
{
    Write(cursor, names, records, false);
}

bool CmPreBufferBase::Commit(const NmTimeStamp::CmTimeStamp& t)
{
    // CmMemoryPrebuffer's commit differs in both flags: it passes false, and then whether it wrote
    // anything.
    return m_table.CommitRecords(t, true, false);
}

void CmNoPrebuffer::AddRecords(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names,
                               const records_t& records, bool removeOutdated)
{
    if (!m_table.IsBuffering())
        CmPreBufferBase::AddRecords(cursor, names, records, removeOutdated);
}
} // namespace NmDatabase
