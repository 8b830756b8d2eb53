#pragma once

#include "Database/MasterTables/ArchiveCompletion.h"
#include "Database/MasterTables/ArchiveExecution.h"
#include "Database/MasterTables/ArchiveTableBrowseSupport.h"
#include "Database/MasterTables/ArchiveTableOpener.h"
#include "Database/MasterTables/LiveTableHandler.h"
#include "Database/MasterTables/PendingArchiveCompletion.h"
#include "Database/MasterTables/TableSplitStrategy.h"
#include "Database/Records/EncryptionSettings.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/Core/Sticker.h"
#include "Database/Core/ITable.h"
#include "Database/Metadata/ITableDatabase.h"
#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
class ImArchiveProgressCallback;
class ImEventSink;
class ImOfflineConfigurationHelper;
class ImServerTableReadCursor;
class ImStorageBank;
class ImTableManager;
class ITableCreateDelete;
class ITableReservations;
class TableDatabaseWrapper;
class TableHelper;
class TableReservationsScope;
struct SmRepairInfo;
struct SmTableBankSettings;
struct SmTableConfigurationChange;

namespace Signatures
{
class CmCertificate;
}

// What a move of a live table to another bank carries over. With the take-from-table switch set
// (a move of all tables of a bank) the table's own encryption and signing go along.
struct SmMoveSettings
{
    uint32_t m_takeFromTable = 0;
    uint32_t m_encryptionAlgorithm = 0; // 0 none, 1 DES, 2 AES
    uint64_t m_sizeToEncrypt = 0;
    std::string m_encryptedPassword;
    bool m_signed = false;
};

// One table name as clients see it: its live table and the archive tables split off it or moved
// in from other banks. It decides the order of the steps of every table-level request, which
// names are reserved while they run and which errors the caller sees; the tables themselves stay
// with the table manager and are looked up by name in each call. Storage banks are named by the
// identity they give their tables (GetBankIdentity). Any thread may call; requests on one name
// run one after the other through the reservations.
class IMasterTable
{
public:
    using table_t = std::shared_ptr<NmInterface::ImTable>;
    using stop_t = std::function<bool()>;
    using slices_t = TableArchives::slices_t;
    using dump_handle_t = NmInterface::ImTable::dump_handle_t;

    // Bits of a deletion request.
    static constexpr uint16_t DeleteTableItself = 0x1;
    static constexpr uint16_t DeleteArchivesInSameBank = 0x2;
    static constexpr uint16_t DeleteArchivesInOtherBanks = 0x4;
    static constexpr uint16_t DeleteIgnoringLocks = 0x10;

