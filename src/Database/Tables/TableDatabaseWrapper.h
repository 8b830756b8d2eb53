#pragma once

#include "Database/Metadata/ITableDatabase.h"
#include "Primitives/Common/CiString.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace NmDatabase
{
class ImEventSink;
class ImStorageBank;
namespace NmInterface
{
class ImTable;
}

// The one gate to each storage's table database. It turns tables into rows, and it turns every
// failure of the table database into a fatal log line followed by a hard stop: a table database
// out of step with the tables would load banks wrongly, so the process does not go on. Without
// a configured table database it holds the void one. Any thread may call it.
class TableDatabaseWrapper
{
public:
    using tables_t = std::map<NmCommon::cistring_t, std::shared_ptr<NmInterface::ImTable>>;

    // An empty `database` stands for none configured.
    TableDatabaseWrapper(ImEventSink& sink, std::shared_ptr<ITableDatabase> database);

    bool HasTableDatabase() const { return !m_database->IsVoid(); }
    ITableDatabase& GetTableDatabase() const { return *m_database; }

    void Create(const std::string& storageId, const std::string& storagePath) const;
    void Recreate(const std::string& storageId, const std::string& storagePath) const;
    void Truncate(const std::string& storageId) const;
    // Only database errors stop the process; others reach the caller.
    void Register(const std::string& storageId) const;
    void Unregister(const std::string& storageId) const;
    void UnregisterAllStorages() const;
    void Remove(const std::string& storageId) const;
    void RemoveFromTableDatabase(const std::string& storageId, const std::string& tableIdentifier) const;
    void SetSyncKey(const std::string& storageId, const std::string& syncKey) const;
    void AddToTableDatabase(const std::string& storageId, const std::string& tableIdentifier,
                            ITableDatabase::RecoveryAction state) const;
    // The table's row under its storage id and name, with its cache information as data.
    void UpdateTableDatabase(NmInterface::ImTable& table, ITableDatabase::RecoveryAction state) const;
    // The table's row left in the first storage gets state 1; its row in the second gets state 0
    // and the table's data.
    void UpdateTableDatabaseChangeDataOwnership(const std::string& firstStorageId, const std::string& secondStorageId,
                                                NmInterface::ImTable& table) const;
    // In one transaction: the row of `oldName` in `storageId` gets state 1, and the table's own
    // row (its storage id and name) state 0 and the table's data. The table takes over the
    // records of the old one, which is then to be discarded.
    void ReplaceTableDatabaseEntry(const std::string& storageId, const std::string& oldName,
                                   NmInterface::ImTable& table) const;
    void UpdateTableDatabaseData(NmInterface::ImTable& table) const;
    void UpdateTableDatabaseState(NmInterface::ImTable& table, ITableDatabase::RecoveryAction state) const;
    // In one transaction: a row of state 0 with its data for each loaded table (by map key), then
    // a row of state 2 without data for each directory that failed (by its last component).
    void PopulateTableDatabase(const std::string& storageId, const tables_t& tables,
                               const std::list<std::string>& failedDirectories) const;
    // True when the storage's table database is sound. False when it was created, recreated or
    // emptied and wants populating again. CmDatabaseError when it cannot be used for lack of
    // rights; an invalid pragma configuration or an unknown answer stops the process.
    bool Verify(ImStorageBank& storage) const;

    // The row data of a table: its cache information as the table database stores it.
    static std::string SerializeTableData(NmInterface::ImTable& table);

private:
    template <class Call> void Guard(const char* label, Call&& call) const;
    [[noreturn]] void Fail(const std::string& description, const char* label) const;
    [[noreturn]] void Stop(const std::string& message) const;

    ImEventSink& m_sink;
    std::shared_ptr<ITableDatabase> m_database;
};
} // namespace NmDatabase
