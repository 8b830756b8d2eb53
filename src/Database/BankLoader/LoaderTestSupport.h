/*
 * Builds a bank object over files on disk and runs the storage bank loader on it, so that tests
 * can look at the result of a load. The world's constructor picks the table database and wires up
 * the bank, Load runs the loader on those same objects, and the destructor takes them down in a
 * fixed order.
 */
#pragma once

#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/CacheController.h"
#include "Database/BankLoader/StorageBankLoader.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBank.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Security/PasswordManager.h"
#include "Database/Metadata/TableDatabase.h"
#include "Database/Metadata/VoidTableDatabase.h"

#include <memory>
#include <string>

namespace NmDatabase::NmLoaderTest
{
inline const SQLite3::PragmaMap Pragmas{{"journal_mode", "truncate"}, {"synchronous", "FULL"}};
constexpr const char* Master = "bank-master-01";

// One bank "<root>/<name>" of make_banks.py with its storage id `name`, over the SQLite table
// database in "<root>/tables" or over none.
struct SmLoadWorld
{
    // An empty `id` makes the folder name the storage id too. With name "bank" and id "x" the
    // files are in "<root>/bank" while the table database is registered under "x".
    SmLoadWorld(const std::string& root, const std::string& name, bool withDatabase, const std::string& id = "")
        : bankPath(root + "/" + name)
        , storageId(id.empty() ? name : id)
    {
        if (withDatabase)
        {
            auto sqlite = std::make_shared<TableDatabase>(root + "/tables", Pragmas);
            sqlite->Register(storageId);
            database = sqlite;
        }
        else
            database = std::make_shared<VoidTableDatabase>();
        const NmFile::CmDirectory directory(bankPath);
        rootStorage = std::make_shared<RootStorage>(false, true, &sink);
        bank = std::make_unique<CmStorageBank>(rootStorage, directory, storageId, sink,
                                               std::make_shared<CacheController>(directory, &sink),
                                               std::make_shared<PasswordManager>());
    }
    ~SmLoadWorld()
    {
        // Members would outlive this body, so the bank is dropped by hand before its storage is
        // unregistered.
        bank.reset();
        database->UnregisterAllStorages();
    }

    storageloadinfo_t Load(const std::string& password = Master)
    {
        storageloadinfo_t result;
        StorageBankLoader().Load(result, *bank, *rootStorage, password, *database, repairInfo, sink);
        return result;
    }

    std::string bankPath;
    std::string storageId;
    // Declared ahead of the database, root storage and bank, so it is destroyed after them; the
    // last two are handed this sink.
    NmBankCacheTest::CmRecordingSink sink;
    std::shared_ptr<ITableDatabase> database;
    std::shared_ptr<RootStorage> rootStorage;
    std::unique_ptr<CmStorageBank> bank;
    SmRepairInfo repairInfo;
};
} // namespace NmDatabase::NmLoaderTest
