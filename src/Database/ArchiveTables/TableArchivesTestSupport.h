#pragma once

#include "Database/ArchiveTables/TableArchives.h"
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Records/ColumnInformation.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "TestSupport/RefusingTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase::NmTableArchivesTest
{
inline NmTimeStamp::CmTimeStamp Ms(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeStamp(milliseconds);
}
inline NmTimeStamp::CmTimeSlice Slice(int64_t begin, int64_t end)
{
    return NmTimeStamp::CmTimeSlice(begin, end);
}

// One column of a scripted table: its first and last records.
struct SmScriptedColumn
{
    std::string name;
    NmTimeStamp::CmTimeSlice first;
    uint64_t firstMetaData = 0;
    NmTimeStamp::CmTimeSlice last;
    uint64_t lastMetaData = 0;
    bool hasRecords = true;
};

// An archive table that answers what the register asks of it from values the test sets: its
// columns (as computed and as stored), bank, folder, size, begin, time slice and archive source.
// It keeps the sticker flag it is given; any other call fails.
class CmScriptedTable : public NmTableTest::CmRefusingTable
{
public:
    std::string name = "archive";
    std::vector<SmScriptedColumn> columns;
    std::vector<SmScriptedColumn> storedColumns;
    // Banks are told apart by their address alone; 0 stands for a table without a bank.
    uint64_t bank = 1;
    std::string bankFolder = "/banks/1";
    uint64_t size = 0;
    NmTimeStamp::CmTimeStamp beginTime;
    NmTimeStamp::CmTimeSlice tableSlice;
    std::string archiveSource = "camera";
    bool keptOpen = false;
    bool columnsFail = false;

    std::atomic<bool> stickerFlag{false};
    std::atomic<int> stickerFlagSets{0};

    std::string GetName() override { return name; }
    column_information_t ComputeColumnInformation() override
    {
        if (columnsFail)
            throw NmError::CmError(QM_LOCATION, "Error opening table column!");
        return Information(columns);
    }
    column_information_t GetColumnInformation() override
    {
        if (columnsFail)
            throw NmError::CmError(QM_LOCATION, "Error reading stored column information!");
        return Information(storedColumns);
    }
    bool IsKeptOpen() override { return keptOpen; }
    std::shared_ptr<CmStorageBank> GetStorageBank() override
    {
        if (bank == 0)
            return nullptr;
        // An alias that owns nothing: the register only compares the address.
        return std::shared_ptr<CmStorageBank>(std::shared_ptr<void>(),
                                              reinterpret_cast<CmStorageBank*>(static_cast<uintptr_t>(bank) << 4));
    }
    std::string GetParentDirectory() override { return bankFolder; }
    uint64_t GetSizeUnlocked() override { return size; }
    NmTimeStamp::CmTimeStamp GetBeginTime() override { return beginTime; }
    NmTimeStamp::CmTimeSlice GetTableTimeSlice() override { return tableSlice; }
    std::string GetArchiveSource() override { return archiveSource; }
    void SetStickerFlag(bool lockedBySticker) override
    {
        stickerFlag = lockedBySticker;
        ++stickerFlagSets;
    }
    bool GetStickerFlag() override { return stickerFlag; }

    uint64_t BankIdentity() { return GetBankIdentity(*this); }

private:
    static column_information_t Information(const std::vector<SmScriptedColumn>& list)
    {
        column_information_t information;
        for (const SmScriptedColumn& column : list)
        {
            SmColumnInformation& record = information[column.name];
            record.m_kind = 1;
            record.m_hasRecords = column.hasRecords;
            record.m_firstRecord = column.first;
            record.m_firstRecordMetaData = column.firstMetaData;
            record.m_lastRecord = column.last;
            record.m_lastRecordMetaData = column.lastMetaData;
        }
        return information;
    }
};

// A table of one column "video" running from `begin` to `end`: first record [begin, begin + 1],
// last record [end - 1, end], both with meta data 1.
inline std::shared_ptr<CmScriptedTable> MakeTable(const std::string& name, int64_t begin, int64_t end,
                                                  uint64_t bank = 1, uint64_t size = 0)
{
    auto table = std::make_shared<CmScriptedTable>();
    table->name = name;
    table->columns = {{"video", Slice(begin, begin + 1), 1, Slice(end - 1, end), 1}};
    table->storedColumns = table->columns;
    table->bank = bank;
    table->bankFolder = "/banks/" + std::to_string(bank);
    table->size = size;
    table->beginTime = Ms(begin);
    table->tableSlice = Slice(begin, end);
    return table;
}

// Keeps every event and logged line, and the error lines and announced archive sources apart.
class CmArchivesSink : public NmBankCacheTest::CmRecordingSink
{
public:
    void LogError(const std::string& text) override
    {
        {
            std::lock_guard<std::mutex> lock(m_errorsMutex);
            m_errors.push_back(text);
        }
        CmRecordingSink::LogError(text);
    }
    void PostEvent(const SmEvent& event) override
    {
        if (event.m_eventId == TableArchives::ChangedEventId)
        {
            std::lock_guard<std::mutex> lock(m_errorsMutex);
            m_announced.push_back(event.m_names[2]);
        }
        CmRecordingSink::PostEvent(event);
    }
    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(m_errorsMutex);
        return m_errors;
    }
    // The archive sources announced as changed, in order.
    std::vector<std::string> Announced()
    {
        std::lock_guard<std::mutex> lock(m_errorsMutex);
        return m_announced;
    }
    // The same, forgotten once taken.
    std::vector<std::string> TakeAnnounced()
    {
        std::lock_guard<std::mutex> lock(m_errorsMutex);
        return std::exchange(m_announced, {});
    }

private:
    std::mutex m_errorsMutex;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_announced;
};
} // namespace NmDatabase::NmTableArchivesTest
