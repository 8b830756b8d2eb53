/*
 * Builds the SQL for a name/value table and reads, updates and inserts single rows through the
 * caller's connection. A write first looks the name up and then picks UPDATE or INSERT; it opens
 * no transaction of its own.
 */
#include "Database/Metadata/Properties.h"

namespace NmDatabase::SQLite3
{
std::string CreatePropertiesStatement(const std::string& table)
{
    // NOCASE on the key also governs `WHERE Name = ?1`, so "SyncKey" finds the row "synckey".
    return "CREATE TABLE " + table +
           " (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, Value TEXT NOT NULL) WITHOUT ROWID";
}

bool ReadProperty(Connection& connection, const std::string& table, const std::string& name, std::string& value)
{
    Query query = connection.ExecuteQuery("SELECT Value FROM " + table + " WHERE Name = ?1");
    query.Bind(1, name);
    // When the name is missing, `value` keeps what the caller put there.
    if (!query.Read())
        return false;
    query.GetString(0, value);
    return true;
}

int32_t WriteProperty(Connection& connection, const std::string& table, const std::string& name,
                      const std::string& value)
{
    std::string existing;
    // The lookup's query is finalised on return, so no read is open when the write starts.
    if (!ReadProperty(connection, table, name, existing))
        return InsertProperty(connection, table, name, value);
    Command update = connection.CreateCommand("UPDATE " + table + " SET Value = ?2 WHERE Name = ?1");
    update.Bind(1, name);
    update.Bind(2, value);
    update.Execute();
    return connection.RowsAffected();
}

int32_t InsertProperty(Connection& connection, const std::string& table, const std::string& name,
                       const std::string& value)
{
    Command insert = connection.CreateCommand("INSERT INTO " + table + " (Name, Value) VALUES (?1, ?2)");
    insert.Bind(1, name);
    insert.Bind(2, value);
    insert.Execute();
    return connection.RowsAffected();
}
} // namespace NmDatabase::SQLite3
