/*
 * Keeps postponed table deletions in one map from table name to a pair of texts. Registration by
 * directory takes the name from the path and goes through the single-table method, so both share
 * the duplicate check.
 */
#include "Database/Tasks/LaterDeletionRegister.h"

#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"

#include <stdexcept>

namespace NmDatabase
{
void LaterDeletionRegister::RegisterTableForLaterDeletion(const std::string& tableName, const std::string& directory,
                                                          const std::string& callerText)
{
    // emplace leaves an existing entry as it is, so a refused name keeps its first texts.
    if (!m_entries.emplace(tableName, std::make_pair(directory, callerText)).second)
        throw std::logic_error("Trying to register twice a table for later deletion!");
}

void LaterDeletionRegister::RegisterDirectoriesForLaterDeletion(const std::string& callerText,
                                                                const std::list<std::string>& paths)
{
    for (const std::string& path : paths)
        RegisterTableForLaterDeletion(NmFile::CmFile(path).GetName(), path, callerText);
}

LaterDeletionRegister::directories_t LaterDeletionRegister::TakeTablesForLaterDeletion()
{
    directories_t directories;
    // The first text is read as a directory: "/bank/t1" goes to the list of "/bank". The map's
    // order puts each list in name order.
    for (const auto& entry : m_entries)
        directories[NmFile::CmDirectory(entry.second.first).GetParentPath()].push_back(entry.second.first);
    m_entries.clear();
    return directories;
}

void LaterDeletionRegister::UnregisterTableForLaterDeletion(const std::string& tableName)
{
    if (m_entries.erase(tableName) == 0)
        throw std::logic_error("Trying to unregister, from later deletion, a table that is not registered!");
}

bool LaterDeletionRegister::IsRegisteredForLaterDeletion(const std::string& tableName) const
{
    return m_entries.count(tableName) > 0;
}
} // namespace NmDatabase
