/*
 * Keeps one master table per table name and ties it to the table manager. A registration goes to
 * the manager first and only then, under the lock, finds or creates the master table; an archive
 * is filed there in a second locked step. Lookups by table or by name all end in
 * FindExistingLiveTable, which throws rather than creating. Master tables are shared pointers, so
 * one handed out stays usable after its entry has left the map.
 */
#include "Database/MasterTables/TableRegistry.h"

#include "Database/MasterTables/MasterTable.h"
#include "Database/MasterTables/MasterTableFactory.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITable.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <utility>

namespace NmDatabase
{
using Guard = NmThread::CmCriticalSectionScope;

TableRegistry::TableRegistry(std::shared_ptr<ImTableManager> tableManager, std::shared_ptr<IMasterTableFactory> factory)
    : m_tableManager(std::move(tableManager))
    , m_factory(std::move(factory))
{
}

TableRegistry::~TableRegistry()
{
    try
    {
        Clear();
    }
    catch (const NmError::CmError&)
    {
    }
}

// The search and the insertion rely on the caller's lock, or two threads could each create a
// master table for one name. If the factory throws, the map is unchanged. After "Cam 1", a call
// with "CAM 1" finds the same entry.
TableRegistry::master_t TableRegistry::FindOrCreateLocked(const std::string& name)
{
    const auto found = m_masterTables.find(NmCommon::cistring_t(name));
    if (found != m_masterTables.end())
        return found->second;
    master_t created = m_factory->CreateMasterTable(name);
    m_masterTables.emplace(NmCommon::cistring_t(name), created);
    return created;
}

void TableRegistry::RegisterTableWithMaster(table_t& result, const std::string& masterName,
                                            const std::string& tableName, const table_t& table)
{
    // A table that the manager refuses by throwing leaves no new master table behind.
    result = m_tableManager->AddTable(NmCommon::cistring_t(tableName), table);
    const Guard guard(m_lock, true);
    FindOrCreateLocked(masterName);
}

void TableRegistry::RegisterLiveTable(table_t& result, const std::string& name, const table_t& table)
{
    RegisterTableWithMaster(result, name, name, table);
}

void TableRegistry::RegisterTable(table_t& result, const std::string& name, const table_t& table)
{
    if (table->IsLiveTable())
    {
        RegisterTableWithMaster(result, name, name, table);
        return;
    }
    const std::string archiveSource = table->GetArchiveSource();
    // The master table goes under the source: archive "Cam 1_a" of "Cam 1" creates the key "Cam
    // 1", not "Cam 1_a".
    RegisterTableWithMaster(result, archiveSource, name, table);
    const Guard guard(m_lock, true);
    // The lock was free since the registration, so the entry may have been removed meanwhile; it
    // is looked up again and created if needed. The archive filed is the manager's handle in
    // `result`, not the `table` passed in.
    FindOrCreateLocked(archiveSource)->AddPendingArchive(archiveSource, result, false);
}

TableRegistry::master_t TableRegistry::FindExistingLiveTable(const std::string& name)
{
    const Guard guard(m_lock, true);
    const auto found = m_masterTables.find(NmCommon::cistring_t(name));
    if (found == m_masterTables.end())
        throw CmDatabaseError(QM_LOCATION, "FindExistingLiveTable did not find " + name, 0);
    return found->second;
}

TableRegistry::master_t TableRegistry::GetOwnerOfTable(NmInterface::ImTable& table)
{
    return FindExistingLiveTable(table.IsLiveTable() ? table.GetName() : table.GetArchiveSource());
}

TableRegistry::master_t TableRegistry::GetOwnerOfTableName(const std::string& name)
{
    const CmTableWrapperSharedPtr table = m_tableManager->OpenTableWrapper(NmCommon::cistring_t(name));
    return GetOwnerOfTable(*table.Get());
}

TableRegistry::master_t TableRegistry::FindOrCreate(const std::string& name)
{
    const Guard guard(m_lock, true);
    return FindOrCreateLocked(name);
}

TableRegistry::map_t TableRegistry::Snapshot()
{
    const Guard guard(m_lock, true);
    return m_masterTables;
}

TableRegistry::master_t TableRegistry::Remove(const std::string& name)
{
    const Guard guard(m_lock, true);
    const auto found = m_masterTables.find(NmCommon::cistring_t(name));
    if (found == m_masterTables.end())
        return nullptr;
    // Moved out before the erase, so the caller's pointer keeps the master table alive.
    master_t removed = std::move(found->second);
    m_masterTables.erase(found);
    return removed;
}

void TableRegistry::RemoveTablesOfBank(tables_t& result, uint64_t bankIdentity,
                                       const std::shared_ptr<CmTableBank>& tableBank)
{
    if (bankIdentity != 0)
    {
        const Guard guard(m_lock, true);
        for (const auto& [name, master] : m_masterTables)
            master->RemoveTablesOfBank(bankIdentity);
    }
    result = m_tableManager->RemoveTablesOfBank(tableBank);
}

void TableRegistry::Clear()
{
    m_tableManager->RemoveAllTables();
    const Guard guard(m_lock, true);
    for (const auto& [name, master] : m_masterTables)
        master->Clear();
    m_masterTables.clear();
}
} // namespace NmDatabase
