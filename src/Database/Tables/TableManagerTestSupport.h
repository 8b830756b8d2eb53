#pragma once

#include "Database/ColumnStore/RecordingTableTestSupport.h"
#include "Database/Core/EventSink.h"
#include "Database/Records/TableBankCacheInformation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmTableManagerTest
{
// A table that answers what the table manager and the table database wrapper ask and counts its
// opens and closes; any other call fails the test with an error.
struct SmManagedTable : NmColumnStoreTest::SmRecordingTable
{
    SmManagedTable(std::string tableName, std::string parent, bool isLive = true)
        : name(std::move(tableName))
        , parentDirectory(std::move(parent))
    {
        live = isLive;
        cache.m_name = name;
        cache.m_size = 4096;
        cache.m_info.m_description = "camera " + name;
    }

    std::string GetName() override { return name; }
    std::string GetParentDirectory() override { return parentDirectory; }
    std::string GetDirectory() override { return parentDirectory + "/" + name; }
    bool IsArchiveTable() override { return !live; }
    std::shared_ptr<CmTableBank> GetBank() override { return bank; }
    std::string GetStorageId() override { return storageId; }
    SmTableBankCacheInformation GetCacheInformation() override { return cache; }
    void SetArchivingState(uint32_t state) override
    {
        calls.push_back("state " + std::to_string(state));
        archivingState = state;
    }
    void EnsureNoDumpWriter() override
    {
        if (failEnsure)
            failEnsure();
    }
    void Open() override { ++opens; }
    void Close() override { ++closes; }

    std::string name;
    std::string parentDirectory;
    std::string storageId = "S1";
    std::shared_ptr<CmTableBank> bank;
    SmTableBankCacheInformation cache;
    std::function<void()> failEnsure;
    std::vector<std::string> calls;
    uint32_t archivingState = 0;
    int opens = 0;
    int closes = 0;
};

// A sink that keeps the events and the fatal lines it is given, the lines in `log`, which a test
// may share with other recorders to see the order of what happened.
struct SmRecordingSink : ImEventSink
{
    void LogInfo(const std::string&) override {}
    void LogWarning(const std::string&) override {}
    void LogError(const std::string&) override {}
    void LogFatal(const std::string& text) override { log->push_back("fatal: " + text); }
    void LogTrace(uint16_t, const std::string&) override {}
    bool IsTraceEnabled(uint16_t) override { return false; }
    void PostEvent(const SmEvent& event) override { events.push_back(event); }

    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::vector<SmEvent> events;
};
} // namespace NmDatabase::NmTableManagerTest
