#pragma once

#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/TableCreateDelete.h"
#include "Database/ArchiveTables/TableHelper.h"
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/Banks/BankManager.h"
#include "Database/Banks/CacheController.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/ServerParameters.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableFactory.h"
#include "Database/Tables/TableManager.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/PasswordManager.h"
#include "Database/Security/SecurityTestSupport.h"
#include "Database/Metadata/TableDatabase.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace NmDatabase::NmTableCreationTest
{
inline const SQLite3::PragmaMap Pragmas{{"journal_mode", "truncate"}, {"synchronous", "FULL"}};
constexpr const char* StorageId = "bank-id";
constexpr const char* Master = "bank-master-01";
// Bits 0x1 and 0x2 of the column mask.
inline const std::string FirstColumn = "7ea9b53b-749e-420b-891b-43b238f6144e";
inline const std::string SecondColumn = "8b742df9-5ba1-49df-ace1-66e54f5dc295";

// The bank at `path`, made anew or opened from its configuration file as a load opens it, in
// the bank manager.
inline ImStorageBank* AttachBank(CmBankManager& banks, const std::string& path, const std::string& id,
                                 ImEventSink& sink, bool fresh)
{
    const NmFile::CmDirectory directory(path);
    auto bank = std::make_unique<CmStorageBank>(std::make_shared<RootStorage>(false, true, &sink), directory, id, sink,
                                                std::make_shared<CacheController>(directory, &sink),
                                                std::make_shared<PasswordManager>());
    if (fresh)
        bank->OpenNew(Master);
    else
    {
        SmStorageBankConfiguration configuration;
        uint32_t selection = 0;
        StorageBankConfigurationLoader().LoadConfiguration(
            configuration, NmFile::CmFile(path, BankConfigurationHelper::GetConfigurationFileName(directory)), Master,
            selection);
        bank->OpenExisting(Master, configuration, selection);
    }
    ImStorageBank* attached = bank.get();
    banks.ReserveBankForAdd(path, id)->Commit(std::move(bank));
    return attached;
}

// What a world holds let go, also after a crash, when every file change fails.
inline void LetGo(CmTableManager& manager, CmBankManager& banks, TableDatabase& database)
{
    manager.RemoveAllTables();
    try
    {
        banks.DeleteAllBanks();
    }
    catch (const NmError::CmError&)
    {
    }
    database.UnregisterAllStorages();
}

// Everything table creation works with, over one real bank "bank" below `root` and the SQLite
// table database in "tables" beside it, as a start of the database builds it.
struct SmCreationWorld
{
    // A new bank and table database, or the ones an earlier world left.
    SmCreationWorld(const std::string& root, bool fresh)
        : bankPath(root + "/bank")
        , databasePath(root + "/tables")
    {
        if (fresh)
            std::filesystem::create_directories(databasePath);
        database = std::make_shared<TableDatabase>(databasePath, Pragmas);
        if (fresh)
            database->Create(StorageId, bankPath);
        database->Register(StorageId);
        wrapper = std::make_unique<TableDatabaseWrapper>(sink, database);
        storageBank = AttachBank(*banks, bankPath, StorageId, sink, fresh);
        factory = std::make_shared<CmTableFactory>(&parameters, certificate, 3600, &sink);
        creator = std::make_unique<TableCreateDelete>(wrapper.get(), manager, reservations, banks, factory);
    }
    // Also after a crash, when every file change fails.
    ~SmCreationWorld()
    {
        creator.reset();
        LetGo(*manager, *banks, *database);
    }

    NmFile::CmDirectory BankDirectory() const { return NmFile::CmDirectory(bankPath); }
    std::string DatabaseFile() const { return databasePath + "/" + StorageId + ".sqlite3"; }
    // A table of the folder on disk, as a load of the bank would open it.
    ITableCreateDelete::table_t Reopen(const std::string& name)
    {
        const SmRepairInfo repair;
        const SmOpenedTableBank opened = storageBank->OpenTableBank(name, repair);
        ITableCreateDelete::table_t table = factory->CreateTable(opened.m_tableBank);
        table->Open();
        return table;
    }

    std::string bankPath;
    std::string databasePath;
    NmBankCacheTest::CmRecordingSink sink;
    std::shared_ptr<TableDatabase> database;
    std::unique_ptr<TableDatabaseWrapper> wrapper;
    std::shared_ptr<CmBankManager> banks = std::make_shared<CmBankManager>();
    ImStorageBank* storageBank = nullptr;
    std::shared_ptr<TableReservations> reservations = std::make_shared<TableReservations>();
    std::shared_ptr<CmTableManager> manager = std::make_shared<CmTableManager>();
    SmServerParameters parameters;
    Signatures::CmCertificate certificate;
    std::shared_ptr<CmTableFactory> factory;
    std::unique_ptr<TableCreateDelete> creator;
    TableHelper helper{manager, reservations};
};

// The rows of the table database as python's sqlite3 reads them: "name state" per line, by name.
inline std::string Rows(const std::string& databaseFile)
{
    if (!std::filesystem::exists(databaseFile))
        return "no file";
    return NmSecurityTest::Python("for name, state in sqlite3.connect(sys.argv[1]).execute("
                                  "'SELECT Name, State FROM Tables ORDER BY Name'):\n"
                                  "    print(name, state)\n",
                                  databaseFile);
}

// The same as table name to recovery action.
inline std::map<std::string, int> RowStates(const std::string& databaseFile)
{
    std::map<std::string, int> rows;
    std::istringstream lines(Rows(databaseFile));
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t space = line.rfind(' ');
        rows[line.substr(0, space)] = std::stoi(line.substr(space + 1));
    }
    return rows;
}

// The error's chain as "table 7 > table 7 > table 4", with "db" for other database errors,
// "plain" for other errors, "logic" for std::logic_error and "none" when the call returned.
inline std::string ChainOf(const std::function<void()>& call)
{
    const auto one = [](const NmError::CmError& error)
    {
        if (const auto* table = dynamic_cast<const CmTableError*>(&error))
            return "table " + std::to_string(table->GetErrorCode());
        if (dynamic_cast<const CmDatabaseError*>(&error) != nullptr)
            return std::string("db");
        return std::string("plain");
    };
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        std::string chain = one(error);
        for (const NmError::CmError* inner = error.GetInnerError(); inner != nullptr; inner = inner->GetInnerError())
            chain += " > " + one(*inner);
        return chain;
    }
    catch (const std::logic_error&)
    {
        return "logic";
    }
    return "none";
}
} // namespace NmDatabase::NmTableCreationTest
