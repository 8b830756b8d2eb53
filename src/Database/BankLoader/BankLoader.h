#pragma once

#include "Database/Banks/BankManager.h"
#include "Database/BankLoader/BankLoaderTableActions.h"
#include "Database/BankLoader/IBankLoader.h"
#include "Database/BankLoader/MasterTableRegistration.h"
#include "Database/BankLoader/StorageLoadInfo.h"
#include "Database/BankLoader/TableOpenInfo.h"
#include "Database/BankLoader/TableRecoveryActions.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace NmDatabase
{
class IRootStorage;
class IStorageBankFactory;
class IStorageBankLoader;
class IStorageManager;
class ITableReservations;
class ImEventSink;
class ImStorageBank;
class ImTableFactory;
class TableDatabaseScope;
class TableDatabaseWrapper;
class TableReservationsScope;
struct DatabaseConfiguration;
struct SmConfiguredBank;

// The database's bank loader. It decides for every table of a bank whether it comes into
// service, waits for repair or is moved away, and never destroys a damaged table: only a table
// whose rewrite never completed ("temporary.txt") and an empty live table whose name another
// bank already serves are deleted. Nothing of the bank is visible to the rest of the database
// before it is committed; a failure or a cancellation before that leaves the folders already
// moved where they are. A bank that is not writable is never changed.
class BankLoader : public IBankLoader, public ImBankLoaderTableActions
{
public:
    // Everything is shared with the database and outlives the loader's calls; `tableDatabase`
    // and `eventSink` are not owned.
    BankLoader(ImEventSink& eventSink, const DatabaseConfiguration& configuration,
               std::shared_ptr<ITableReservations> reservations, std::shared_ptr<ImBankManager> bankManager,
               TableDatabaseWrapper* tableDatabase, std::shared_ptr<IStorageManager> storageManager,
               std::shared_ptr<ImTableFactory> tableFactory, std::shared_ptr<ImMasterTableRegistration> masterTables,
               std::shared_ptr<IStorageBankFactory> bankFactory, std::shared_ptr<IStorageBankLoader> storageBankLoader,
               recovery_handler_maker_t makeRecoveryHandler);
    BankLoader(const BankLoader&) = delete;
    BankLoader& operator=(const BankLoader&) = delete;
    ~BankLoader() override = default;

    void AddBank(SmAddBankResult& result, SmRepairInfo& repairInfo, const SmConfiguredBank& entry) override;

    bool CheckTableState(NmInterface::ImTable& table, uint32_t status, const SmTableBankOpenStatus& flags,
                         ImStorageBank& bank, std::list<std::string>& repairList,
                         ITableDatabase& tableDatabase) override;
    bool SetAsideForRepair(NmInterface::ImTable& table, ImStorageBank& bank, std::list<std::string>& repairList,
                           ITableDatabase& tableDatabase) override;
    void MoveUnrepairableTable(ImStorageBank& bank, const std::string& tableName, ImEventSink& eventSink,
                               ITableDatabase& tableDatabase, bool detach, NmInterface::ImTable* table,
                               const std::string& reason) override;

private:
    using tables_t = ImMasterTableRegistration::tables_t;

    void AddBankInternal(SmAddBankResult& result, SmRepairInfo& repairInfo, const SmConfiguredBank& entry);
    void VerifyBankDirectory(ImStorageBank& bank);
    void ReadBankTables(storageloadinfo_t& found, ImStorageBank& bank, IRootStorage& rootStorage,
                        ITableDatabase& tableDatabase, const SmRepairInfo& repairInfo, const SmConfiguredBank& entry);
    // False when the repair information was cancelled on the way.
    bool LoadTables(tables_t& tables, uint64_t& bytes, const storageloadinfo_t& found, ImStorageBank& bank,
                    ITableDatabase& tableDatabase, SmRepairInfo& repairInfo, std::list<std::string>& repairList);
    SmTableOpenInfo ClassifyTable(const SmTableLoadInfo& record, ImStorageBank& bank);
    // CheckTableState, telling in `needsRepair` what it found when it looked at the index files.
    bool CheckTableStateNotingRepair(NmInterface::ImTable& table, uint32_t status, const SmTableBankOpenStatus& flags,
                                     ImStorageBank& bank, std::list<std::string>& repairList,
                                     std::optional<bool>& needsRepair);
    // The live table of a folder exchange cut after the live folder moved to the "_TEMP" folder
    // `exchanged`, to be rebuilt empty with that folder's settings and columns, as the exchange
    // would have left it; an empty name when the live folder is still there.
    SmTableOpenInfo RebuildRecordOfExchangedLiveTable(ImStorageBank& bank, const SmTableLoadInfo& exchanged);
    // For tables read from their folders: an empty live table named as a local archive of a live
    // table of the bank is taken out and removed.
    void DropUnfinishedLocalArchives(tables_t& tables, uint64_t& bytes, ImStorageBank& bank);
    void AddLoadedTable(tables_t& tables, uint64_t& bytes, const SmTableOpenInfo& classification, uint32_t status,
                        bool reopened, ImStorageBank& bank, std::list<std::string>& repairList,
                        ITableDatabase& tableDatabase, SmRepairInfo& repairInfo);
    // `reopened`: recovery opened the table anew from its folder. A writable table whose index
    // files a crash left open is repaired in place here, with the load's repair information, so
    // that a shutdown can stop it; only a table the repair cannot read is set aside.
    std::shared_ptr<NmInterface::ImTable> LoadTable(const SmTableOpenInfo& classification, uint32_t status,
                                                    bool reopened, ImStorageBank& bank,
                                                    std::list<std::string>& repairList, ITableDatabase& tableDatabase,
                                                    SmRepairInfo& repairInfo);
    void RenewSyncKey(ImStorageBank& bank);
    void CommitBank(ImBankManager::ImBankAdder& adder, std::unique_ptr<ImStorageBank>& bank, tables_t& tables,
                    TableDatabaseScope& scope);
    void RemoveDuplicateTables(TableReservationsScope& reservations, tables_t& tables, ImStorageBank& bank);
    // The entries of the bank's postponed work that name an existing directory directly inside
    // the bank directory, as paths in it; the others are logged and dropped.
    void KeepBankDirectories(ImStorageBank& bank, std::list<std::string>& entries, const char* fileName);
    // Event 2019: a table of a bank that is not writable stays where it is, out of service.
    void ReportNotWritable(ImStorageBank& bank, const std::string& directory);
    void PostTableEvent(ImStorageBank& bank, const std::string& tableName, uint32_t type, uint32_t code,
                        const std::string& text);

    ImEventSink& m_eventSink;
    const DatabaseConfiguration& m_configuration;
    std::shared_ptr<ITableReservations> m_reservations;
    std::shared_ptr<ImBankManager> m_bankManager;
    TableDatabaseWrapper* m_tableDatabase;
    std::shared_ptr<IStorageManager> m_storageManager;
    std::shared_ptr<ImTableFactory> m_tableFactory;
    std::shared_ptr<ImMasterTableRegistration> m_masterTables;
    std::shared_ptr<IStorageBankFactory> m_bankFactory;
    std::shared_ptr<IStorageBankLoader> m_storageBankLoader;
    recovery_handler_maker_t m_makeRecoveryHandler;
};
} // namespace NmDatabase
