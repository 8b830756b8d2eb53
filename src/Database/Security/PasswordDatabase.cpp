#include "Database/Security/PasswordDatabase.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/PasswordSelector.h"
#include "Database/Metadata/Properties.h"
#include "Database/Metadata/Transaction.h"

namespace NmDatabase
{
namespace
{
const char* const PropertiesTable = "Properties";
const char* const SchemaVersionName = "schemaversion";
const char* const StorageIdName = "storageid";
const char* const StoragePathName = "storagepath";
// Load takes the text "0" or a missing row as not in step, and other text as in step.
const char* const SynchronizedName = "passwordssynchronized";

} // namespace

// The manager is built from the members, not from the parameters, which have been moved from by
// then. This relies on m_folder and m_pragmas being declared before m_manager.
PasswordDatabase::PasswordDatabase(std::string folder, std::string name, SQLite3::PragmaMap pragmas)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
    , m_pragmas(std::move(pragmas))
    , m_manager(m_folder, m_pragmas)
{
}

PWDBConnectionManager::connection_t PasswordDatabase::Connect(bool checkReadOnly)
{
    return m_manager.OpenConnection(m_name, checkReadOnly, {});
}

// Adds one row and leaves the transaction to the caller. It is a plain INSERT on a primary key, so
// a selector already present fails instead of being overwritten.
void PasswordDatabase::InsertPassword(SQLite3::Connection& connection, uint32_t selector, const std::string& encrypted)
{
    // Checked before the narrowing cast below, where a value beyond the int32_t range would turn
    // negative.
    if (selector > MaximumPasswordSelector)
        throw CmDatabaseError(__FILE__, __LINE__, "stol argument out of range");
    SQLite3::Command insert = connection.CreateCommand("INSERT INTO Passwords (selector, password) VALUES (?1, ?2)");
    insert.Bind(1, static_cast<int32_t>(selector));
    insert.Bind(2, encrypted);
    insert.Execute();
}

// Keys are parsed to numbers, so " +2" is stored as 2, and "2" together with "+2" would collide on
// the primary key. Both callers run this inside a transaction, so a throw midway also undoes the
// rows already added.
void PasswordDatabase::InsertPasswords(SQLite3::Connection& connection, const passwords_t& passwords)
{
    for (const auto& [selector, encrypted] : passwords)
        InsertPassword(connection, ParsePasswordSelector(selector), encrypted);
}

void PasswordDatabase::Create(const std::string& storageId, bool synchronized, const passwords_t& passwords)
{
    if (Exists())
        throw CmDatabaseError(__FILE__, __LINE__, "Create password database failed, it already exists.");
    {
        const auto connection = Connect(false);
        if (!connection->VerifyPragmas(m_pragmas))
            throw CmDatabaseError(
                __FILE__, __LINE__,
                "Create password database failed, pragmas specified in the config are not supported by Sqlite.");
        // SQLite applies settings of this kind to a file when it is vacuumed, so they must precede
        // the Vacuum below.
        connection->SetPragmasRequiringVacuum(m_pragmas);
        connection->Execute("CREATE TABLE Passwords (selector INTEGER NOT NULL UNIQUE PRIMARY KEY, password TEXT NOT "
                            "NULL) WITHOUT ROWID");
        connection->Execute(SQLite3::CreatePropertiesStatement(PropertiesTable));
        // Before anything is in it, so the page size does not have to move data.
        connection->Vacuum();
    }
    // The block above has ended the first connection, so the filling runs on a new one, this time
    // with the read-only check.
    const auto connection = Connect(true);
    // A throw in here rolls back to the two empty tables but leaves the file in place, and Create
    // then refuses that name until Delete has removed it.
    SQLite3::RunInTransaction(
        *connection,
        [&]
        {
            if (SQLite3::InsertProperty(*connection, PropertiesTable, SchemaVersionName, "1") != 1)
                throw CmDatabaseError(__FILE__, __LINE__,
                                      "NmDatabase::PasswordDatabase::SetSchemaVersion(SQLite3::Connection&) "
                                      "execution failed, too many rows or no rows were affected");
            SQLite3::WriteProperty(*connection, PropertiesTable, StorageIdName, storageId);
            SQLite3::WriteProperty(*connection, PropertiesTable, StoragePathName, m_folder);
            SQLite3::WriteProperty(*connection, PropertiesTable, SynchronizedName, synchronized ? "1" : "0");
            InsertPasswords(*connection, passwords);
        });
}

void PasswordDatabase::SetPasswordsSynchronized(bool synchronized)
{
    const auto connection = Connect(true);
    SQLite3::WriteProperty(*connection, PropertiesTable, SynchronizedName, synchronized ? "1" : "0");
}

bool PasswordDatabase::Exists()
{
    return m_manager.PasswordDatabaseExists(m_name);
}

void PasswordDatabase::Delete()
{
    m_manager.DeletePasswordDatabase(m_name);
}

// Keys come from an integer column, so they return in plain decimal form whatever text they were
// written from: " +2" comes back as "2".
IPasswordDatabase::LoadResult PasswordDatabase::Load()
{
    const auto connection = Connect(false);
    LoadResult result;
    {
        SQLite3::Query query = connection->ExecuteQuery("SELECT selector, password FROM Passwords");
        while (query.Read())
            result.passwords[query.GetString(0)] = query.GetString(1);
    }
    // A missing row leaves the id empty, which is how a copy whose creation failed midway is
    // recognised.
    SQLite3::ReadProperty(*connection, PropertiesTable, StorageIdName, result.storageId);
    // This default stands when the property row is missing, so an unmarked copy counts as not in
    // step.
    std::string synchronized = "0";
    SQLite3::ReadProperty(*connection, PropertiesTable, SynchronizedName, synchronized);
    result.synchronized = synchronized != "0";
    return result;
}

void PasswordDatabase::SetPassword(uint32_t selector, const std::string& encrypted, bool isNew)
{
    const auto connection = Connect(true);
    if (isNew)
        InsertPassword(*connection, selector, encrypted);
}

// Deleting and inserting share one transaction, so a bad or duplicate key brings the old rows
// back. The properties are not touched, and the in-step mark keeps its value.
void PasswordDatabase::ReplacePasswords(const passwords_t& passwords)
{
    const auto connection = Connect(false);
    SQLite3::RunInTransaction(*connection,
                              [&]
                              {
                                  connection->Execute("DELETE FROM Passwords");
                                  InsertPasswords(*connection, passwords);
                              });
}

std::string PasswordDatabase::GetPassword(uint32_t selector)
{
    const auto connection = Connect(true);
    SQLite3::Query query = connection->ExecuteQuery("SELECT password FROM Passwords WHERE selector = ?1");
    // A selector the column cannot hold has no row either.
    query.Bind(1, static_cast<int32_t>(selector > MaximumPasswordSelector ? -1 : static_cast<int32_t>(selector)));
    // The message names the selector asked for, not the bound value: 3000000000 is bound as -1,
    // matches no row that the inserts here could have written, and is reported as 3000000000.
    if (!query.Read())
        throw CmDatabaseError(__FILE__, __LINE__, "Selector not found: " + std::to_string(selector));
    return query.GetString(0);
}
} // namespace NmDatabase
