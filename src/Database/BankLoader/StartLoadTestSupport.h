#pragma once

#include "Database/Tasks/TableReservations.h"
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/BankManager.h"
#include "Database/BankLoader/BankLoader.h"
#include "Database/BankLoader/StorageBankLoader.h"
#include "Database/BankLoader/TableRecoveryActionHandler.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankFactory.h"
#include "Database/Banks/StorageManager.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/ServerParameters.h"
#include "Database/Core/ITable.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Tables/Table.h"
#include "Database/Tables/TableCursorTestSupport.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableFactory.h"
#include "Database/Security/Certificate.h"
#include "Database/Metadata/TableDatabase.h"

#include "Primitives/Common/CiString.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmLoaderTest
{
// Every record of the table's column as "begin-end data", the times in ticks; none without the
// column.
inline std::vector<std::string> RecordsOf(CmTable& table, const std::string& name)
{
    std::vector<std::string> records;
    table.Open();
    if (table.HasTableColumns({NmCommon::cistring_t(name)}))
    {
        CmTableColumn* column = table.OpenTableColumn(NmCommon::cistring_t(name));
        for (const CmRecord& record : NmTableCursorTest::ReadAll(*column))
            records.push_back(std::to_string(record.GetBeginTime().GetTicks()) + "-" +
                              std::to_string(record.GetEndTime().GetTicks()) + " " +
                              std::string(reinterpret_cast<const char*>(record.GetData()), record.GetSize()));
        table.CloseTableColumn(column);
    }
    table.Close();
    return records;
}

// A table as a start brings it into service: the bank it lies in, its archive source and the
// records of one of its columns as the table reads them back.
struct SmStartedTable
{
    std::string bank;
    std::string archiveSource;
    std::vector<std::string> records;

    bool operator==(const SmStartedTable&) const = default;
};

// The master tables' side of a start: what each bank brings is kept by name, and a name brought
// by an earlier bank is known, as the master table manager knows it.
class CmStartedTables : public ImMasterTableRegistration
{
public:
    bool TableExists(const std::string& name, bool) override { return tables.count(NmCommon::cistring_t(name)) != 0; }
    void AddTables(tables_t& given) override
    {
        for (auto& [name, table] : given)
            EXPECT_TRUE(tables.emplace(name, std::move(table)).second) << name.str() << " comes into service twice";
        given.clear();
    }

    std::map<NmCommon::cistring_t, std::shared_ptr<NmInterface::ImTable>> tables;
};

// The next start of the database over banks whose table databases lie in one folder: each bank
// is attached through the database's bank loader, with the storage bank loader and table
// recovery, after the banks attached before it.
struct SmStartWorld
{
    SmStartWorld(const std::string& databasePath, const SQLite3::PragmaMap& pragmas, const std::string& password)
        : masterPassword(password)
    {
        database = std::make_shared<TableDatabase>(databasePath, pragmas);
        wrapper = std::make_unique<TableDatabaseWrapper>(sink, database);
        factory = std::make_shared<CmTableFactory>(&parameters, certificate, 3600, &sink);
        loader = std::make_unique<BankLoader>(
            sink, configuration, reservations, banks, wrapper.get(), std::make_shared<CmStorageManager>(), factory,
            started, std::make_shared<StorageBankFactory>(), std::make_shared<StorageBankLoader>(),
            [](ImStorageBank& bank, ITableDatabase& tableDatabase, ImTableFactory& tableFactory, ImEventSink& eventSink,
               ImBankLoaderTableActions& actions) -> std::unique_ptr<ImTableRecoveryActionHandler> {
                return std::make_unique<TableRecoveryActionHandler>(bank, tableDatabase, tableFactory, eventSink,
                                                                    actions);
            });
    }
    ~SmStartWorld()
    {
        started->tables.clear();
        try
        {
            banks->DeleteAllBanks();
        }
        catch (const NmError::CmError&)
        {
        }
        database->UnregisterAllStorages();
    }
    SmStartWorld(const SmStartWorld&) = delete;
    SmStartWorld& operator=(const SmStartWorld&) = delete;

    void Attach(const std::string& path, const std::string& id)
    {
        SmConfiguredBank entry;
        entry.m_directoryPath = path;
        entry.m_alternateId = id;
        entry.m_password = masterPassword;
        SmRepairInfo repairInfo;
        SmAddBankResult result;
        loader->AddBank(result, repairInfo, entry);
        EXPECT_TRUE(result.tablesToRepair.empty()) << result.tablesToRepair.front();
    }
    // Every table in service by name, with the records of `column`.
    std::map<std::string, SmStartedTable> Tables(const std::string& column)
    {
        std::map<std::string, SmStartedTable> found;
        for (const auto& [name, table] : started->tables)
            found[name.str()] = {table->GetStorageBank()->GetId(), table->GetArchiveSource(),
                                 RecordsOf(dynamic_cast<CmTable&>(*table), column)};
        return found;
    }
    // The texts of the events that moved a table away as unrepairable.
    std::vector<std::string> MovedAway()
    {
        std::vector<std::string> texts;
        for (const SmEvent& event : sink.Events())
            if (event.m_eventId == 2010)
                texts.push_back(event.m_text);
        return texts;
    }

    std::string masterPassword;
    NmBankCacheTest::CmRecordingSink sink;
    std::shared_ptr<TableDatabase> database;
    std::unique_ptr<TableDatabaseWrapper> wrapper;
    DatabaseConfiguration configuration;
    std::shared_ptr<CmBankManager> banks = std::make_shared<CmBankManager>();
    std::shared_ptr<TableReservations> reservations = std::make_shared<TableReservations>();
    SmServerParameters parameters;
    Signatures::CmCertificate certificate;
    std::shared_ptr<CmTableFactory> factory;
    std::shared_ptr<CmStartedTables> started = std::make_shared<CmStartedTables>();
    std::unique_ptr<BankLoader> loader;
};
} // namespace NmDatabase::NmLoaderTest
