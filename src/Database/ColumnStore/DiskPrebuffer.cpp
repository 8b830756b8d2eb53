/*
 * Holds no records itself: buffering is a state of the table's columns, and the calls here are
 * passed on to the table. The keep span is stored in the base and handed to the columns as well.
 */
#include "Database/ColumnStore/DiskPrebuffer.h"

namespace NmDatabase
{
CmDiskPrebuffer::CmDiskPrebuffer(NmInterface::ImTable& table, const NmTimeStamp::CmTimeSpan& keep)
    : CmPreBufferBase(table, keep)
{
    m_table.SetTimeToKeepOfColumns(keep);
}

void CmDiskPrebuffer::StartBuffering()
{
    m_table.BeginBufferingOfColumns();
}

void CmDiskPrebuffer::AddRecords(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names,
                                 const records_t& records, bool removeOutdated)
{
    Write(cursor, names, records, false);
    if (removeOutdated)
        m_table.RemoveOutdatedBufferedRecords();
}

void CmDiskPrebuffer::DropBuffer()
{
    m_table.ClearBuffer(false);
}

void CmDiskPrebuffer::Release()
{
    if (m_table.IsOpen())
        DropBuffer();
}

void CmDiskPrebuffer::SetTimeToKeep(const NmTimeStamp::CmTimeSpan& keep)
{
    // Compared before `m_keep` is overwritten. Only a shorter span can outdate records that are
    // already buffered.
    const bool shorter = keep < m_keep;
    m_keep = keep;
    if (shorter && m_table.IsOpen())
        m_table.RemoveOutdatedBufferedRecords();
    m_table.SetTimeToKeepOfColumns(keep);
}
} // namespace NmDatabase
