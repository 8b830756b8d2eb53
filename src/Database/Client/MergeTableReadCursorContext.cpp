/*
 * Opens one cursor per named table through the context it owns and points m_current at the cursor
 * that answers: the single table's own, or a merge cursor laid over them all. Every read operation
 * is then a plain forward to m_current, so the choice is made once, during construction. Teardown
 * runs the other way: the merge cursor goes before the cursors it reads, and the context goes
 * last.
 */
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

// Runs only for a completed construction. The merge cursor holds pointers to the inner cursors, so
// it is destroyed before they are closed; m_context is the first member declared and is therefore
// destroyed after everything here.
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
    // Without this check an empty list would skip the single-cursor branch and reach the factory
    // with no cursors.
    if (tableNames.empty())
        throw NmError::CmError(QM_LOCATION, "No table to open cursors on");
    try
    {
        // The order of the names is the order of the cursors, which decides precedence in the
        // merge. A name given twice yields two entries.
        for (const std::string& name : tableNames)
            m_cursors.push_back(m_context->OpenTableReadCursor(name, m_archive));
    }
    catch (const NmError::CmError&)
    {
        // m_cursors holds just the cursors opened before the throw: with a valid first name and an
        // unknown second, one is closed here. The caller still gets the original error.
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
    // If the factory throws, the destructor does not run, so the inner cursors are left for
    // m_context to close when the members are destroyed.
    m_mergeCursor = factory.Create(m_cursors);
    m_current = m_mergeCursor.get();
}

// Expands to one forwarding method per entry of the operation list; Parameters and Arguments
// arrive with their parentheses. The same return statement also serves void operations, since C++
// allows returning a void expression. m_current is set by then, because construction either sets
// it or throws.
#define QM_CURRENT_CURSOR_FORWARD(Result, Name, Parameters, Arguments)                                                 \
    Result CmMergeTableReadCursorContext::Name Parameters                                                              \
    {                                                                                                                  \
        return m_current->Name Arguments;                                                                              \
    }
QM_TABLE_READ_CURSOR_OPERATIONS(QM_CURRENT_CURSOR_FORWARD)
#undef QM_CURRENT_CURSOR_FORWARD
} // namespace NmDatabase
