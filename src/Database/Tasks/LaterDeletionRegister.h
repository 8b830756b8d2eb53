#pragma once

#include "Primitives/Common/CiString.h"

#include <list>
#include <map>
#include <string>
#include <utility>

namespace NmDatabase
{
// The tables whose deletion is postponed, by name (ASCII letters without case, so a name is
// registered once in any spelling). For tables registered by directory the first text is the
// directory and the second the caller's. No lock: the table manager holds its own around every
// call. A call that breaks the register's rules throws std::logic_error and changes nothing.
class LaterDeletionRegister
{
public:
    using entries_t = std::map<NmCommon::cistring_t, std::pair<std::string, std::string>>;
    // Parent directory to the directories registered under it, in the register's order.
    using directories_t = std::map<std::string, std::list<std::string>>;

    void RegisterTableForLaterDeletion(const std::string& tableName, const std::string& directory,
                                       const std::string& callerText);
    // Each path under its last component ("/" or "\" separates); the first duplicate fails with
    // the paths before it registered.
    void RegisterDirectoriesForLaterDeletion(const std::string& callerText, const std::list<std::string>& paths);
    // The registered directories by parent, and the register empty.
    directories_t TakeTablesForLaterDeletion();
    void UnregisterTableForLaterDeletion(const std::string& tableName);
    bool IsRegisteredForLaterDeletion(const std::string& tableName) const;
    entries_t GetTablesForLaterDeletion() const { return m_entries; }

private:
    entries_t m_entries;
};
} // namespace NmDatabase
