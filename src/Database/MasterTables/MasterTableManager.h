#pragma once

#include "Database/MasterTables/MasterTableFactory.h"
#include "Database/BankLoader/IMasterTableManager.h"

#include <functional>
#include <memory>
#include <string>

namespace NmDatabase
{
class CmBankManager;
class ImEventSink;
class CmTableManager;
class IMasterTable;
class ITableSplitCoordinator;
class ImStorageBank;
class ImTableManager;
class TableCreateDelete;
class TableDatabaseWrapper;
class TableHelper;
class TableRegistry;
class TableReservations;
struct DatabaseConfiguration;
struct SmMoveSettings;
namespace NmInternal
{
class CmSimpleOfflineConfigurationHelper;
}
class CmTableFactory;

// Builds the master table of a name with the objects the manager shares with all of them.
class MasterTableFactory : public IMasterTableFactory
{
public:
    // The plain pointers are not owned; the master table manager keeps them alive longer.
    MasterTableFactory(ImEventSink& eventQueue, TableHelper* tableHelper, TableDatabaseWrapper* tableDatabase,
                       TableCreateDelete* tableCreator, std::shared_ptr<TableReservations> reservations,
                       std::shared_ptr<ImTableManager> tableManager,
                       std::shared_ptr<ITableSplitCoordinator> splitCoordinator);
    virtual ~MasterTableFactory() = default;

    std::shared_ptr<IMasterTable> CreateMasterTable(const std::string& name) override;

private:
    ImEventSink& m_eventQueue;
    TableHelper* m_tableHelper;
    TableDatabaseWrapper* m_tableDatabase;
    TableCreateDelete* m_tableCreator;
    std::shared_ptr<TableReservations> m_reservations;
    std::shared_ptr<ImTableManager> m_tableManager;
    std::shared_ptr<ITableSplitCoordinator> m_splitCoordinator;
};

// Finds the master table that owns a name or an open table and lets it do the work. Its own
// decisions: when master tables are created and dropped, the once-only setting of stickers that
// opens deletion, the wording and wrapping of errors, the background repair of table folders
// with its events, and the questions asked of all master tables. It has no lock of its own: the
// registry's lock is held only while the map is read or changed, and a name's requests exclude
// each other through the reservations.
class MasterTableManager : public IMasterTableManager
{
public:
    using stop_t = std::function<bool()>;

    // The references and plain pointers are the database's and outlive the manager. A split
    // strategy number other than 0 or 1 fails with std::logic_error "Unknown strategy".
    MasterTableManager(TableDatabaseWrapper* tableDatabase, NmInternal::CmSimpleOfflineConfigurationHelper* offline,
                       ImEventSink& eventQueue, std::shared_ptr<TableReservations> reservations, const stop_t& stop,
                       std::shared_ptr<CmBankManager> bankManager, std::shared_ptr<CmTableFactory> tableFactory,
                       DatabaseConfiguration& configuration);
    MasterTableManager(const MasterTableManager&) = delete;
    MasterTableManager& operator=(const MasterTableManager&) = delete;
    ~MasterTableManager() override;

    NmTimeStamp::CmTimeStamp GetEarliestArchiveTimeInBank(uint64_t bank,
                                                          const NmTimeStamp::CmTimeStamp& defaultTime) override;
    void SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const NmTimeStamp::CmTimeStamp& timeLimit,
                              infos_t& selected, CmArchiveFilter* filter) override;
    void GetArchivesOfBankOlderThan(uint64_t bank, infos_t& archives, const NmTimeStamp::CmTimeSpan& age) override;
    bool LiveTableExists(const std::string& name) override;

