#pragma once

#include "Database/MasterTables/MasterTable.h"
#include "Database/MasterTables/MasterTableFactory.h"
#include "Database/MasterTables/TableRegistry.h"
#include "Database/ArchiveTables/TableCreationTestSupport.h"
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/Records/OfflineConfigurationHelper.h"
#include "Database/Tables/TableCursorTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmMasterTableTest
{
using NmTableCreationTest::ChainOf;
using NmTableCreationTest::Rows;

// The plain standard column (bit 0x20 of the column mask) that the tests write.
inline const std::string Column = "2df16e48-06be-11e1-a0ff-e1314924019b";
constexpr uint32_t ColumnMask = 0x20;

inline NmTimeStamp::CmTimeStamp At(uint64_t ms)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(NmTableCursorTest::T0 + ms * NmTableCursorTest::Ms);
}

// One real bank of the world: its folder and its storage id in the table database.
struct SmWorldBank
{
    std::string id;
    std::string path;
    ImStorageBank* bank = nullptr;

    NmFile::CmDirectory Directory() const { return NmFile::CmDirectory(path); }
    uint64_t Identity() const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bank)); }
};

// Everything the master tables work with, over two real banks "bankA" and "bankB" below `root`
// and the SQLite table database in "tables" beside them, with the registry making real master
// tables.
struct SmMasterWorld : IMasterTableFactory
{
    SmMasterWorld(const std::string& root, bool fresh)
        : databasePath(root + "/tables")
        , first{"bank-a", root + "/bankA"}
        , second{"bank-b", root + "/bankB"}
    {
        if (fresh)
            std::filesystem::create_directories(databasePath);
        database = std::make_shared<TableDatabase>(databasePath, NmTableCreationTest::Pragmas);
        wrapper = std::make_unique<TableDatabaseWrapper>(sink, database);
        AddBank(first, fresh);
        AddBank(second, fresh);
        factory = std::make_shared<CmTableFactory>(&parameters, certificate, 3600, &sink);
        creator = std::make_unique<TableCreateDelete>(wrapper.get(), manager, reservations, banks, factory);
        registry = std::make_unique<TableRegistry>(manager, std::shared_ptr<IMasterTableFactory>(this, [](auto*) {}));
    }
    virtual ~SmMasterWorld()
    {
        registry.reset();
        creator.reset();
        try
        {
            banks->DeleteAllBanks();
        }
        catch (const NmError::CmError&)
        {
        }
        database->UnregisterAllStorages();
    }

    std::shared_ptr<IMasterTable> CreateMasterTable(const std::string& name) override
    {
        return std::make_shared<MasterTable>(name, &sink, &helper, wrapper.get(), creator.get(), reservations, manager,
                                             std::make_shared<NoSpreadTableSplitStrategy>());
    }

    MasterTable& Master(const std::string& name) { return dynamic_cast<MasterTable&>(*registry->FindOrCreate(name)); }

    ITableCreateDelete::table_t Create(const std::string& name, const SmWorldBank& bank)
    {
        ITableCreateDelete::table_t table;
        Master(name).Public_CreateOrOpenTable(table, name, bank.Directory(), "", "", ColumnMask, "", store);
        return table;
    }
    // Records [begin, begin + 10 ms) for each begin, data naming the table.
    static void Write(NmInterface::ImTable& table, const std::vector<uint64_t>& begins)
    {
        table.Open();
        auto handle = table.OpenTableWriteCursorWithoutIntegrity();
        const NmCommon::cistring_t id = table.GetColumnId(handle, NmCommon::cistring_t(Column));
        for (const uint64_t begin : begins)
        {
            CmRecord record = NmColumnStoreTest::MakeRecord(At(begin).GetTicks(), At(begin + 10).GetTicks(), 0,
                                                            table.GetName() + "@" + std::to_string(begin));
            table.AddRecords(handle, {id}, {{&record, 0}}, 0);
        }
        table.CloseTableWriteCursor(handle);
        table.Close();
    }
    // An archive of `liveName` in the bank holding the records, filed with its master table.
    ITableCreateDelete::table_t Archive(const std::string& liveName, const std::string& name, const SmWorldBank& bank,
                                        const std::vector<uint64_t>& begins)
    {
        ITableCreateDelete::table_t table;
        creator->CreateTableInBank(table, liveName, name, bank.Directory(), "", "", ColumnMask, "");
        Write(*table, begins);
        table->SetArchiveSource(liveName);
        wrapper->UpdateTableDatabase(*table, 0);
        table->Open();
        Master(liveName).AddArchiveTable(table);
        table->Close();
        return table;
    }
    // Each table of the bank's folders as a load registers it: filed with its master table.
    void Load(const SmWorldBank& bank, const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
        {
            if (!FolderExists(bank, name))
                continue;
            ITableCreateDelete::table_t registered;
            registry->RegisterTable(registered, name, Unopened(bank, name));
        }
    }
    ITableCreateDelete::table_t Unopened(const SmWorldBank& bank, const std::string& name)
    {
        const SmRepairInfo repair;
        return factory->CreateTable(bank.bank->OpenTableBank(name, repair).m_tableBank);
    }
    std::string RowsOf(const SmWorldBank& bank) const { return Rows(databasePath + "/" + bank.id + ".sqlite3"); }
    bool FolderExists(const SmWorldBank& bank, const std::string& name) const
    {
        return std::filesystem::is_directory(bank.path + "/" + name);
    }

    std::string databasePath;
    SmWorldBank first;
    SmWorldBank second;
    NmBankCacheTest::CmRecordingSink sink;
    std::shared_ptr<TableDatabase> database;
    std::unique_ptr<TableDatabaseWrapper> wrapper;
    std::shared_ptr<CmBankManager> banks = std::make_shared<CmBankManager>();
    std::shared_ptr<TableReservations> reservations = std::make_shared<TableReservations>();
    std::shared_ptr<CmTableManager> manager = std::make_shared<CmTableManager>();
    SmServerParameters parameters;
    Signatures::CmCertificate certificate;
    std::shared_ptr<CmTableFactory> factory;
    std::unique_ptr<TableCreateDelete> creator;
    TableHelper helper{manager, reservations};
    NmInternal::CmSimpleOfflineConfigurationHelper store;
    std::unique_ptr<TableRegistry> registry;

private:
    void AddBank(SmWorldBank& bank, bool fresh)
    {
        if (fresh)
            database->Create(bank.id, bank.path);
        database->Register(bank.id);
        const NmFile::CmDirectory directory(bank.path);
        auto storage = std::make_unique<CmStorageBank>(
            std::make_shared<RootStorage>(false, true, &sink), directory, bank.id, sink,
            std::make_shared<CacheController>(directory, &sink), std::make_shared<PasswordManager>());
        if (fresh)
            storage->OpenNew(NmTableCreationTest::Master);
        else
        {
            SmStorageBankConfiguration configuration;
            uint32_t selection = 0;
            StorageBankConfigurationLoader().LoadConfiguration(
                configuration, NmFile::CmFile(bank.path, BankConfigurationHelper::GetConfigurationFileName(directory)),
                NmTableCreationTest::Master, selection);
            storage->OpenExisting(NmTableCreationTest::Master, configuration, selection);
        }
        bank.bank = storage.get();
        auto adder = banks->ReserveBankForAdd(bank.path, bank.id);
        adder->Commit(std::move(storage));
    }
};
} // namespace NmDatabase::NmMasterTableTest