    virtual std::string GetName() = 0;
    // False when `stop` answered true before a deletion; what was deleted until then stays
    // deleted. CmDatabaseError before anything is deleted when archives would be left without
    // their live table.
    virtual bool Public_DeleteTable(const std::string& name, uint16_t flags, const stop_t& stop) = 0;
    virtual void Public_GetConfigurationOfTable(SmTableBankSettings& configuration) = 0;
    // For a table of a freshly loaded bank whose name the caller holds; true when a stored
    // configuration was applied.
    virtual bool ApplyPostponedConfiguration(ImOfflineConfigurationHelper& store, NmInterface::ImTable& table) = 0;
    // Applied at once to the live table, or kept for its next creation or load.
    virtual void ApplyTableConfiguration(ImOfflineConfigurationHelper& store,
                                         const SmTableConfigurationChange& configuration) = 0;
    virtual bool IsEmpty() = 0;
    virtual void SetMetaData(NmInterface::ImTable& table, const std::string& key, const std::string& value) = 0;
    virtual bool HasData() = 0;
    virtual bool HasDataInBank(uint64_t bank) = 0;
    // False, leaving the archive listed, when a sticker locks it.
    virtual bool DeleteArchiveTable(const std::string& archiveSource, const std::string& name) = 0;
    virtual TableArchives::bank_sizes_t GetDiskUsage() = 0;
    // TableReservationError when the name is busy; CmTableError code 3 when the table exists.
    virtual void Public_CreateTableExclusively(table_t& table, const std::string& name,
                                               const NmFile::CmDirectory& bankDirectory, const std::string& description,
                                               const std::string& group, uint32_t columnMask,
                                               const std::string& deviceType, ImOfflineConfigurationHelper& store) = 0;
    // CmTableError code 3 when the table lives in another bank.
    virtual void Public_CreateOrOpenTable(table_t& table, const std::string& name,
                                          const NmFile::CmDirectory& bankDirectory, const std::string& description,
                                          const std::string& group, uint32_t columnMask, const std::string& deviceType,
                                          ImOfflineConfigurationHelper& store) = 0;
    // CmTableError code 18 around what failed; `archiveName` is empty when there was nothing.
    virtual void Public_CreateLocalArchive(std::string& archiveName, const std::string& name) = 0;
    virtual void AddRecords(NmInterface::ImTable& liveTable, ILiveTableHandler::write_cursor_t cursor,
                            const ILiveTableHandler::records_t& records,
                            const ILiveTableHandler::column_ids_t& columnIds, const SmTableSplitSettings& settings) = 0;
    virtual void GetDataFiles(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeSlice& slice,
                              std::list<NmFile::CmFile>& files) = 0;
    // Nothing when another operation holds the name.
    virtual void CheckLiveTable(const NmTimeStamp::CmTimeSpan& limit) = 0;
    // CmTableError code 20 around what failed.
    virtual void Public_EncryptTable(std::string& archiveName, const std::string& name,
                                     const SmEncryptionSettings& settings) = 0;
    // CmTableError code 21 around what failed.
    virtual void Public_SignTable(const std::string& name, bool enable) = 0;
    // `certificate` is the database configuration's certificate holder; the cursor reads it
    // with std::atomic_load.
    virtual void OpenReadCursor(std::shared_ptr<ImServerTableReadCursor>& cursor,
                                const std::shared_ptr<Signatures::CmCertificate>* certificate,
                                NmInterface::ImTable& liveTable) = 0;
    virtual bool CloseTableReadCursor(NmInterface::ImTable& liveTable,
                                      const std::shared_ptr<ImServerTableReadCursor>& cursor) = 0;
    // CmTableError code 26 around what failed.
    virtual ILiveTableHandler::write_cursor_t Public_OpenTableWriteCursor(NmInterface::ImTable& liveTable) = 0;
    virtual void CloseTableWriteCursor(NmInterface::ImTable& liveTable, ILiveTableHandler::write_cursor_t cursor,
                                       bool registerArchives) = 0;
    // CmDatabaseError type 35 around what failed.
    virtual NmTimeStamp::CmTimeStamp Public_GetEarliestMediaTime(const NmTimeStamp::CmTimeStamp& defaultTime) = 0;
    // Hands the live table and every archive to `target`, leaving this master table empty.
    virtual void Public_MakeTableArchiveOfOtherTable(IMasterTable& target, const std::string& name,
                                                     const std::string& targetName) = 0;
    // Own name stays reserved until the writer is closed or removed.
    virtual dump_handle_t OpenTableDumpWriter() = 0;
    virtual void RemoveReservedTable(const std::string& name, dump_handle_t writer) = 0;
    // The dumped table becomes an archive of `target` under `targetName`, unless `discard`.
    virtual void CloseTableDumpWriter(const std::string& name, dump_handle_t writer, bool discard,
                                      const std::string& targetName, IMasterTable& target) = 0;
    // The live table is archived when a sticker comes to cover it.
    virtual void SetStickers(const std::vector<SmSticker>& stickers) = 0;
    virtual void CreateSticker(const SmSticker& sticker) = 0;
    virtual void UpdateSticker(const SmSticker& sticker) = 0;
    virtual void DeleteSticker(const std::string& id) = 0;
    virtual uint64_t GetStickerSize(const std::string& id) = 0;
    virtual bool HasLockedArchiveInBank(uint64_t bank) = 0;
    virtual uint64_t GetLockedSizeInBank(uint64_t bank) = 0;
    // With the live table buffering on disk, the pending archives lose their buffered records too.
    virtual void ClearBuffer(NmInterface::ImTable& liveTable, bool keepRecent) = 0;
    virtual void CommitRecords(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void BreakSequence(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeStamp& time) = 0;
    // The live table's result; the archives' ranges come first in `ranges`.
    virtual void GetTimeRangesOfColumn(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column,
                                       bool fromTables, slices_t& ranges, bool& found) = 0;
    virtual void GetTimeRangesOfColumnInTimeRange(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column,
                                                  bool fromTables, const NmTimeStamp::CmTimeSlice& slice,
                                                  slices_t& ranges, bool& found) = 0;
    virtual void GetTimeRangesOfColumnExt(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column,
                                          slices_t& outer, slices_t& inner, bool& found) = 0;
    virtual NmTimeStamp::CmTimeStamp GetEarliestArchiveTimeInBank(uint64_t bank) = 0;
    // True when the folder held no records and was deleted; otherwise it is filed as an archive.
    virtual bool RepairTable(ImStorageBank& storageBank, const std::string& masterName, const std::string& tableName,
                             SmRepairInfo& repairInfo) = 0;
    // The live table's content stays behind as a local archive; a new live table in the
    // destination takes the name. CmTableError code 19 around what failed; with `ignoreMissing` a
    // name that is not open is skipped.
    virtual void Public_MoveTableToOtherBank(ImOfflineConfigurationHelper& store, const std::string& name,
                                             const NmFile::CmDirectory& destinationDirectory,
                                             ImStorageBank& destinationBank, const SmMoveSettings& settings,
                                             bool ignoreMissing) = 0;
    virtual void SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const NmTimeStamp::CmTimeStamp& timeLimit,
                                      TableArchives::bank_tables_t& selected, CmArchiveFilter* filter) = 0;
    virtual void GetArchivesOfBankOlderThan(uint64_t bank, TableArchives::infos_t& archives,
                                            const NmTimeStamp::CmTimeSpan& age) = 0;
    // One of ArchiveExecution's statuses.
    virtual int32_t ArchiveTable(ImArchiveProgressCallback& progress, const ArchiveExecution::task_t& task) = 0;
    virtual void AddArchive(const std::string& archiveSource, const table_t& table) = 0;
    virtual void AddArchiveTable(const table_t& table) = 0;
    // From the table's stored column information, never pending: how archives are filed while
    // banks load.
    virtual void AddPendingArchive(const std::string& archiveSource, const table_t& table, bool pending) = 0;
    virtual void RemoveTablesOfBank(uint64_t bank) = 0;
    virtual void Clear() = 0;

