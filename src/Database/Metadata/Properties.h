#pragma once

#include "Database/Metadata/Connection.h"

#include <string>

// The name/value table that ties a table or password database file to its storage, shared by
// both kinds of file. `table` is the table's name as the statements write it (schema-qualified
// or not); names and values are bound.
namespace NmDatabase::SQLite3
{
// The statement that creates such a table under `table`.
std::string CreatePropertiesStatement(const std::string& table);
// False when the property is missing.
bool ReadProperty(Connection& connection, const std::string& table, const std::string& name, std::string& value);
// Updates the property when present, else inserts it; the rows the statement changed.
int32_t WriteProperty(Connection& connection, const std::string& table, const std::string& name,
                      const std::string& value);
// Inserts a property that must not exist yet; the rows the statement changed.
int32_t InsertProperty(Connection& connection, const std::string& table, const std::string& name,
                       const std::string& value);
} // namespace NmDatabase::SQLite3
