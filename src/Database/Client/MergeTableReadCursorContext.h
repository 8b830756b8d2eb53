#pragma once

#include "Database/Client/DeletableTableReadCursor.h"
#include "Database/Client/TableReadCursorContext.h"

#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
// One read cursor over the tables a caller names: one cursor per table through the context,
// read directly for one table and through a merge cursor for more. Deleting it closes every
// cursor and table it opened; so does a failed construction.
class CmMergeTableReadCursorContext : public NmInterface::ImDeletableTableReadCursor
{
public:
    // Two or more tables are read through the program's merge cursor, which takes two.
    CmMergeTableReadCursorContext(std::unique_ptr<ImTableReadCursorContext> context,
                                  const std::vector<std::string>& tableNames, bool archive);
    CmMergeTableReadCursorContext(std::unique_ptr<ImTableReadCursorContext> context,
                                  const std::vector<std::string>& tableNames, bool archive,
                                  ImMergeTableReadCursorFactory& factory);
    CmMergeTableReadCursorContext(const CmMergeTableReadCursorContext&) = delete;
    CmMergeTableReadCursorContext& operator=(const CmMergeTableReadCursorContext&) = delete;
    ~CmMergeTableReadCursorContext() override;

    // Each operation goes to the one cursor read: the table's own or the merge cursor.
    QM_TABLE_READ_CURSOR_OVERRIDES

private:
    void Initialize(const std::vector<std::string>& tableNames, ImMergeTableReadCursorFactory& factory);

    std::unique_ptr<ImTableReadCursorContext> m_context;
    std::vector<NmInterface::ImTableReadCursor*> m_cursors;
    std::unique_ptr<NmInterface::ImDeletableTableReadCursor> m_mergeCursor;
    NmInterface::ImTableReadCursor* m_current = nullptr;
    bool m_archive;
};
} // namespace NmDatabase
