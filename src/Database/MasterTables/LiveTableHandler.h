#pragma once

#include "Database/MasterTables/TableSplitStrategy.h"
#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/EncryptionSettings.h"
#include "Database/Core/ITable.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
class IArchiveCompletion;
class ImEventSink;
class ImTableManager;
class ITableCreateDelete;
class ITableReservations;
class TableArchives;
class TableDatabaseWrapper;
class TableHelper;
class TableReservationsScope;

// The only writer of a master table's live table. Records reach the live table through it; it
// keeps the bank from running full, asks the split strategy for splits, and makes a local
// archive of the live table's content before every change that must not mix old and new
// records (a write cursor opened, an idle table, a sticker over it, signing or encryption
// changed). Operations on one live table are serialised by the reservation of its name:
// AddRecords and CloseTableWriteCursor reserve it themselves, the others expect the caller to
// hold it. Errors of the table, the table database and the split pass unchanged.
class ILiveTableHandler
{
public:
    using table_t = std::shared_ptr<NmInterface::ImTable>;
    using write_cursor_t = NmInterface::ImTable::write_cursor_handle_t;
    using records_t = std::vector<SmRecordToAdd>;
    using column_ids_t = std::vector<NmCommon::cistring_t>;

    // Archives what the live table still holds, then opens (or shares) its write cursor; the
    // first batch afterwards is checked for disk space.
    virtual write_cursor_t OpenTableWriteCursor(NmInterface::ImTable& table) = 0;
    virtual void CloseTableWriteCursor(NmInterface::ImTable& table, write_cursor_t cursor, bool registerArchives) = 0;
    // Writes the batch, unless a disk check finds less than the minimum free space
    // (CmWriteCursorNoDiskSpaceError "Not enough disk space available to add record!"), and
    // then lets the split strategy decide on a split.
    virtual void AddRecords(NmInterface::ImTable& table, write_cursor_t cursor, const records_t& records,
                            const column_ids_t& columnIds, const SmTableSplitSettings& settings) = 0;
    // Turns the live table's content into a new "_LOCAL_" archive in the same bank and leaves the
    // live table empty; `archiveName` is empty when there was nothing to archive. The caller
    // holds the reservation of `liveName`. CmTableError code 18 around any failure.
    virtual void CreateLocalArchiveInternal(std::string& archiveName, const std::string& liveName,
                                            bool checkEmptyArgument, bool addContinuation) = 0;
    // Archives a live table idle for longer than `span`.
    virtual void CheckLiveTable(const NmTimeStamp::CmTimeSpan& span) = 0;
    virtual void SignTable(const std::string& name, bool enable) = 0;
    // `archiveName` is empty when the settings are the table's already.
    virtual void EncryptTable(std::string& archiveName, const std::string& name,
                              const SmEncryptionSettings& settings) = 0;
    // Archives the live table when a sticker covers its time.
    virtual void CheckStickerCoverage(const std::string& name) = 0;

protected:
    ~ILiveTableHandler() = default;
};

class LiveTableHandler : public ILiveTableHandler
{
public:
    // The plain pointers are not owned; the master table and its manager keep them alive for the
    // handler's life.
    LiveTableHandler(std::string name, ImEventSink* eventSink, TableHelper* tableHelper,
                     TableDatabaseWrapper* tableDatabase, ITableCreateDelete* tableCreator,
                     std::shared_ptr<ITableReservations> reservations, std::shared_ptr<ImTableManager> tableManager,
                     std::shared_ptr<ITableSplitStrategy> splitStrategy, TableArchives* archives,
                     IArchiveCompletion* archiveCompletion);
    LiveTableHandler(const LiveTableHandler&) = delete;
    LiveTableHandler& operator=(const LiveTableHandler&) = delete;
    virtual ~LiveTableHandler() = default;

    write_cursor_t OpenTableWriteCursor(NmInterface::ImTable& table) override;
    void CloseTableWriteCursor(NmInterface::ImTable& table, write_cursor_t cursor, bool registerArchives) override;
    void AddRecords(NmInterface::ImTable& table, write_cursor_t cursor, const records_t& records,
                    const column_ids_t& columnIds, const SmTableSplitSettings& settings) override;
    void CreateLocalArchiveInternal(std::string& archiveName, const std::string& liveName, bool checkEmptyArgument,
                                    bool addContinuation) override;
    void CheckLiveTable(const NmTimeStamp::CmTimeSpan& span) override;
    void SignTable(const std::string& name, bool enable) override;
    void EncryptTable(std::string& archiveName, const std::string& name, const SmEncryptionSettings& settings) override;
    void CheckStickerCoverage(const std::string& name) override;
    // Files a new archive in the master table's archives under its archive source.
    virtual void RegisterArchiveTable(const table_t& table);

    // The folder name of a live table while its folder is exchanged with its archive's.
    static std::string GetTempTableName(const std::string& name);

private:
    // The disk-space rule; true when the batch was checked.
    bool AddRecords_WriteData(NmInterface::ImTable& table, write_cursor_t cursor, const records_t& records,
                              const column_ids_t& columnIds, const SmTableSplitSettings& settings);
    void AddRecords_TableSplitHandling(NmInterface::ImTable& table, bool checked, const SmTableSplitSettings& settings);
    // The split function the strategy runs.
    void CreateTableSplit(NmInterface::ImTable& table, const SmTableSplitSettings& settings);
    // Opens the table and closes it again; the handle keeps the table object alive. CmTableError
    // code 6 around what failed.
    void GetInitializedTable(table_t& table, const std::string& name);
    void RegisterNewArchive(const std::string& archiveName);
    // The split itself, its errors unwrapped.
    void CreateLocalArchive(std::string& archiveName, const std::string& liveName, bool checkEmptyArgument,
                            bool addContinuation);

    std::string m_name;
    ImEventSink* m_eventSink;
    TableHelper* m_tableHelper;
    TableDatabaseWrapper* m_tableDatabase;
    ITableCreateDelete* m_tableCreator;
    std::shared_ptr<ITableReservations> m_reservations;
    std::shared_ptr<ImTableManager> m_tableManager;
    std::shared_ptr<ITableSplitStrategy> m_splitStrategy;
    TableArchives* m_archives;
    IArchiveCompletion* m_archiveCompletion;
    // Record time from which the next batch is checked for disk space.
    NmTimeStamp::CmTimeStamp m_nextDiskCheck;
    // Monotonic time of the last check: a batch is also checked once the interval has passed on
    // this clock, so records whose times went back cannot fill the disk unchecked.
    int64_t m_lastDiskCheckNanoseconds = 0;
    bool m_diskChecked = false;
};
} // namespace NmDatabase