    void Clear() override;
    void CloseTable(const table_t& table) override;
    bool TableExists(const std::string& name, bool includeArchives) override;
    void RemoveTablesOfBank(table_list_t& tables, uint64_t bank) override;
    void AddTables(tables_t& tables) override;
    bool IsStickersInitialized() override;
    bool Public_DeleteTable(const std::string& name, uint16_t flags) override;
    bool DeleteArchiveTable(const std::string& name, const std::string& archive) override;
    bool IsTableOpen(const std::string& name, bool includeArchives) override;
    void ListTablesOfBank(table_list_t& tables, const NmFile::CmDirectory& bank, bool includeArchives) override;
    void Public_OpenTable(table_t& table, const std::string& name) override;
    void ApplyTableConfiguration(const std::string& name, const SmTableConfigurationChange& configuration) override;
    void Public_GetConfigurationOfTable(SmTableBankSettings& configuration, const std::string& name) override;
    void Public_SetMetaDataOfTable(NmInterface::ImTable& table, const std::string& key,
                                   const std::string& value) override;
    bool Public_TableHasData(const std::string& name, bool banksUnavailable) override;
    void Public_GetDiskUsageOfTable(bank_sizes_t& banks, const std::string& name) override;
    int32_t ArchiveTable(ImArchiveProgressCallback& progress, const archive_task_t& task) override;
    void Public_CreateTable(table_t& table, const std::string& name, const NmFile::CmDirectory& bank,
                            const std::string& description, const std::string& group, uint32_t columnMask,
                            const std::string& deviceType) override;
    void Public_CreateTableExclusively(table_t& table, const std::string& name, const NmFile::CmDirectory& bank,
                                       const std::string& description, const std::string& group, uint32_t columnMask,
                                       const std::string& deviceType) override;
    void Public_CreateLocalArchiveOfTable(std::string& archiveName, const std::string& name) override;
    bool Public_HasTables(const NmFile::CmDirectory& bank) override;
    std::list<std::string> Public_ListTableNames(const NmFile::CmDirectory& bank, bool includeArchives) override;
    void Public_GetDataFilesOfTable(NmInterface::ImTable& table, const NmTimeStamp::CmTimeSlice& slice,
                                    std::list<NmFile::CmFile>& files) override;
    void Public_AddRecords(NmInterface::ImTable& table, write_cursor_t cursor, const records_t& records,
                           const column_ids_t& columnIds) override;
    void CheckLiveTables(const NmTimeStamp::CmTimeSpan& limit) override;
    // The checkpoint of every table whose write cursor holds records added `milliseconds` or more
    // after its last one. A table that fails is fatal for its writer, who hears of it at the next
    // add; the others go on.
    void FlushWriteCursors(uint64_t milliseconds);
    write_cursor_t Public_OpenTableWriteCursor(NmInterface::ImTable& table) override;
    void Public_EncryptTable(std::string& archiveName, const std::string& name, const std::string& password,
                             uint32_t algorithm, uint64_t sizeToEncrypt) override;
    void Public_SignTable(const std::string& name, bool enable) override;
    void Public_OpenCursor(std::shared_ptr<ImServerTableReadCursor>& cursor, NmInterface::ImTable& table) override;
    bool Public_CloseTableReadCursor(NmInterface::ImTable& table,
                                     const std::shared_ptr<ImServerTableReadCursor>& cursor) override;
    void Public_CloseTableWriteCursor(NmInterface::ImTable& table, write_cursor_t cursor,
                                      bool registerArchives) override;
    NmTimeStamp::CmTimeStamp Public_GetEarliestMediaTime(const std::string& name,
                                                         const NmTimeStamp::CmTimeStamp& defaultTime) override;
    void Public_MakeTableArchiveOfOtherTable(const std::string& name, const std::string& otherName) override;
    bool BankHasData(uint64_t bank) override;
    uint64_t GetLockedSizeInBank(uint64_t bank) override;
    void RepairTable(const std::string& folder, SmRepairInfo& repairInfo) override;
    void MoveAllTablesToOtherBank(const NmFile::CmDirectory& bank, const NmFile::CmDirectory& target) override;
    void Public_MoveTableToOtherBank(const std::string& name, const NmFile::CmDirectory& target,
                                     const std::string& password, uint32_t algorithm, uint64_t sizeToEncrypt,
                                     bool sign) override;
    dump_handle_t Public_OpenTableDumpReader(const std::string& name) override;
    dump_handle_t Public_OpenTableDumpWriter(const std::string& name) override;
    void Public_CloseTableDumpReader(const std::string& name, dump_handle_t reader) override;
    void Public_RemoveReservedTable(const std::string& name, dump_handle_t writer) override;
    void Public_CloseTableDumpWriter(const std::string& name, dump_handle_t writer, bool discard,
                                     const std::string& sourceName) override;
    uint64_t Public_GetNumberOfChunksInTableDump(const std::string& name, dump_handle_t handle) override;
    bool Public_GetNextChunkOfTableDump(const std::string& name, dump_handle_t handle, CmChunk& chunk) override;
    void Public_PutNextChunkOfTableDump(const std::string& name, dump_handle_t handle, CmChunk& chunk) override;
    void Public_ClearBufferOfTable(NmInterface::ImTable& table, bool keepRecent) override;
    void Public_CommitRecordsOfTable(NmInterface::ImTable& table, const NmTimeStamp::CmTimeStamp& time) override;
    void Public_BreakSequenceOfTable(NmInterface::ImTable& table, const NmTimeStamp::CmTimeStamp& time) override;
    void Public_GetTimeRangesOfColumn(NmInterface::ImTable& table, const NmCommon::cistring_t& column, bool fromTables,
                                      slices_t& ranges, bool& found) override;
    void Public_GetTimeRangesOfColumnInTimeRange(NmInterface::ImTable& table, const NmCommon::cistring_t& column,
                                                 bool fromTables, const NmTimeStamp::CmTimeSlice& slice,
                                                 slices_t& ranges, bool& found) override;
    void Public_GetTimeRangesOfColumnExt(NmInterface::ImTable& table, const NmCommon::cistring_t& column,
                                         slices_t& outer, slices_t& inner, bool& found) override;
    void Public_SetStickers(const table_stickers_t& entries) override;
    void Public_CreateSticker(const std::string& name, const SmSticker& sticker) override;
    void Public_UpdateSticker(const std::string& name, const SmSticker& sticker) override;
    void Public_DeleteSticker(const std::string& name, const std::string& id) override;
    uint64_t Public_GetStickerSize(const std::string& name, const std::string& id) override;
    bool HasLockedArchiveInBank(uint64_t bank) override;

