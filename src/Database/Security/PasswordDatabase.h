#pragma once

#include "Database/Security/IPasswordDatabase.h"
#include "Database/Security/PWDBConnectionManager.h"

#include <string>

// A password database file: the name followed by ".passwords.sqlite3" in the folder, holding
// the tables `Passwords` (selector, password) and `Properties` ("schemaversion", "storageid",
// "storagepath", "passwordssynchronized"). Every operation opens its own connection; any thread
// may call, and the engine's locks order writers to one file.
namespace NmDatabase
{
class PasswordDatabase : public IPasswordDatabase
{
public:
    PasswordDatabase(std::string folder, std::string name, SQLite3::PragmaMap pragmas);

    // Creates the file. The properties and the passwords go in one transaction after the
    // tables exist, so a copy is either whole or lacks its storage id, which its loader refuses;
    // it never claims to be in step while missing its passwords.
    void Create(const std::string& storageId, bool synchronized, const passwords_t& passwords) override;
    void SetPasswordsSynchronized(bool synchronized) override;
    bool Exists() override;
    void Close() override {}
    void Delete() override;
    LoadResult Load() override;
    void SetPassword(uint32_t selector, const std::string& encrypted, bool isNew) override;
    void RemovePassword(uint32_t) override {}
    void ReplacePasswords(const passwords_t& passwords) override;
    // The encrypted password of `selector`; CmDatabaseError "Selector not found: " when it has none.
    virtual std::string GetPassword(uint32_t selector);

    // Lets tests make the connection source retry faster.
    PWDBConnectionManager& GetConnectionManager() { return m_manager; }

private:
    PWDBConnectionManager::connection_t Connect(bool checkReadOnly);
    static void InsertPasswords(SQLite3::Connection& connection, const passwords_t& passwords);
    static void InsertPassword(SQLite3::Connection& connection, uint32_t selector, const std::string& encrypted);

    std::string m_folder;
    std::string m_name;
    SQLite3::PragmaMap m_pragmas;
    PWDBConnectionManager m_manager;
};
} // namespace NmDatabase
