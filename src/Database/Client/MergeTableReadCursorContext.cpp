#include "Database/Client/MergeTableReadCursorContext.h"

#include "Database/Client/MergeTableReadCursor.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
CmMergeTableReadCursorContext::CmMergeTableReadCursorContext(std::unique_ptr<ImTableReadCursorContext> context,
                                                             const std::vector<std::string>& tableNames, bool archive)
    : CmMergeTableReadCursorContext(std::move(context), tableNames, archive, DefaultMergeCursorFactory::Instance())
{
}

CmMergeTableReadCursorContext::CmMergeTableReadCursorContext(std::unique_ptr<ImTableReadCursorContext> context,
                                                             const std::vector<std::string>& tableNames, bool archive,
                                                             ImMergeTableReadCursorFactory& factory)
    : m_context(std::move(context))
    , m_archive(archive)
{
    // A throw leaves the context to be destroyed with the members, and it closes what is open.
    Initialize(tableNames, factory);
}

CmMergeTableReadCursorContext::~CmMergeTableReadCursorContext()
{
    m_current = nullptr;
    m_mergeCursor.reset();
    for (NmInterface::ImTableReadCursor* cursor : m_cursors)
        m_context->CloseTableReadCursor(cursor);
    m_cursors.clear();
}

void CmMergeTableReadCursorContext::Initialize(const std::vector<std::string>& tableNames,
                                               ImMergeTableReadCursorFactory& factory)
{
    if (tableNames.empty())
        throw NmError::CmError(QM_LOCATION, "No table to open cursors on");
    try
    {
        for (const std::string& name : tableNames)
            m_cursors.push_back(m_context->OpenTableReadCursor(name, m_archive));
    }
    catch (const NmError::CmError&)
    {
        for (NmInterface::ImTableReadCursor* cursor : m_cursors)
            m_context->CloseTableReadCursor(cursor);
        m_cursors.clear();
        throw;
    }
    if (m_cursors.size() == 1)
    {
        m_current = m_cursors.front();
        return;
    }
    m_mergeCursor.reset();
    m_mergeCursor = factory.Create(m_cursors);
    m_current = m_mergeCursor.get();
}

NmTimeStamp::CmTimeStamp CmMergeTableReadCursorContext::GetCurrentTimeStamp()
{
    return m_current->GetCurrentTimeStamp();
}

uint32_t CmMergeTableReadCursorContext::GetColumnId(const NmCommon::cistring_t& columnName)
{
    return m_current->GetColumnId(columnName);
}

bool CmMergeTableReadCursorContext::MoveFirst(uint32_t columnId)
{
    return m_current->MoveFirst(columnId);
}

bool CmMergeTableReadCursorContext::MoveLast(uint32_t columnId)
{
    return m_current->MoveLast(columnId);
}

bool CmMergeTableReadCursorContext::MovePrevious(uint32_t columnId)
{
    return m_current->MovePrevious(columnId);
}

bool CmMergeTableReadCursorContext::MoveNext(uint32_t columnId)
{
    return m_current->MoveNext(columnId);
}

bool CmMergeTableReadCursorContext::MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode)
{
    return m_current->MoveTo(columnId, time, mode);
}

NmTimeStamp::CmTimeSlice CmMergeTableReadCursorContext::GetTimeSlice(uint32_t columnId)
{
    return m_current->GetTimeSlice(columnId);
}

uint64_t CmMergeTableReadCursorContext::GetNumberOfSubRecords(uint32_t columnId)
{
    return m_current->GetNumberOfSubRecords(columnId);
}

void CmMergeTableReadCursorContext::GetRecords(const std::vector<uint32_t>& columnIds,
                                               std::vector<SmRecordRequest>& requests)
{
    m_current->GetRecords(columnIds, requests);
}

uint32_t CmMergeTableReadCursorContext::GetColumnType(uint32_t columnId)
{
    return m_current->GetColumnType(columnId);
}

void CmMergeTableReadCursorContext::GetColumnNamesOfType(uint32_t columnType, std::list<std::string>& names)
{
    m_current->GetColumnNamesOfType(columnType, names);
}
} // namespace NmDatabase