    void RegisterPendingDeletes(const NmCommon::cistring_t& bankName,
                                const std::list<std::string>& tableDirectories) override;
    by_directory_t GetPendingDeletesByDirectory() override;
    pending_map_t GetPendingDeletes() override;
    void UnregisterPendingDelete(const NmCommon::cistring_t& name) override;

private:
    // CmDatabaseError "Stickers has not been initialized" until Public_SetStickers succeeded.
    void CheckStickersInitialized();
    // The live table `name` into the bank of `target`; with `allTables` a name that is not open
    // is passed over.
    void MoveTable(const std::string& name, const NmFile::CmDirectory& target, const SmMoveSettings& settings,
                   bool allTables);

    ImEventSink& m_eventQueue;
    const stop_t& m_stop;
    std::shared_ptr<CmTableManager> m_tableManager;
    std::shared_ptr<CmBankManager> m_bankManager;
    TableDatabaseWrapper* m_tableDatabase;
    NmInternal::CmSimpleOfflineConfigurationHelper* m_offline;
    std::shared_ptr<TableReservations> m_reservations;
    std::shared_ptr<CmTableFactory> m_tableFactory;
    DatabaseConfiguration& m_configuration;
    std::shared_ptr<TableCreateDelete> m_tableCreator;
    std::shared_ptr<TableHelper> m_tableHelper;
    std::shared_ptr<ITableSplitCoordinator> m_splitCoordinator;
    std::shared_ptr<TableRegistry> m_registry;
};
} // namespace NmDatabase
