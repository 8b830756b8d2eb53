#pragma once

#include "Database/Banks/TableBankRecords.h"
#include "Database/Metadata/ITableDatabase.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
class ImEventSink;
class ImStorageBank;
struct SmRepairInfo;

// Guarded access to a storage's table database while its bank loads: a storage without one
// (the void table database) is never asked for rows or rebuilt.
class IStorageBankLoaderTableDatabase
{
public:
    virtual ~IStorageBankLoaderTableDatabase() = default;
    virtual bool UseTableDatabase() = 0;
    // std::logic_error without a table database.
    virtual void GetTables(const std::string& storageId, ITableDatabase::callback_t callback) = 0;
    virtual void Rebuild(const std::string& storageId) = 0;
};

class StorageBankLoaderTableDatabase : public IStorageBankLoaderTableDatabase
{
public:
    StorageBankLoaderTableDatabase(ITableDatabase& tableDatabase, std::string bankPath);

    bool UseTableDatabase() override;
    void GetTables(const std::string& storageId, ITableDatabase::callback_t callback) override;
    void Rebuild(const std::string& storageId) override;

private:
    ITableDatabase& m_tableDatabase;
    std::string m_bankPath;
};

// The storage bank loader's view of the bank being loaded: its events, its files and its space.
class IStorageBankLoaderSink
{
public:
    virtual ~IStorageBankLoaderSink() = default;

    // Events by their step number (1 to 11); steps without a text of their own take `text`.
    virtual void Notify(uint32_t step, const std::string& text = std::string()) = 0;
    virtual void CheckBankWritable() = 0;
    virtual void CacheFileCorrupt(const std::string& description) = 0;
    virtual void TableDatabaseRead() = 0;
    virtual void RebuildTableDatabase() = 0;
    virtual void AddBankFileSpace(uint64_t bytes) = 0;
    virtual IStorageBankLoaderTableDatabase& GetTableDatabase() = 0;
    virtual std::string GetStorageId() = 0;
    virtual std::string GetBankPath() = 0;
    virtual SmTableLoadInfo CreateEntryFromTableFolder(const std::string& folderName,
                                                       const SmRepairInfo& repairInfo) = 0;
    // Read under the repair information's lock.
    virtual bool IsStopRequested(const SmRepairInfo* repairInfo) = 0;
};

class StorageBankLoaderSink : public IStorageBankLoaderSink
{
public:
    // Nothing is owned; all outlive the sink.
    StorageBankLoaderSink(ImStorageBank& bank, IStorageBankLoaderTableDatabase& tableDatabase, ImEventSink& eventSink);

    void Notify(uint32_t step, const std::string& text = std::string()) override;
    void CheckBankWritable() override;
    void CacheFileCorrupt(const std::string& description) override;
    void TableDatabaseRead() override;
    void RebuildTableDatabase() override;
    void AddBankFileSpace(uint64_t bytes) override;
    IStorageBankLoaderTableDatabase& GetTableDatabase() override;
    std::string GetStorageId() override;
    std::string GetBankPath() override;
    SmTableLoadInfo CreateEntryFromTableFolder(const std::string& folderName, const SmRepairInfo& repairInfo) override;
    bool IsStopRequested(const SmRepairInfo* repairInfo) override;

private:
    ImStorageBank& m_bank;
    IStorageBankLoaderTableDatabase& m_tableDatabase;
    ImEventSink& m_eventSink;
};
} // namespace NmDatabase
