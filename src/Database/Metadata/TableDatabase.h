#pragma once

#include "Database/Metadata/ITableDatabase.h"
#include "Database/Metadata/TableDatabaseConnectionManager.h"

#include <string>

// The table database over SQLite: one file per storage in one directory, the storage id followed
// by ".sqlite3", holding the tables `Tables` (Name, State, Data) and `Properties` (Name, Value:
// "schemaversion", "storagepath", "synckey"). Storages are registered before counted connections
// are taken and unregistered before their files are touched from outside; owners unregister
// all storages before destroying it.
namespace NmDatabase
{
class TableDatabase : public ITableDatabase
{
public:
    // `pragmas` as configured; every connection applies them without "page_size" and
    // "auto_vacuum", which only a new file takes.
    TableDatabase(std::string directory, SQLite3::PragmaMap pragmas);

    bool IsVoid() const override { return false; }
    uint32_t Verify(bool checkWritable, const std::string& storageId, const std::string& syncKey) override;
    void SetSyncKey(const std::string& storageId, const std::string& syncKey) override;
    void Create(const std::string& storageId, const std::string& storagePath) override;
    void Remove(const std::string& storageId) override;
    void Recreate(const std::string& storageId, const std::string& storagePath) override;
    void Truncate(const std::string& storageId) override;
    void AddBulk(const std::string& storageId, producer_t producer) override;
    void Add(const std::string& storageId, const std::string& name, RecoveryAction state,
             const std::string& data) override;
    void Update(const std::string& storageId, const std::string& table, RecoveryAction state,
                const std::string& data) override;
    void UpdateData(const std::string& storageId, const std::string& table, const std::string& data) override;
    void UpdateState(const std::string& storageId, const std::string& table, RecoveryAction state) override;
    void Delete(const std::string& storageId, const std::string& table) override;
    void ChangeDataOwnership(const std::string& storageId, const std::string& table, RecoveryAction state,
                             const std::string& secondStorageId, const std::string& secondTable,
                             RecoveryAction secondState, const std::string& secondData) override;
    void GetTables(const std::string& storageId, callback_t callback) override;
    void UnregisterAllStorages() override;
    void Unregister(const std::string& storageId) override;
    void Register(const std::string& storageId) override;

private:
    using connection_t = TableDatabaseConnectionManager::connection_t;

    bool HasAcceptablePragmas() const;
    void SetSchemaVersion(SQLite3::Connection& connection, const std::string& storageId);
    static void UpdateInternal(SQLite3::Connection& connection, const std::string& storageId, const std::string& table,
                               RecoveryAction state, const std::string& data);
    static void UpdateStateInternal(SQLite3::Connection& connection, const std::string& storageId,
                                    const std::string& table, RecoveryAction state);
    void DeleteFiles(const std::string& fileName);

    std::string m_directory;
    SQLite3::PragmaMap m_pragmas;
    TableDatabaseConnectionManager m_manager;
};
} // namespace NmDatabase
