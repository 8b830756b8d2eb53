/*
 * Keeps a database's registry of tables and its list of tables waiting for deletion, both looked
 * up by name without regard to case. A table enters through AddTable, is found or opened by name,
 * and leaves through RemoveTable, RemoveTablesOfBank or RemoveAllTables. Both base interfaces are
 * answered by one object, so callers of either see the same tables.
 */
#pragma once

#include "Database/Core/ITableLifeCycleManager.h"
#include "Database/Core/ITableManager.h"
#include "Primitives/Thread/CriticalSection.h"

#include <map>

namespace NmDatabase
{
// The one table manager of a database. One re-entrant lock guards both maps; tables are asked
// their questions on copies taken under it, after it is released, except for their bank in
// RemoveTablesOfBank.
class CmTableManager : public ImTableLifeCycleManager, public ImTableManager
{
public:
    CmTableManager() = default;
    CmTableManager(const CmTableManager&) = delete;
    CmTableManager& operator=(const CmTableManager&) = delete;
    ~CmTableManager() override = default;

    void RegisterPendingDeletes(const NmCommon::cistring_t& bankName,
                                const std::list<std::string>& tableDirectories) override;
    by_directory_t GetPendingDeletesByDirectory() override;
    pending_map_t GetPendingDeletes() override;
    void UnregisterPendingDelete(const NmCommon::cistring_t& name) override;
    bool IsTableRegistered(const NmCommon::cistring_t& name) override;
    bool IsTableOpen(const NmCommon::cistring_t& name, bool includeArchives) override;
    table_t FindTable(const NmCommon::cistring_t& name) override;
    // Null for an unknown name, but std::logic_error when the name belongs to an archive.
    table_t FindLiveTable(const NmCommon::cistring_t& name) override;
    table_t FindExistingTable(const NmCommon::cistring_t& name) override;
    table_t RemoveTable(const NmCommon::cistring_t& name) override;
    CmTableWrapperSharedPtr OpenTableWrapper(const NmCommon::cistring_t& name) override;
    table_t OpenTable(const NmCommon::cistring_t& name) override;
    void ReleaseTable(CmTableWrapperSharedPtr& handle) override;
    // Names waiting for deletion count as taken here; MakeUniqueLocalArchiveName looks past them.
    std::string MakeUniqueTableName(const NmCommon::cistring_t& name) override;
    std::string MakeUniqueLocalArchiveName(const NmCommon::cistring_t& name) override;
    bool IsDirectoryInUse(const std::string& directory) override;
    std::list<std::string> GetTableNames(const std::string& directory, bool includeArchives) override;
    tables_t GetTablesInDirectory(const std::string& directory, bool includeArchives) override;
    // A name can wait only once: std::logic_error until UnregisterPendingDelete has freed it.
    void RegisterPendingDelete(const NmCommon::cistring_t& name, const std::string& tableDirectory,
                               const NmCommon::cistring_t& bankName) override;
    void RemoveAllTables() override;
    tables_t RemoveTablesOfBank(const std::shared_ptr<CmTableBank>& bank) override;
    // Returns the table that holds the name afterwards. If the name was taken, that is the earlier
    // table, so go on with the result and not with the argument.
    table_t AddTable(const NmCommon::cistring_t& name, const table_t& table) override;

private:
    std::map<NmCommon::cistring_t, table_t> CopyTables();
    bool IsRegisteredOrPending(const NmCommon::cistring_t& name);

    NmThread::CmCriticalSection m_lock{"RuvevOv::Database::tablemanager"};
    std::map<NmCommon::cistring_t, table_t> m_tables;
    pending_map_t m_pendingDeletes;
};
} // namespace NmDatabase
