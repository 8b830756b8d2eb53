#pragma once

#include "Database/MasterTables/TableOpener.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase
{
class IArchiveTableOpener;

// Keeps the archive tables, columns and read cursors that one archive read cursor moves through
// open, so that going back and forth across a table boundary reopens nothing. At most Capacity
// idle entries stay open, the least recently used going first; an entry handed out is never
// handed out twice. Tables are opened and closed only through the master table's opener. No
// lock: the one thread driving the owning read cursor uses it.
class CmOpenTableCache : public ImTableOpener
{
public:
    static constexpr uint64_t Capacity = 12;

    explicit CmOpenTableCache(IArchiveTableOpener* opener);
    CmOpenTableCache(const CmOpenTableCache&) = delete;
    CmOpenTableCache& operator=(const CmOpenTableCache&) = delete;
    virtual ~CmOpenTableCache();

    // Names compare without case. A kept table that no longer exists fails with CmTableError 6
    // "Error opening '<table>'!" and leaves the cache.
    SmCachedCursor GetCursor(const std::string& tableName, const std::string& columnName) override;
    void ReturnCursor(const SmCachedCursor& cursor) override;
    void Clear() override;

private:
    struct SmEntry
    {
        bool m_inUse = false;
        uint64_t m_lastUse = 0;
        SmCachedCursor m_cursor;
        std::string m_tableName;
        std::string m_columnName;
    };

    void DropStaleEntries();
    // Makes room for one more entry; false when every entry is in use.
    bool MakeRoom();
    SmEntry Open(const std::string& tableName, const std::string& columnName);
    void Release(const SmCachedCursor& cursor);
    void MarkUsed(SmEntry& entry);

    IArchiveTableOpener* m_opener;
    uint64_t m_useCounter = 0;
    std::list<SmEntry> m_entries;
};
} // namespace NmDatabase
