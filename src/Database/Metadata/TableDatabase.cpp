/*
 * Turns the table-list operations into SQL on connections that the manager hands out, with the
 * storage id as the schema name in front of the tables. Naming the schema lets one connection with
 * two storages attached change both in a single transaction. Create stores the schema version and
 * storage path but no sync key, so Verify answers VerifyOutOfStep for a new file until SetSyncKey
 * has run. Bulk inserts and ownership changes run in a transaction; the other row changes are
 * single statements, and those that address an existing row fail unless they hit it.
 */
#include "Database/Metadata/TableDatabase.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Metadata/Properties.h"
#include "Database/Metadata/Transaction.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/File/FileError.h"

#include <cstring>

namespace NmDatabase
{
namespace
{
// These names are stored in the files. Under a changed sync key or version name, Verify would no
// longer find the row in an existing file and would answer VerifyOutOfStep.
const char* const SchemaVersionName = "schemaversion";
const char* const StoragePathName = "storagepath";
const char* const SyncKeyName = "synckey";
// Written only while a file is created and compared in Verify, so after a change here an existing
// file answers VerifyOutOfStep until it is recreated.
const char* const SchemaVersion = "1";
const char* const DatabaseSuffix = ".sqlite3";
const char* const JournalSuffix = "-journal";

// Takes the map by value, so the caller's map keeps both entries for SetPragmasRequiringVacuum.
SQLite3::PragmaMap WithoutVacuumPragmas(SQLite3::PragmaMap pragmas)
{
    pragmas.erase("page_size");
    pragmas.erase("auto_vacuum");
    return pragmas;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return NmCommon::CompareNoCase(a.c_str(), b.c_str()) == 0;
}

// The storage's schema as an identifier. The id was checked to hold no single quote; a double
// quote is doubled, so no id can leave the identifier.
std::string Schema(const std::string& storageId)
{
    TableDatabaseConnectionManager::CheckStorageId(storageId);
    std::string quoted = "\"";
    for (const char c : storageId)
    {
        // The id a"b becomes "a""b", which SQLite reads back as a"b.
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string TablesOf(const std::string& storageId)
{
    return Schema(storageId) + ".Tables";
}

std::string PropertiesOf(const std::string& storageId)
{
    return Schema(storageId) + ".Properties";
}

// Single-row changes must change exactly one row.
void CheckOneRowChanged(SQLite3::Connection& connection, const char* operation, const std::string& storageId)
{
    // Call this directly after the statement, as another change on the connection would replace
    // the count. Names are unique, so in an update or delete by name a failure means 0 rows: the
    // name is not listed.
    if (connection.RowsAffected() != 1)
        throw CmDatabaseError(
            __FILE__, __LINE__,
            std::string(operation) +
                " execution failed, too many rows or no rows were affected in storageID:" + storageId);
}

// The engine binds a signed 32-bit value, so 0x80000000 is stored as -2147483648; the cast in
// GetTables turns it back into the same state.
int32_t Stored(ITableDatabase::RecoveryAction state)
{
    return static_cast<int32_t>(state);
}
} // namespace

// m_manager is built from the two members before it, so the header must go on declaring
// m_directory and m_pragmas ahead of it.
TableDatabase::TableDatabase(std::string directory, SQLite3::PragmaMap pragmas)
    : m_directory(std::move(directory))
    , m_pragmas(std::move(pragmas))
    , m_manager(m_directory, WithoutVacuumPragmas(m_pragmas))
{
}

bool TableDatabase::HasAcceptablePragmas() const
{
    const auto journal = m_pragmas.find("journal_mode");
    const auto synchronous = m_pragmas.find("synchronous");
    if (journal == m_pragmas.end() || synchronous == m_pragmas.end())
        return false;
    // Other journal modes leave a returned commit to a file the deletion of a storage's files
    // does not know; weaker syncs lose it in a power loss.
    const std::string& mode = journal->second;
    const std::string& sync = synchronous->second;
    return (EqualNoCase(mode, "truncate") || EqualNoCase(mode, "delete") || EqualNoCase(mode, "persist")) &&
           (EqualNoCase(sync, "FULL") || EqualNoCase(sync, "EXTRA"));
}

uint32_t TableDatabase::Verify(bool checkWritable, const std::string& storageId, const std::string& syncKey)
{
    if (!HasAcceptablePragmas())
        return VerifyPragmasInvalid;
    TableDatabaseConnectionManager::CheckStorageId(storageId);
    // Must come before the connection is opened: Create opens a storage that has no file yet with
    // the same call, so a missing file would otherwise show up as one without tables.
    if (!CmDatabaseStorage::FileExists(NmFile::CmDirectory(m_directory), m_manager.GetDatabaseFileName(storageId)))
        return VerifyFileMissing;
    connection_t connection;
    try
    {
        connection = m_manager.GetRegisteredConnectionInternal(storageId, false, {});
    }
    catch (const NmError::CmError&)
    {
        return VerifyNotAccessible;
    }
    if (!connection->VerifyPragmas(m_pragmas))
        return VerifyPragmasInvalid;
    {
        // Table names are unique within a schema, so a count of 2 means that both exist; a file
        // with only `Tables` gives 1. The block finalises the query, which still stands on its
        // row, and so ends its read before the write test below.
        SQLite3::Query count = connection->ExecuteQuery("SELECT count(*) FROM " + Schema(storageId) +
                                                        ".sqlite_master WHERE type = ?1 AND upper(name) IN (?2, ?3)");
        // Named strings rather than literals: a literal would make a temporary and pick the
        // deleted Bind overload.
        const std::string type = "table";
        const std::string tables = "TABLES";
        const std::string properties = "PROPERTIES";
        count.Bind(1, type);
        count.Bind(2, tables);
        count.Bind(3, properties);
        if (!count.Read() || count.GetInt(0) != 2)
            return VerifyTablesMissing;
    }
    if (checkWritable)
    {
        // Two tests with one answer: first whether the schema is read-only, then a statement that
        // writes. An error thrown by either also counts as not accessible.
        try
        {
            if (connection->IsReadOnly(TableDatabaseConnectionManager::CreateSchemaName(storageId)))
                return VerifyNotAccessible;
            connection->Execute("PRAGMA user_version = 0");
        }
        catch (const NmError::CmError&)
        {
            return VerifyNotAccessible;
        }
    }
    // Without a key to compare, nothing shows that the rows match the tables on disk, so even an
    // intact file is reported for refilling.
    if (syncKey.empty())
        return VerifyOutOfStep;
    std::string storedKey;
    std::string version;
    try
    {
        // A missing property and a failed read are treated alike: the list can be rebuilt from the
        // tables on disk, so neither has to stop the storage from loading.
        if (!SQLite3::ReadProperty(*connection, PropertiesOf(storageId), SyncKeyName, storedKey) ||
            !SQLite3::ReadProperty(*connection, PropertiesOf(storageId), SchemaVersionName, version))
            return VerifyOutOfStep;
    }
    catch (const NmError::CmError&)
    {
        return VerifyOutOfStep;
    }
    if (!EqualNoCase(storedKey, syncKey) || !EqualNoCase(version, SchemaVersion))
        return VerifyOutOfStep;
    return VerifyValid;
}

void TableDatabase::SetSchemaVersion(SQLite3::Connection& connection, const std::string& storageId)
{
    // A plain insert, because the table has just been created; a second call for the same file
    // would break the unique name and throw.
    SQLite3::InsertProperty(connection, PropertiesOf(storageId), SchemaVersionName, SchemaVersion);
    CheckOneRowChanged(
        connection, "NmDatabase::TableDatabase::SetSchemaVersion(SQLite3::Connection&, const std::string&)", storageId);
}

// Verify accepts the rows once this key matches, so it should be stored only when the list is in
// step with the tables.
void TableDatabase::SetSyncKey(const std::string& storageId, const std::string& syncKey)
{
    const connection_t connection = m_manager.GetRegisteredConnection(storageId, true);
    SQLite3::WriteProperty(*connection, PropertiesOf(storageId), SyncKeyName, syncKey);
    CheckOneRowChanged(*connection, "NmDatabase::TableDatabase::SetSyncKey(const std::string&, const std::string&)",
                       storageId);
}

void TableDatabase::Create(const std::string& storageId, const std::string& storagePath)
{
    const connection_t connection = m_manager.GetRegisteredConnectionInternal(storageId, false, {});
    // Checked before any table is made, so a refusal leaves no partial schema behind.
    if (!connection->VerifyPragmas(m_pragmas))
        throw CmDatabaseError(__FILE__, __LINE__,
                              "CreateInternal failed, pragmas specified in the config are not supported by Sqlite.");
    // Page size and auto-vacuum are set before the tables exist.
    connection->SetPragmasRequiringVacuum(m_pragmas);
    connection->Execute("CREATE TABLE " + TablesOf(storageId) +
                        " (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, State INTEGER NOT NULL, "
                        "Data TEXT NOT NULL) WITHOUT ROWID");
    connection->Execute(SQLite3::CreatePropertiesStatement(PropertiesOf(storageId)));
    SetSchemaVersion(*connection, storageId);
    SQLite3::WriteProperty(*connection, PropertiesOf(storageId), StoragePathName, storagePath);
    // VACUUM rebuilds the file, which is how SQLite applies a new page size or auto-vacuum mode to
    // an existing database. It cannot run inside a transaction. If the steps above stop half way,
    // Verify can tell: one table gives a count of 1 and VerifyTablesMissing, both tables without a
    // sync key give VerifyOutOfStep.
    connection->Vacuum();
}

void TableDatabase::DeleteFiles(const std::string& fileName)
{
    // The journal after the file: a journal beside no file, or an empty one, is not replayed.
    const NmFile::CmDirectory directory(m_directory);
    // If this throws, the journal is left alone too, so a file that stays keeps the journal it may
    // need for recovery.
    CmDatabaseStorage::RemoveFileIfExists(directory, fileName);
    CmDatabaseStorage::RemoveFileIfExists(directory, fileName + JournalSuffix);
}

void TableDatabase::Remove(const std::string& storageId)
{
    // Comes first because the files may only be deleted once no connection uses them.
    m_manager.Unregister(storageId);
    try
    {
        // A file error ends here without reaching the caller, so the files may still exist after
        // Remove returns. Other errors pass through.
        DeleteFiles(m_manager.GetDatabaseFileName(storageId));
    }
    catch (const NmFile::CmFileError&)
    {
    }
}

void TableDatabase::Recreate(const std::string& storageId, const std::string& storagePath)
{
    TableDatabaseConnectionManager::CheckStorageId(storageId);
    // The new file keeps the spelling of the old one, so no other spelling of the id makes a
    // second file.
    const std::string fileName = m_manager.GetDatabaseFileName(storageId);
    // Unlike in Remove, a file error reaches the caller: Create would otherwise meet the old
    // tables, and its CREATE TABLE would fail.
    DeleteFiles(fileName);
    // Cuts the suffix off again to get the id: "Abc.sqlite3" has 11 characters, the suffix 8,
    // which leaves "Abc".
    Create(fileName.substr(0, fileName.size() - std::strlen(DatabaseSuffix)), storagePath);
}

void TableDatabase::Truncate(const std::string& storageId)
{
    const connection_t connection = m_manager.GetRegisteredConnectionInternal(storageId, true, {});
    // Only the list is emptied; `Properties` keeps the schema version, storage path and sync key.
    // An already empty list is no error, so the row count is not checked.
    connection->Execute("DELETE FROM " + TablesOf(storageId));
}

void TableDatabase::AddBulk(const std::string& storageId, producer_t producer)
{
    const connection_t connection = m_manager.GetRegisteredConnection(storageId, true);
    try
    {
        // One transaction also means one commit for the whole list, where separate inserts would
        // each sync the file. A name that repeats an earlier one, even in other ASCII case, fails
        // its insert and with it the whole batch.
        SQLite3::RunInTransaction(*connection,
                                  [&]
                                  {
                                      SQLite3::Command insert =
                                          connection->CreateCommand("INSERT INTO " + TablesOf(storageId) +
                                                                    " (Name, State, Data) VALUES (?1, ?2, ?3)");
                                      for (;;)
                                      {
                                          // The producer runs inside the open transaction, so
                                          // after the first insert a slow one keeps other writers
                                          // off the file. If it gives false at once, nothing is
                                          // inserted.
                                          const std::pair<bool, TableData> next = producer();
                                          if (!next.first)
                                              break;
                                          // All three parameters are bound again in each pass,
                                          // since the text pointers from the pass before refer to
                                          // a row that is gone. `next` lives until Execute has
                                          // run.
                                          insert.Bind(1, next.second.name);
                                          insert.Bind(2, Stored(next.second.state));
                                          insert.Bind(3, next.second.data);
                                          insert.Execute();
                                      }
                                  });
    }
    catch (const NmError::CmError& error)
    {
        // Only CmError is wrapped; another exception from the producer reaches the caller as it
        // is.
        throw CmDatabaseError(__FILE__, __LINE__, "AddBulk failed, the transaction has been rolled back.", error);
    }
}

void TableDatabase::Add(const std::string& storageId, const std::string& name, RecoveryAction state,
                        const std::string& data)
{
    const connection_t connection = m_manager.GetRegisteredConnection(storageId, true);
    // Declared after the connection, so it is finalised before the connection is let go. No row
    // count check is needed: this INSERT adds its one row or throws, as it does for a name already
    // listed in any ASCII case.
    SQLite3::Command insert =
        connection->CreateCommand("INSERT INTO " + TablesOf(storageId) + " (Name, State, Data) VALUES (?1, ?2, ?3)");
    insert.Bind(1, name);
    insert.Bind(2, Stored(state));
    insert.Bind(3, data);
    insert.Execute();
}

// Works on the caller's connection and opens no transaction, so it serves both Update and the
// second half of ChangeDataOwnership.
void TableDatabase::UpdateInternal(SQLite3::Connection& connection, const std::string& storageId,
                                   const std::string& table, RecoveryAction state, const std::string& data)
{
    // The column's NOCASE collation applies to the comparison: "orders" updates the row "Orders",
    // which keeps its stored spelling.
    SQLite3::Command update =
        connection.CreateCommand("UPDATE " + TablesOf(storageId) + " SET State = ?1, Data = ?2 WHERE Name = ?3");
    update.Bind(1, Stored(state));
    update.Bind(2, data);
    update.Bind(3, table);
    update.Execute();
    CheckOneRowChanged(connection,
                       "NmDatabase::TableDatabase::UpdateInternal(SQLite3::Connection&, const std::string&, const "
                       "std::string&, uint32_t, const std::string&)",
                       storageId);
}

void TableDatabase::UpdateStateInternal(SQLite3::Connection& connection, const std::string& storageId,
                                        const std::string& table, RecoveryAction state)
{
    // Leaves Data as it is, which ChangeDataOwnership relies on for the row of the first storage.
    SQLite3::Command update =
        connection.CreateCommand("UPDATE " + TablesOf(storageId) + " SET State = ?1 WHERE Name = ?2");
    update.Bind(1, Stored(state));
    update.Bind(2, table);
    update.Execute();
    CheckOneRowChanged(connection,
                       "NmDatabase::TableDatabase::UpdateStateInternal(SQLite3::Connection&, const std::string&, "
                       "const std::string&, uint32_t)",
                       storageId);
}

void TableDatabase::Update(const std::string& storageId, const std::string& table, RecoveryAction state,
                           const std::string& data)
{
    const connection_t connection = m_manager.GetRegisteredConnection(storageId, true);
    UpdateInternal(*connection, storageId, table, state, data);
}

void TableDatabase::UpdateData(const std::string& storageId, const std::string& table, const std::string& data)
{
    const connection_t connection = m_manager.GetRegisteredConnection(storageId, true);
    // State is not touched, so a pending recovery action survives a change of the cache
    // information.
    SQLite3::Command update =
        connection->CreateCommand("UPDATE " + TablesOf(storageId) + " SET Data = ?1 WHERE Name = ?2");
    update.Bind(1, data);
    update.Bind(2, table);
    update.Execute();
    CheckOneRowChanged(*connection,
                       "NmDatabase::TableDatabase::UpdateData(const std::string&, const std::string&, const "
                       "std::string&)",
                       storageId);
}

void TableDatabase::UpdateState(const std::string& storageId, const std::string& table, RecoveryAction state)
{
    const connection_t connection = m_manager.GetRegisteredConnection(storageId, true);
    UpdateStateInternal(*connection, storageId, table, state);
}

void TableDatabase::Delete(const std::string& storageId, const std::string& table)
{
    const connection_t connection = m_manager.GetRegisteredConnection(storageId, true);
    SQLite3::Command remove = connection->CreateCommand("DELETE FROM " + TablesOf(storageId) + " WHERE Name = ?1");
    remove.Bind(1, table);
    remove.Execute();
    // Deleting a name that is not listed is an error, not a silent success.
    CheckOneRowChanged(*connection, "NmDatabase::TableDatabase::Delete(const std::string&, const std::string&)",
                       storageId);
}

void TableDatabase::ChangeDataOwnership(const std::string& storageId, const std::string& table, RecoveryAction state,
                                        const std::string& secondStorageId, const std::string& secondTable,
                                        RecoveryAction secondState, const std::string& secondData)
{
    // A transaction belongs to one connection, so both storages must be reached through the same
    // one to be rolled back together.
    const connection_t connection = m_manager.GetRegisteredAndAttachedConnection(storageId, secondStorageId, true);
    SQLite3::RunInTransaction(*connection,
                              [&]
                              {
                                  // Each helper checks its own row count before the next statement
                                  // replaces it. If the second row is missing, its check throws
                                  // and the first change is undone as well.
                                  UpdateStateInternal(*connection, storageId, table, state);
                                  UpdateInternal(*connection, secondStorageId, secondTable, secondState, secondData);
                              });
}

void TableDatabase::GetTables(const std::string& storageId, callback_t callback)
{
    // Without the read-only check, so a file the engine can only read still loads its storage.
    const connection_t connection = m_manager.GetRegisteredConnection(storageId, false);
    // The statement has no ORDER BY, so callers must not count on an order of the rows.
    SQLite3::Query query = connection->ExecuteQuery("SELECT Name, State, Data FROM " + TablesOf(storageId));
    // One row object is reused for the whole read to save allocations. The callback's reference
    // therefore holds its values only during that call, and a caller that keeps them must copy.
    TableData row;
    while (query.Read())
    {
        {
            // The inner block gives the lock back before the callback runs, so the callback does
            // not hold up other users of the connection. The query itself stays open until the
            // loop ends.
            const SQLite3::Query::RowLock lock(query);
            lock.GetString(0, row.name);
            row.state = static_cast<RecoveryAction>(query.GetInt(1));
            lock.GetString(2, row.data);
        }
        // Stopping early needs no clean-up: the query is finalised on return, which ends its read
        // of the file.
        if (!callback(row))
            break;
    }
}

void TableDatabase::UnregisterAllStorages()
{
    // Registration state lives in the manager alone, so this and the two calls below have nothing
    // of their own to update.
    m_manager.UnregisterAllStorages();
}

void TableDatabase::Unregister(const std::string& storageId)
{
    m_manager.Unregister(storageId);
}

void TableDatabase::Register(const std::string& storageId)
{
    m_manager.Register(storageId);
}
} // namespace NmDatabase