    virtual ~IMasterTable() = default;
};

class MasterTable : public IMasterTable, public ImArchiveTableBrowseSupport, public IArchiveTableOpener
{
public:
    // The plain pointers are not owned; the master table manager keeps them alive longer.
    MasterTable(std::string name, ImEventSink* eventSink, TableHelper* tableHelper, TableDatabaseWrapper* tableDatabase,
                ITableCreateDelete* tableCreator, std::shared_ptr<ITableReservations> reservations,
                std::shared_ptr<ImTableManager> tableManager, std::shared_ptr<ITableSplitStrategy> splitStrategy);
    MasterTable(const MasterTable&) = delete;
    MasterTable& operator=(const MasterTable&) = delete;
    ~MasterTable() override;

    std::string GetName() override { return m_name; }
    bool Public_DeleteTable(const std::string& name, uint16_t flags, const stop_t& stop) override;
    void Public_GetConfigurationOfTable(SmTableBankSettings& configuration) override;
    bool ApplyPostponedConfiguration(ImOfflineConfigurationHelper& store, NmInterface::ImTable& table) override;
    void ApplyTableConfiguration(ImOfflineConfigurationHelper& store,
                                 const SmTableConfigurationChange& configuration) override;
    bool IsEmpty() override;
    void SetMetaData(NmInterface::ImTable& table, const std::string& key, const std::string& value) override;
    bool HasData() override;
    bool HasDataInBank(uint64_t bank) override;
    bool DeleteArchiveTable(const std::string& archiveSource, const std::string& name) override;
    TableArchives::bank_sizes_t GetDiskUsage() override;
    void Public_CreateTableExclusively(table_t& table, const std::string& name,
                                       const NmFile::CmDirectory& bankDirectory, const std::string& description,
                                       const std::string& group, uint32_t columnMask, const std::string& deviceType,
                                       ImOfflineConfigurationHelper& store) override;
    void Public_CreateOrOpenTable(table_t& table, const std::string& name, const NmFile::CmDirectory& bankDirectory,
                                  const std::string& description, const std::string& group, uint32_t columnMask,
                                  const std::string& deviceType, ImOfflineConfigurationHelper& store) override;
    void Public_CreateLocalArchive(std::string& archiveName, const std::string& name) override;
    void AddRecords(NmInterface::ImTable& liveTable, ILiveTableHandler::write_cursor_t cursor,
                    const ILiveTableHandler::records_t& records, const ILiveTableHandler::column_ids_t& columnIds,
                    const SmTableSplitSettings& settings) override;
    void GetDataFiles(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeSlice& slice,
                      std::list<NmFile::CmFile>& files) override;
    void CheckLiveTable(const NmTimeStamp::CmTimeSpan& limit) override;
    void Public_EncryptTable(std::string& archiveName, const std::string& name,
                             const SmEncryptionSettings& settings) override;
    void Public_SignTable(const std::string& name, bool enable) override;
    void OpenReadCursor(std::shared_ptr<ImServerTableReadCursor>& cursor,
                        const std::shared_ptr<Signatures::CmCertificate>* certificate,
                        NmInterface::ImTable& liveTable) override;
    bool CloseTableReadCursor(NmInterface::ImTable& liveTable,
                              const std::shared_ptr<ImServerTableReadCursor>& cursor) override;
    ILiveTableHandler::write_cursor_t Public_OpenTableWriteCursor(NmInterface::ImTable& liveTable) override;
    void CloseTableWriteCursor(NmInterface::ImTable& liveTable, ILiveTableHandler::write_cursor_t cursor,
                               bool registerArchives) override;
    NmTimeStamp::CmTimeStamp Public_GetEarliestMediaTime(const NmTimeStamp::CmTimeStamp& defaultTime) override;
    void Public_MakeTableArchiveOfOtherTable(IMasterTable& target, const std::string& name,
                                             const std::string& targetName) override;
    dump_handle_t OpenTableDumpWriter() override;
    void RemoveReservedTable(const std::string& name, dump_handle_t writer) override;
    void CloseTableDumpWriter(const std::string& name, dump_handle_t writer, bool discard,
                              const std::string& targetName, IMasterTable& target) override;
    void SetStickers(const std::vector<SmSticker>& stickers) override;
    void CreateSticker(const SmSticker& sticker) override;
    void UpdateSticker(const SmSticker& sticker) override;
    void DeleteSticker(const std::string& id) override;
    uint64_t GetStickerSize(const std::string& id) override;
    bool HasLockedArchiveInBank(uint64_t bank) override;
    uint64_t GetLockedSizeInBank(uint64_t bank) override;
    void ClearBuffer(NmInterface::ImTable& liveTable, bool keepRecent) override;
    void CommitRecords(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeStamp& time) override;
    void BreakSequence(NmInterface::ImTable& liveTable, const NmTimeStamp::CmTimeStamp& time) override;
    void GetTimeRangesOfColumn(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column, bool fromTables,
                               slices_t& ranges, bool& found) override;
    void GetTimeRangesOfColumnInTimeRange(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column,
                                          bool fromTables, const NmTimeStamp::CmTimeSlice& slice, slices_t& ranges,
                                          bool& found) override;
    void GetTimeRangesOfColumnExt(NmInterface::ImTable& liveTable, const NmCommon::cistring_t& column, slices_t& outer,
                                  slices_t& inner, bool& found) override;
    NmTimeStamp::CmTimeStamp GetEarliestArchiveTimeInBank(uint64_t bank) override;
    bool RepairTable(ImStorageBank& storageBank, const std::string& masterName, const std::string& tableName,
                     SmRepairInfo& repairInfo) override;
    void Public_MoveTableToOtherBank(ImOfflineConfigurationHelper& store, const std::string& name,
                                     const NmFile::CmDirectory& destinationDirectory, ImStorageBank& destinationBank,
                                     const SmMoveSettings& settings, bool ignoreMissing) override;
    void SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const NmTimeStamp::CmTimeStamp& timeLimit,
                              TableArchives::bank_tables_t& selected, CmArchiveFilter* filter) override;
    void GetArchivesOfBankOlderThan(uint64_t bank, TableArchives::infos_t& archives,
                                    const NmTimeStamp::CmTimeSpan& age) override;
    int32_t ArchiveTable(ImArchiveProgressCallback& progress, const ArchiveExecution::task_t& task) override;
    void AddArchive(const std::string& archiveSource, const table_t& table) override;
    void AddArchiveTable(const table_t& table) override;
    void AddPendingArchive(const std::string& archiveSource, const table_t& table, bool pending) override;
    void RemoveTablesOfBank(uint64_t bank) override;
    void Clear() override;

    // The table helper's, for the master table manager.
    virtual void OpenAndReserveTable(table_t& table, const std::string& name);
    virtual void OpenReservedTable(table_t& table, const std::string& name);
    virtual void CloseAndReleaseTable(const table_t& table);
    virtual void ReopenTable(table_t& table);

    // Browsing, from the register of archives.
    std::string GetNextArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column, bool continuity,
                                       const NmTimeStamp::CmTimeStamp& time) override;
    std::string GetPreviousArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column, bool continuity,
                                           const NmTimeStamp::CmTimeStamp& time) override;
    NmTimeStamp::CmTimeSlice GetSequenceTimeSlice(const std::string& name, const NmCommon::cistring_t& column,
                                                  const NmTimeStamp::CmTimeStamp& time, uint64_t metaData,
                                                  const NmTimeStamp::CmTimeSlice& liveSlice,
                                                  uint64_t liveMetaData) override;
    std::string GetFirstArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column) override;
    std::string GetLastArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column) override;
    std::string GetNearestArchiveOfColumn(const std::string& defaultName, const NmCommon::cistring_t& column,
                                          const NmTimeStamp::CmTimeStamp& time,
                                          const NmTimeStamp::CmTimeSlice& defaultSlice) override;
    std::string GetArchiveOfColumnAtOrBefore(const std::string& name, const NmCommon::cistring_t& column,
                                             const NmTimeStamp::CmTimeStamp& time) override;
    std::string GetArchiveOfColumnAtOrAfter(const std::string& name, const NmCommon::cistring_t& column,
                                            const NmTimeStamp::CmTimeStamp& time) override;
    bool IsColumnInTimeOrder(const std::string& name, const NmCommon::cistring_t& column,
                             const NmTimeStamp::CmTimeSlice& liveFirst) override;
    uint64_t GetArchiveIndexChangeCount() override;
    void GetArchiveRangesOfColumn(const std::string& name, const NmCommon::cistring_t& column,
                                  std::vector<SmArchiveColumnRange>& ranges) override;

    // Opening for the read cursors' caches, without reservations.
    bool TableExists(const std::string& name, bool alsoArchives) override;
    void OpenTable(std::shared_ptr<NmInterface::ImTable>& table, const std::string& name) override;
    void CloseTable(const std::shared_ptr<NmInterface::ImTable>& table) override;

