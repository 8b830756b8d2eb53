/*
 * Hands out open read cursors by table and column name, reusing idle ones and opening the rest
 * through the opener. A request first drops idle entries whose cursor went inactive, then looks
 * for an idle match, and failing that makes room and opens a new set. The in-use flag and the use
 * number on an entry decide whether it may be reused or evicted. A cursor from GetCursor goes back
 * through ReturnCursor, which either idles it or closes it.
 */
#include "Database/MasterTables/OpenTableCache.h"

#include "Database/MasterTables/ArchiveTableOpener.h"
#include "Database/ColumnStore/ReadCursor.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITable.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"

namespace NmDatabase
{
CmOpenTableCache::CmOpenTableCache(IArchiveTableOpener* opener)
    : m_opener(opener)
{
}

CmOpenTableCache::~CmOpenTableCache()
{
    Clear();
}

void CmOpenTableCache::Release(const SmCachedCursor& cursor)
{
    // Closes in the reverse order of Open and copes with a half-opened set, so a failed Open can
    // pass whatever it got so far. Without a table there is nothing to close.
    if (cursor.m_table == nullptr)
        return;
    // Each step is tried on its own: a failing close must not keep the table open.
    try
    {
        if (cursor.m_column != nullptr)
        {
            if (cursor.m_cursor != nullptr)
                cursor.m_column->CloseReadCursor(cursor.m_cursor);
            cursor.m_table->CloseTableColumn(cursor.m_column);
        }
    }
    catch (const NmError::CmError&)
    {
    }
    try
    {
        m_opener->CloseTable(cursor.m_table);
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmOpenTableCache::DropStaleEntries()
{
    for (auto entry = m_entries.begin(); entry != m_entries.end();)
    {
        // An inactive entry that is still in use stays listed here; ReturnCursor closes it when it
        // comes back.
        if (!entry->m_inUse && !entry->m_cursor.m_cursor->IsActive())
        {
            Release(entry->m_cursor);
            entry = m_entries.erase(entry);
        }
        else
            ++entry;
    }
}

bool CmOpenTableCache::MakeRoom()
{
    if (m_entries.size() < Capacity)
        return true;
    // The idle entry with the smallest use number goes. After t0 to t11 were requested in turn and
    // returned, they carry 0 to 11, and a request for t12 evicts t0.
    auto oldest = m_entries.end();
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry)
        if (!entry->m_inUse && (oldest == m_entries.end() || entry->m_lastUse < oldest->m_lastUse))
            oldest = entry;
    if (oldest == m_entries.end())
        return false;
    Release(oldest->m_cursor);
    m_entries.erase(oldest);
    return true;
}

void CmOpenTableCache::MarkUsed(SmEntry& entry)
{
    entry.m_inUse = true;
    // Age counts from the hand-out; returning a cursor does not renew it.
    entry.m_lastUse = m_useCounter++;
}

CmOpenTableCache::SmEntry CmOpenTableCache::Open(const std::string& tableName, const std::string& columnName)
{
    SmEntry entry;
    entry.m_tableName = tableName;
    entry.m_columnName = columnName;
    try
    {
        m_opener->OpenTable(entry.m_cursor.m_table, tableName);
        entry.m_cursor.m_column = entry.m_cursor.m_table->OpenTableColumn(NmCommon::cistring_t(columnName));
        entry.m_cursor.m_cursor = entry.m_cursor.m_column->OpenReadCursor(false);
    }
    catch (const NmError::CmError&)
    {
        Release(entry.m_cursor);
        throw;
    }
    MarkUsed(entry);
    return entry;
}

SmCachedCursor CmOpenTableCache::GetCursor(const std::string& tableName, const std::string& columnName)
{
    DropStaleEntries();
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry)
    {
        // An entry in use is passed over, so a second request for the same names gets a different
        // cursor.
        if (entry->m_inUse || NmCommon::CompareNoCase(entry->m_tableName.c_str(), tableName.c_str()) != 0 ||
            NmCommon::CompareNoCase(entry->m_columnName.c_str(), columnName.c_str()) != 0)
            continue;
        if (!m_opener->TableExists(tableName, true))
        {
            // The table is gone: its handle is only dropped, there is nothing left to close.
            m_entries.erase(entry);
            throw CmTableError(QM_LOCATION, "Error opening '" + tableName + "'!", 6);
        }
        MarkUsed(*entry);
        return entry->m_cursor;
    }
    // Room is made before opening, which keeps the list within Capacity. With all entries in use,
    // the new cursor is handed out unlisted, and ReturnCursor closes it because it finds no entry.
    const bool keep = MakeRoom();
    SmEntry entry = Open(tableName, columnName);
    if (!keep)
        return entry.m_cursor;
    m_entries.push_back(std::move(entry));
    return m_entries.back().m_cursor;
}

void CmOpenTableCache::ReturnCursor(const SmCachedCursor& cursor)
{
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry)
    {
        // Matched by cursor and not by name, as two entries can carry the same names.
        if (entry->m_cursor.m_cursor != cursor.m_cursor)
            continue;
        if (entry->m_cursor.m_cursor->IsActive())
            entry->m_inUse = false;
        else
        {
            // Out of the list first: closing a table may come back to the cache.
            const SmCachedCursor released = entry->m_cursor;
            m_entries.erase(entry);
            Release(released);
        }
        return;
    }
    Release(cursor);
}

// Entries still in use are closed as well.
void CmOpenTableCache::Clear()
{
    // Out of the list first: closing a table may come back to the cache.
    std::list<SmEntry> entries;
    entries.swap(m_entries);
    for (const SmEntry& entry : entries)
        Release(entry.m_cursor);
}
} // namespace NmDatabase
