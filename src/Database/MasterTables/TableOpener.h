#pragma once

#include <memory>
#include <string>

namespace NmDatabase
{
class CmReadCursor;
class CmTableColumn;

namespace NmInterface
{
class ImTable;
}

// One column of one table with a read cursor on it, as a read cursor borrows it from its opener.
struct SmCachedCursor
{
    std::shared_ptr<NmInterface::ImTable> m_table;
    CmTableColumn* m_column = nullptr;
    CmReadCursor* m_cursor = nullptr;
};

// Hands out read cursors on (table, column) pairs and takes them back; what it keeps open
// between uses is its own affair. Used by one thread at a time.
class ImTableOpener
{
public:
    // Errors of opening pass to the caller; nothing stays open for a failed call.
    virtual SmCachedCursor GetCursor(const std::string& tableName, const std::string& columnName) = 0;
    virtual void ReturnCursor(const SmCachedCursor& cursor) = 0;
    // Closes everything still open, ignoring errors of closing.
    virtual void Clear() = 0;

protected:
    ~ImTableOpener() = default;
};
} // namespace NmDatabase