private:
    struct SmDeleteEntry
    {
        std::string m_name;
        std::string m_archiveSource; // empty for the live table
    };
    using delete_list_t = std::vector<SmDeleteEntry>;

    // The scope must hold the name. CmTableError passes unchanged; other errors become code 6.
    void CreateOrOpenTable(table_t& table, ImOfflineConfigurationHelper& store, TableReservationsScope& scope,
                           const std::string& name, const NmFile::CmDirectory& bankDirectory,
                           const std::string& description, const std::string& group,
                           ITableDatabase::RecoveryAction recoveryState, uint32_t columnMask,
                           const std::string& deviceType);
    void CreateTableExclusively(table_t& table, ImOfflineConfigurationHelper& store, TableReservationsScope& scope,
                                const std::string& name, const NmFile::CmDirectory& bankDirectory,
                                const std::string& description, const std::string& group,
                                ITableDatabase::RecoveryAction recoveryState, uint32_t columnMask,
                                const std::string& deviceType);
    void CreateNewTable(table_t& table, const std::string& name, const NmFile::CmDirectory& bankDirectory,
                        const std::string& description, const std::string& group, uint32_t columnMask,
                        const std::string& deviceType);
    static void CheckTableBankMatches(NmInterface::ImTable& table, const std::string& name,
                                      const NmFile::CmDirectory& bankDirectory);
    // The table's name must be reserved; true when the table reported a change.
    bool ApplyConfigurationToTable(NmInterface::ImTable& table, const SmTableConfigurationChange& configuration);
    // The full form checks archiving and dumping and goes through ApplyConfigurationToTable; the
    // plain one applies directly. Failures are posted as event 5073 and answer false.
    bool ApplyPostponedOfflineConfiguration(ImOfflineConfigurationHelper& store, NmInterface::ImTable& table,
                                            bool full);
    delete_list_t CollectTablesToDelete(const table_t& table, uint16_t flags);
    void FinishDumpWriter(const std::string& name, dump_handle_t writer, bool discard);
    // Files the table under `targetName` with `target`, through recovery action 6.
    void ReassignArchive(NmInterface::ImTable& table, const std::string& targetName);
    void RepairAndAddTable(ImStorageBank& storageBank, const std::string& tableName, SmRepairInfo& repairInfo);
    void MoveTableToOtherBank(ImOfflineConfigurationHelper& store, const std::string& name,
                              const NmFile::CmDirectory& destinationDirectory, ImStorageBank& destinationBank,
                              const SmMoveSettings& settings, bool ignoreMissing);
    // Reserves own name and waits, then has the handler check the live table against the
    // stickers.
    void CheckStickerCoverage();

    // The live table handler's view of the pending archive completion.
    class CmCompletionLink final : public IArchiveCompletion
    {
    public:
        explicit CmCompletionLink(PendingArchiveCompletion& completion)
            : m_completion(completion)
        {
        }
        void CompleteAfterCommitWindow(NmInterface::ImTable& liveTable, bool registerArchives) override
        {
            m_completion.CompleteAfterCommitWindow(liveTable, registerArchives);
        }

    private:
        PendingArchiveCompletion& m_completion;
    };

    std::string m_name;
    ImEventSink* m_eventSink;
    TableHelper* m_tableHelper;
    TableDatabaseWrapper* m_tableDatabase;
    ITableCreateDelete* m_tableCreator;
    std::shared_ptr<ITableReservations> m_reservations;
    std::shared_ptr<ImTableManager> m_tableManager;
    std::shared_ptr<ITableSplitStrategy> m_splitStrategy;
    TableArchives m_archives;
    ArchiveExecution m_archiveExecution;
    PendingArchiveCompletion m_pendingCompletion;
    CmCompletionLink m_completionLink;
    std::shared_ptr<ILiveTableHandler> m_liveTableHandler;
};
} // namespace NmDatabase
