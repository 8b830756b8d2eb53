#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The per-storage list of tables that lets a storage load without opening every table
// directory: one row per table with its name, its pending recovery action and its cache
// information, kept current by the database core as tables are created, changed, moved and
// deleted. The recovery actions and the data text belong to the core and are stored unchanged.
// Any thread may call any operation. Callers built against one implementation call another
// through the same table, so the operations keep their order.
namespace NmDatabase
{
class ITableDatabase
{
public:
    using RecoveryAction = uint32_t;

    struct TableData
    {
        std::string name;
        RecoveryAction state = 0;
        std::string data;
    };

    // Gives (true, row) while there are rows, then (false, anything).
    using producer_t = std::function<std::pair<bool, TableData>()>;
    // Answers whether to go on reading.
    using callback_t = std::function<bool(const TableData&)>;

    // The answers of Verify, and what the database core does on each.
    static constexpr uint32_t VerifyValid = 0;
    static constexpr uint32_t VerifyFileMissing = 1;    // creates the file
    static constexpr uint32_t VerifyTablesMissing = 2;  // recreates it
    static constexpr uint32_t VerifyOutOfStep = 3;      // empties it and fills it from the tables on disk
    static constexpr uint32_t VerifyNotAccessible = 4;  // fails with an access error
    static constexpr uint32_t VerifyPragmasInvalid = 5; // fails with an invalid pragma configuration

    virtual ~ITableDatabase() = default;

    virtual bool IsVoid() const = 0;
    virtual uint32_t Verify(bool checkWritable, const std::string& storageId, const std::string& syncKey) = 0;
    virtual void SetSyncKey(const std::string& storageId, const std::string& syncKey) = 0;
    virtual void Create(const std::string& storageId, const std::string& storagePath) = 0;
    // Waits until the storage's connections are released, then deletes its files.
    virtual void Remove(const std::string& storageId) = 0;
    virtual void Recreate(const std::string& storageId, const std::string& storagePath) = 0;
    virtual void Truncate(const std::string& storageId) = 0;
    // All rows or none.
    virtual void AddBulk(const std::string& storageId, producer_t producer) = 0;
    virtual void Add(const std::string& storageId, const std::string& name, RecoveryAction state,
                     const std::string& data) = 0;
    virtual void Update(const std::string& storageId, const std::string& table, RecoveryAction state,
                        const std::string& data) = 0;
    virtual void UpdateData(const std::string& storageId, const std::string& table, const std::string& data) = 0;
    virtual void UpdateState(const std::string& storageId, const std::string& table, RecoveryAction state) = 0;
    virtual void Delete(const std::string& storageId, const std::string& table) = 0;
    // Sets the state of a row of the first storage and state and data of a row of the second, both
    // or neither.
    virtual void ChangeDataOwnership(const std::string& storageId, const std::string& table, RecoveryAction state,
                                     const std::string& secondStorageId, const std::string& secondTable,
                                     RecoveryAction secondState, const std::string& secondData) = 0;
    virtual void GetTables(const std::string& storageId, callback_t callback) = 0;
    virtual void UnregisterAllStorages() = 0;
    virtual void Unregister(const std::string& storageId) = 0;
    virtual void Register(const std::string& storageId) = 0;
};
} // namespace NmDatabase
