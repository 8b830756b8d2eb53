#pragma once

#include "Database/Core/ITableManager.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NmDatabase
{
class CmTableBank;
class IMasterTable;
class IMasterTableFactory;

// The database's master tables by table name, without regard to letter case; a key keeps the
// spelling of its first registration. Registering a table here registers it with the table
// manager as well, so that an open table always has its master table. Nothing is kept on disk.
// Any thread may call. One lock guards the map; it is never held while the table manager
// registers or opens a table, and callers that work on many master tables take a snapshot.
class TableRegistry
{
public:
    using table_t = ImTableManager::table_t;
    using tables_t = ImTableManager::tables_t;
    using master_t = std::shared_ptr<IMasterTable>;
    using map_t = std::map<NmCommon::cistring_t, master_t>;

    TableRegistry(std::shared_ptr<ImTableManager> tableManager, std::shared_ptr<IMasterTableFactory> factory);
    TableRegistry(const TableRegistry&) = delete;
    TableRegistry& operator=(const TableRegistry&) = delete;
    // Clears; an error of that is dropped so that destruction always completes.
    virtual ~TableRegistry();

    // `table` receives the table the manager holds under `tableName`.
    virtual void RegisterTableWithMaster(table_t& result, const std::string& masterName, const std::string& tableName,
                                         const table_t& table);
    virtual void RegisterLiveTable(table_t& result, const std::string& name, const table_t& table);
    // A live table under its own name; an archive table under its archive source, whose master
    // table files it as an archive.
    virtual void RegisterTable(table_t& result, const std::string& name, const table_t& table);

    // CmDatabaseError "FindExistingLiveTable did not find <name>" when the name has no master table.
    master_t FindExistingLiveTable(const std::string& name);
    // The master table of the live table or of the archive's source.
    master_t GetOwnerOfTable(NmInterface::ImTable& table);
    master_t GetOwnerOfTableName(const std::string& name);
    master_t FindOrCreate(const std::string& name);
    map_t Snapshot();
    // The master table given up; empty when the name was not registered.
    master_t Remove(const std::string& name);
    // The master tables forget their archives of the bank (skipped for identity 0); then the
    // table manager gives up its tables of `tableBank`, which land in `result`.
    void RemoveTablesOfBank(tables_t& result, uint64_t bankIdentity, const std::shared_ptr<CmTableBank>& tableBank);
    void Clear();

    bool IsStickersInitialized() const { return m_stickersInitialized.load() != 0; }
    // Cannot be undone.
    void SetStickersInitialized() { m_stickersInitialized.exchange(1); }

private:
    // With the lock held.
    master_t FindOrCreateLocked(const std::string& name);

    NmThread::CmCriticalSection m_lock{"RuvevOv::TableRegistry"};
    map_t m_masterTables;
    std::atomic<uint8_t> m_stickersInitialized{0};
    std::shared_ptr<ImTableManager> m_tableManager;
    std::shared_ptr<IMasterTableFactory> m_factory;
};
} // namespace NmDatabase
