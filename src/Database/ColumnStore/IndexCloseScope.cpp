/*
 * Links the scopes of a thread into a stack: the constructor pushes, the destructor pops, and the
 * static calls start from the innermost one. Scopes must therefore end on their own thread, in
 * reverse order.
 */
#include "Database/ColumnStore/IndexCloseScope.h"

#include "Database/ColumnStore/posix/ColumnFiles.h"

namespace NmDatabase
{
namespace
{
thread_local CmIndexCloseScope* t_scope = nullptr;
} // namespace

CmIndexCloseScope::CmIndexCloseScope()
    : m_outer(t_scope)
{
    t_scope = this;
}

CmIndexCloseScope::~CmIndexCloseScope()
{
    t_scope = m_outer;
}

void CmIndexCloseScope::SyncFolderAfterClose(const std::string& directoryPath)
{
    CmIndexCloseScope* scope = t_scope;
    if (scope != nullptr && scope->m_namesSynced && scope->m_path == directoryPath)
        return;
    SyncDirectory(directoryPath);
    // The scope stands for the folder its first close synced.
    if (scope != nullptr && (scope->m_path.empty() || scope->m_path == directoryPath))
    {
        scope->m_path = directoryPath;
        scope->m_namesSynced = true;
    }
}

void CmIndexCloseScope::NameChanged(const std::string& directoryPath)
{
    // Outer scopes are cleared too: once the inner one ends, the outer one's flag decides again
    // whether a sync may be left out.
    for (CmIndexCloseScope* scope = t_scope; scope != nullptr; scope = scope->m_outer)
        if (scope->m_path == directoryPath)
            scope->m_namesSynced = false;
}
} // namespace NmDatabase
