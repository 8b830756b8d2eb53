/*
 * Opens and closes a table's read cursors and its one shared write cursor, keeping column opens
 * balanced. Opening a cursor opens each column of the table through OpenTableColumn; those opens
 * are given back when the cursor closes or when opening it fails with a CmError. Read cursors are
 * separate objects listed in m_readCursors, while writers share m_writeCursor and are counted in
 * m_writeCursorCount. Calls that open, close or use a cursor take m_lock; helpers such as
 * GetEndSlice and ReleaseWriteCursor do not take it themselves.
 */
#include "Database/Tables/Table.h"

#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Tables/TableReadCursor.h"
#include "Database/Tables/TableWriteCursor.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;
} // namespace

// On a CmError the columns opened so far are closed here, since the caller never receives the map:
// if the third of three fails, the first two are closed before the rethrow.
CmTable::cursor_columns_t CmTable::OpenColumnsForCursor()
{
    cursor_columns_t opened;
    try
    {
        std::vector<NmCommon::cistring_t> names;
        for (const auto& [name, column] : m_columns)
            names.push_back(name);
        for (const NmCommon::cistring_t& name : names)
            opened[name] = OpenTableColumn(name);
    }
    catch (const NmError::CmError&)
    {
        CloseColumnsOfCursor(opened);
        throw;
    }
    return opened;
}

void CmTable::CloseColumnsOfCursor(const cursor_columns_t& columns)
{
    for (const auto& [name, column] : columns)
        CloseTableColumn(*column);
}

std::shared_ptr<ImServerTableReadCursor> CmTable::CreateTableReadCursor()
{
    return std::make_shared<CmTableReadCursor>(m_certificate, m_sharedLock);
}

std::shared_ptr<ImServerTableReadCursor> CmTable::OpenTableReadCursor(std::shared_ptr<ImServerTableReadCursor> cursor)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    cursor_columns_t columns;
    try
    {
        columns = OpenColumnsForCursor();
        if (cursor == nullptr)
            cursor = CreateTableReadCursor();
        CmTableReadCursor::columns_t byName;
        for (const auto& [name, column] : columns)
            byName[name] = column;
        cursor->Open(byName);
        m_readCursors.push_back(cursor);
        return cursor;
    }
    catch (const CmTableReadCursorError&)
    {
        CloseColumnsOfCursor(columns);
        throw;
    }
    catch (const NmError::CmError& error)
    {
        CloseColumnsOfCursor(columns);
        throw CmTableReadCursorError(QM_LOCATION, "Error opening table read cursor for table!", 5, error);
    }
}

// Closes the cursor whether or not the table knows it: the columns it hands back are closed first,
// and false says only that it was not in m_readCursors. The cursor must not be null.
bool CmTable::CloseTableReadCursor(const std::shared_ptr<ImServerTableReadCursor>& cursor)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (NmInterface::ImTableColumn* column : cursor->Close())
        CloseTableColumn(column);
    const auto found = std::find(m_readCursors.begin(), m_readCursors.end(), cursor);
    if (found == m_readCursors.end())
        return false;
    m_readCursors.erase(found);
    return true;
}

// The media column's last slice comes first; without that column a non-empty bank's slice is used,
// and an empty bank gives a default slice.
NmTimeStamp::CmTimeSlice CmTable::GetEndSlice()
{
    if (m_mediaColumn != nullptr)
        return m_mediaColumn->GetLastTimeSlice();
    if (!m_bank->IsEmpty())
        return m_bank->GetTimeSlice();
    return NmTimeStamp::CmTimeSlice();
}

// A later opener gets the existing cursor whatever integrity it asks for: opening with true and
// then false returns the same handle twice, with the count at 2 and the first flag still in force.
NmInterface::ImTable::write_cursor_handle_t CmTable::OpenWriteCursor(bool integrity)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_writeCursor != nullptr)
    {
        ++m_writeCursorCount;
        return m_writeCursor.get();
    }
    cursor_columns_t columns;
    try
    {
        columns = OpenColumnsForCursor();
        // The cursor receives the addresses of the table's lock, buffering flag and column
        // pointers, not copies, so it must not outlive the table.
        auto cursor = std::make_unique<CmTableWriteCursor>(m_certificate, m_signatureInterval, &m_lock, &m_buffering,
                                                           &m_mediaColumn, &m_commitSequenceColumn, &m_signatureColumn,
                                                           integrity);
        cursor->Open(columns, GetEndSlice());
        // Stored only after Open succeeds, so a failed open leaves no current cursor and the next
        // writer starts afresh.
        m_writeCursor = std::move(cursor);
        m_writeCursorCount = 1;
        return m_writeCursor.get();
    }
    catch (const CmTableWriteCursorError&)
    {
        CloseColumnsOfCursor(columns);
        throw;
    }
    catch (const NmError::CmError& error)
    {
        CloseColumnsOfCursor(columns);
        throw CmTableWriteCursorError(QM_LOCATION, "Error opening table write cursor for table!", 5, error);
    }
}

NmInterface::ImTable::write_cursor_handle_t CmTable::OpenTableWriteCursor()
{
    return OpenWriteCursor(true);
}

NmInterface::ImTable::write_cursor_handle_t CmTable::OpenTableWriteCursorWithoutIntegrity()
{
    return OpenWriteCursor(false);
}

// A null or stale handle throws, and with no current cursor every handle does. Callers hold m_lock
// so that the returned pointer stays valid while they use it.
CmTableWriteCursor* CmTable::TableWriteCursorHandleToInternal(write_cursor_handle_t handle)
{
    if (m_writeCursor == nullptr || handle != m_writeCursor.get())
        throw CmIntegrityError(QM_LOCATION, "Wrong cursor ID provided", 2);
    return m_writeCursor.get();
}

void CmTable::CloseTableWriteCursor(write_cursor_handle_t handle)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    TableWriteCursorHandleToInternal(handle);
    // With two writers the first close takes the count from 2 to 1 and returns; the second reaches
    // 0 and releases the cursor.
    if (--m_writeCursorCount > 0)
        return;
    ReleaseWriteCursor();
}

void CmTable::ReleaseWriteCursor()
{
    // Emptying the member first means the table has no current cursor while the old one closes,
    // even if that close throws.
    std::unique_ptr<CmTableWriteCursor> cursor = std::move(m_writeCursor);
    if (cursor == nullptr)
        return;
    const NmTimeStamp::CmTimeSlice last =
        m_mediaColumn != nullptr ? m_mediaColumn->GetLastTimeSlice() : NmTimeStamp::CmTimeSlice();
    for (CmTableColumn* column : cursor->Close(last))
        CloseTableColumn(*column);
}

// The handle is checked under the table lock: a last close on another thread frees the cursor,
// and the cursor takes this lock anyway.
void CmTable::AddRecords(write_cursor_handle_t handle, const std::vector<NmCommon::cistring_t>& columnIds,
                         const std::vector<SmRecordToAdd>& records, uint8_t batchFlag)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    TableWriteCursorHandleToInternal(handle)->AddRecords(columnIds, records, batchFlag);
}

void CmTable::FlushWriteCursorIfDue(uint64_t milliseconds)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_writeCursor != nullptr)
        m_writeCursor->FlushIfDue(milliseconds);
}

NmCommon::cistring_t CmTable::GetColumnId(write_cursor_handle_t handle, const NmCommon::cistring_t& columnName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return TableWriteCursorHandleToInternal(handle)->GetColumnId(columnName);
}
} // namespace NmDatabase
