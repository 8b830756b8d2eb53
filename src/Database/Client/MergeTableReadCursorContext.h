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

    NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() override;
    uint32_t GetColumnId(const NmCommon::cistring_t& columnName) override;
    bool MoveFirst(uint32_t columnId) override;
    bool MoveLast(uint32_t columnId) override;
    bool MovePrevious(uint32_t columnId) override;
    bool MoveNext(uint32_t columnId) override;
    bool MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode) override;
    NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t columnId) override;
    uint64_t GetNumberOfSubRecords(uint32_t columnId) override;
    void GetRecords(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests) override;
    uint32_t GetColumnType(uint32_t columnId) override;
    void GetColumnNamesOfType(uint32_t columnType, std::list<std::string>& names) override;

private:
    void Initialize(const std::vector<std::string>& tableNames, ImMergeTableReadCursorFactory& factory);

    std::unique_ptr<ImTableReadCursorContext> m_context;
    std::vector<NmInterface::ImTableReadCursor*> m_cursors;
    std::unique_ptr<NmInterface::ImDeletableTableReadCursor> m_mergeCursor;
    NmInterface::ImTableReadCursor* m_current = nullptr;
    bool m_archive;
};
} // namespace NmDatabase
