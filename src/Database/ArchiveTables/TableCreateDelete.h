#pragma once

#include "Database/Core/ITable.h"
#include "Database/Metadata/ITableDatabase.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/Directory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace NmDatabase
{
class ImBankManager;
class ImStorageBank;
class ImTableFactory;
class ImTableManager;
class ITableReservations;
class TableDatabaseWrapper;
class TableReservationsScope;

// What taking a table out of the database's structures leaves for the caller to remove later.
struct SmTableRemovalInfo
{
    std::string m_folderPath;
    ImStorageBank* m_storageBank = nullptr;
    std::string m_storageId;
};

// Creates tables in banks and deletes them, keeping the table database, the table manager and
// the bank folders in step. The order of the steps is what recovery relies on: a table's row is
// written (recovery action 1) before its folder exists, its folder is whole on disk before the
// row can say nothing is pending, and the row of a deleted table goes only after its folder.
// Nothing done is undone when a later step fails; the row left behind is settled at the next
// load of the bank. No lock and no state of its own: callers hold the reservation of every name
// they change, and the operations that say so check it. Any thread may call.
class ITableCreateDelete
{
public:
    using table_t = std::shared_ptr<NmInterface::ImTable>;

    // The reserved table out of the manager, its folder and its row. CmTableError code 7 around
    // what failed; the table stays out of the manager once it was found.
    virtual void DeleteTable(const std::string& name) = 0;
    // DeleteTable of a name the caller holds; code 7 around DeleteTable's error.
    virtual void DeleteReservedTable(const std::string& name) = 0;
    // A new table with the standard columns of `columnMask`, neither registered nor opened; its
    // row keeps recovery action 1 until the caller records it. CmTableError code 6 for an empty
    // name or one that is not a plain folder name of at most MaximumClientTableNameBytes, code 0
    // for a bank directory without a path; other errors pass unchanged.
    virtual void CreateTableInBankNoRegister(table_t& table, const std::string& name,
                                             const NmFile::CmDirectory& bankDirectory, const std::string& description,
                                             const std::string& group, uint32_t columnMask,
                                             const std::string& deviceType) = 0;
    // Adds the missing standard columns of `columnMask`, the row at 2 meanwhile and 0 after.
    virtual void EnsureColumns(NmInterface::ImTable& table, uint32_t columnMask) = 0;
    // The table object over an existing folder, repaired, neither registered nor opened.
    virtual void RestoreTableFromDirectory(table_t& table, ImStorageBank& bank, const std::string& name) = 0;
    // A new table registered with the manager; the live table's name takes no part.
    virtual void CreateTableInBank(table_t& table, const std::string& liveName, const std::string& name,
                                   const NmFile::CmDirectory& bankDirectory, const std::string& description,
                                   const std::string& group, uint32_t columnMask, const std::string& deviceType) = 0;
    // The local archive of a split: `scope` must hold the name. Registered, opened and recorded
    // with `recoveryState`. CmTableError code 3 when a table of the name exists; other errors
    // that are not table errors become code 6. On failure `table` is empty.
    virtual void CreateLocalArchiveTable(table_t& table, TableReservationsScope& scope, const std::string& liveName,
                                         const std::string& name, const NmFile::CmDirectory& bankDirectory,
                                         const std::string& description, const std::string& group,
                                         uint32_t recoveryState, uint32_t columnMask,
                                         const std::string& deviceType) = 0;
    // A table under the first free name made from `baseName`, reserved in `scope`, recorded with
    // `recoveryState` and then opened. Any error becomes CmTableError code 6; on failure `table`
    // is empty.
    virtual void CreateArchiveTable(table_t& table, TableReservationsScope& scope, const std::string& liveName,
                                    const std::string& baseName, const NmFile::CmDirectory& bankDirectory,
                                    const std::string& description, const std::string& group,
                                    uint32_t recoveryState) = 0;
    // DeleteReservedTable; the live table's name takes no part, as in the creations.
    virtual void DeleteReservedTable(const std::string& liveName, const std::string& name) = 0;
    // The reserved table out of the manager, then its folder, then its row at discard. False when
    // the folder or the row could not be removed: they stay for the next load to clean up.
    virtual bool DeleteReservedTableWithLaterCleanup(const std::string& name) = 0;

protected:
    ~ITableCreateDelete() = default;
};

class TableCreateDelete final : public ITableCreateDelete
{
public:
    // The table database wrapper is not owned and outlives this object.
    TableCreateDelete(TableDatabaseWrapper* tableDatabase, std::shared_ptr<ImTableManager> tableManager,
                      std::shared_ptr<ITableReservations> reservations, std::shared_ptr<ImBankManager> bankManager,
                      std::shared_ptr<ImTableFactory> tableFactory);
    TableCreateDelete(const TableCreateDelete&) = delete;
    TableCreateDelete& operator=(const TableCreateDelete&) = delete;
    ~TableCreateDelete() = default;

    void DeleteTable(const std::string& name) override;
    void DeleteReservedTable(const std::string& name) override;
    void CreateTableInBankNoRegister(table_t& table, const std::string& name, const NmFile::CmDirectory& bankDirectory,
                                     const std::string& description, const std::string& group, uint32_t columnMask,
                                     const std::string& deviceType) override;
    void EnsureColumns(NmInterface::ImTable& table, uint32_t columnMask) override;
    void RestoreTableFromDirectory(table_t& table, ImStorageBank& bank, const std::string& name) override;
    void CreateTableInBank(table_t& table, const std::string& liveName, const std::string& name,
                           const NmFile::CmDirectory& bankDirectory, const std::string& description,
                           const std::string& group, uint32_t columnMask, const std::string& deviceType) override;
    void CreateLocalArchiveTable(table_t& table, TableReservationsScope& scope, const std::string& liveName,
                                 const std::string& name, const NmFile::CmDirectory& bankDirectory,
                                 const std::string& description, const std::string& group, uint32_t recoveryState,
                                 uint32_t columnMask, const std::string& deviceType) override;
    void CreateArchiveTable(table_t& table, TableReservationsScope& scope, const std::string& liveName,
                            const std::string& baseName, const NmFile::CmDirectory& bankDirectory,
                            const std::string& description, const std::string& group, uint32_t recoveryState) override;
    void DeleteReservedTable(const std::string& liveName, const std::string& name) override;
    bool DeleteReservedTableWithLaterCleanup(const std::string& name) override;

    // Steps of DeleteTable without removing the folder: the table is detached from its bank and
    // its row left at discard; the folder, its files and the row stay. CmTableError code 7
    // around what failed.
    SmTableRemovalInfo DeleteTableFromInternalStructures(const std::string& name);

    // The table's folder removed, durably, after the table was detached from its bank and its
    // password selection given back. The table must have a storage bank. NmError::CmError
    // "Error removing sub bank!" around what failed.
    static void RemoveTableBank(NmInterface::ImTable& table);
    // CmDatabaseError for a table without a storage bank.
    static std::string GetStorageId(NmInterface::ImTable& table);
    // The path of the table's folder.
    static std::string DetachTableFromStorage(NmInterface::ImTable& table);
    static NmInterface::ImTable::column_names_t GetStandardColumnNames(uint32_t columnMask);

private:
    // The creation itself, for names no longer than `maximumNameBytes`.
    void CreateTableInBankNoRegister(table_t& table, const std::string& name, const NmFile::CmDirectory& bankDirectory,
                                     const std::string& description, const std::string& group, uint32_t columnMask,
                                     const std::string& deviceType, size_t maximumNameBytes);
    // The first steps of both deletions: out of the manager, the row at 1, deactivated. Errors
    // are located at `place`.
    std::pair<table_t, std::string> TakeOutForDeletion(const std::string& name, const NmError::SmSourcePlace& place);

    TableDatabaseWrapper* m_tableDatabase;
    std::shared_ptr<ImTableManager> m_tableManager;
    std::shared_ptr<ITableReservations> m_reservations;
    std::shared_ptr<ImBankManager> m_bankManager;
    std::shared_ptr<ImTableFactory> m_tableFactory;
};
} // namespace NmDatabase
