#pragma once

#include "Database/Tasks/BackgroundMonitors.h"
#include "Database/MasterTables/ArchivingTestSupport.h"
#include "Database/BankLoader/BankLoaderTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Engine/Database.h"
#include "Database/Records/AddBankParameters.h"
#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/Record.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// A database engine over banks in a temporary folder, made by the storage code itself, with the
// server's parts it is handed replaced by recorders.
namespace NmDatabase::NmBanksTest
{
using NmBankLoaderTest::BankId;
using NmBankLoaderTest::Master;
using NmBankLoaderTest::T0;

// Counts the wake-ups; refuses them while told to.
class CmWakeUps : public ImArchiveScheduleMonitor
{
public:
    void WakeUp() override
    {
        ++m_count;
        if (m_refuse)
            throw NmError::CmError(QM_LOCATION, "The monitor refused to wake up");
    }

    std::atomic<uint32_t> m_count{0};
    std::atomic<bool> m_refuse{false};
};

// Records the events and lets a test act on each on the posting thread.
class CmDatabaseSink : public NmBankCacheTest::CmRecordingSink
{
public:
    void PostEvent(const SmEvent& event) override
    {
        CmRecordingSink::PostEvent(event);
        if (m_onEvent)
            m_onEvent(event);
    }

    // Set before the database runs.
    std::function<void(const SmEvent&)> m_onEvent;
};

// A table of one media column with `records` records of `bytes` bytes each, 10 ms apart from
// T0, in the builder's bank.
inline void AddTable(NmBankLoaderTest::SmBankBuilder& builder, const std::string& name, uint32_t records,
                     uint64_t bytes, const std::string& archiveSource = std::string())
{
    std::shared_ptr<NmInterface::ImTable> table =
        builder.factory->CreateTable(builder.bank->CreateNewTableBank(name, "", "", ""));
    const NmInterface::ImTable::column_names_t columns = GetStandardColumnNames(0x1);
    table->CreateTableColumns(columns);
    if (!archiveSource.empty())
        table->SetArchiveSource(archiveSource);
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    const std::vector<NmCommon::cistring_t> ids{table->GetColumnId(handle, *columns.begin())};
    const std::string data(bytes, 'v');
    for (uint32_t i = 0; i < records; ++i)
    {
        const uint64_t begin = T0 + i * 100'000;
        CmRecord record(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                            NmTimeStamp::CmTimeStamp::FromTicks(begin + 50'000), i, data.size(),
                                            reinterpret_cast<const uint8_t*>(data.data())});
        table->AddRecords(handle, ids, {{&record, 0}}, 0);
    }
    table->CloseTableWriteCursor(handle);
    table->Close();
}

struct SmBanksWorld
{
    explicit SmBanksWorld(std::string rootPath)
        : root(std::move(rootPath))
    {
        configuration.m_certificate = std::make_shared<Signatures::CmCertificate>(NmBankLoaderTest::TestCertificate());
    }
    ~SmBanksWorld() { Stop(); }

    void Start()
    {
        database = std::make_unique<CmDatabase>(configuration, sink, notifier, tasks, repairInfo, stop,
                                                CmDatabase::MakeWorkers);
    }
    void Stop() { database.reset(); }

    std::string BankPath(const std::string& name) const { return root + "/" + name; }
    SmAddBankResult Add(const std::string& name, const std::string& id = BankId)
    {
        return database->Public_AddBank(SmAddBankParameters{BankPath(name), id, Master, false, 0});
    }

    // "id text" of the events with the ids asked for, in order.
    std::vector<std::string> Events(const std::set<uint32_t>& ids)
    {
        std::vector<std::string> lines;
        for (const SmEvent& event : sink.Events())
            if (ids.count(event.m_eventId) != 0)
                lines.push_back(std::to_string(event.m_eventId) + " " + event.m_text);
        return lines;
    }
    const SmEvent* LastEvent(uint32_t id)
    {
        events = sink.Events();
        for (auto event = events.rbegin(); event != events.rend(); ++event)
            if (event->m_eventId == id)
                return &*event;
        return nullptr;
    }

    std::string root;
    DatabaseConfiguration configuration;
    CmDatabaseSink sink;
    CmWakeUps notifier;
    NmArchivingTest::CmRecordingTaskManager tasks;
    SmRepairInfo repairInfo;
    std::function<bool()> stop = [this] { return repairInfo.IsCancelled(); };
    std::unique_ptr<CmDatabase> database;
    std::vector<SmEvent> events;
};

// A file's bytes; empty when it cannot be read.
inline std::string Text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The database error `call` throws, with its type and the message of its innermost error.
struct SmCaught
{
    bool thrown = false;
    std::string message;
    std::string location;
    std::string description;
    uint32_t type = 0;
    std::string inner;
};

inline SmCaught Catch(const std::function<void()>& call)
{
    SmCaught caught;
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        caught.thrown = true;
        caught.message = error.GetMessage();
        caught.location = error.GetLocation();
        caught.description = error.GetDescription();
        if (const auto* database = dynamic_cast<const CmDatabaseError*>(&error))
            caught.type = database->GetErrorType();
        const NmError::CmError* inner = &error;
        while (inner->GetInnerError() != nullptr)
            inner = inner->GetInnerError();
        caught.inner = inner->GetMessage();
    }
    return caught;
}
} // namespace NmDatabase::NmBanksTest
