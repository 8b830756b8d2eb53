#pragma once

#include "Database/Core/PendingDelete.h"
#include "Database/Core/ITableLifeCycleManager.h"
#include "Database/Core/TableWrapperSharedPtr.h"
#include "Primitives/Common/CiString.h"

#include <list>
#include <memory>
#include <string>

namespace NmDatabase
{
class CmTableBank;
namespace NmInterface
{
class ImTable;
}

// The registry of the tables in memory, live and archive, by name (ignoring ASCII case), and of
// the tables whose directories are still to be removed. Every part of the engine finds tables
// through it. Any thread may call it; an empty pointer means no table. The operations keep
// their order: callers built against one implementation call another through the same table.
class ImTableManager : public IPendingDelete
{
public:
    using table_t = std::shared_ptr<NmInterface::ImTable>;
    using tables_t = std::list<table_t>;

    virtual bool IsTableRegistered(const NmCommon::cistring_t& name) = 0;
    // Registered, and a live table unless archives are included.
    virtual bool IsTableOpen(const NmCommon::cistring_t& name, bool includeArchives) = 0;
    virtual table_t FindTable(const NmCommon::cistring_t& name) = 0;
    // std::logic_error for an archive table.
    virtual table_t FindLiveTable(const NmCommon::cistring_t& name) = 0;
    // CmTableError code 4 when none is registered.
    virtual table_t FindExistingTable(const NmCommon::cistring_t& name) = 0;
    virtual table_t RemoveTable(const NmCommon::cistring_t& name) = 0;
    // OpenTable's table in a handle that closes it again.
    virtual CmTableWrapperSharedPtr OpenTableWrapper(const NmCommon::cistring_t& name) = 0;
    // CmTableError passes unchanged; any other error becomes CmTableError code 6.
    virtual table_t OpenTable(const NmCommon::cistring_t& name) = 0;
    virtual void ReleaseTable(CmTableWrapperSharedPtr& handle) = 0;
    // The name, or the name with "_1", "_2" and so on, whichever is neither registered nor
    // pending deletion.
    virtual std::string MakeUniqueTableName(const NmCommon::cistring_t& name) = 0;
    // The name with "_LOCAL_" and the local time ("2024-03-05_07-08-09"), then "_1", "_2" and so
    // on until no table of that name is registered.
    virtual std::string MakeUniqueLocalArchiveName(const NmCommon::cistring_t& name) = 0;
    // A registered table lies in the directory (its parent directory, ignoring case).
    virtual bool IsDirectoryInUse(const std::string& directory) = 0;
    // The tables in the directory (all directories for an empty one).
    virtual std::list<std::string> GetTableNames(const std::string& directory, bool includeArchives) = 0;
    virtual tables_t GetTablesInDirectory(const std::string& directory, bool includeArchives) = 0;
    // std::logic_error for a name already pending.
    virtual void RegisterPendingDelete(const NmCommon::cistring_t& name, const std::string& tableDirectory,
                                       const NmCommon::cistring_t& bankName) = 0;
    // Without the lock: for when no other thread uses the manager any more.
    virtual void RemoveAllTables() = 0;
    virtual tables_t RemoveTablesOfBank(const std::shared_ptr<CmTableBank>& bank) = 0;
    // Registers the table unless the name is taken; returns the table registered under it.
    virtual table_t AddTable(const NmCommon::cistring_t& name, const table_t& table) = 0;

    virtual ~ImTableManager() = default;
};
} // namespace NmDatabase
