#pragma once

#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/Tasks/ArchiveTaskQueue.h"
#include "Database/Tasks/BackgroundMonitors.h"
#include "Database/Tasks/DeleteTaskQueue.h"
#include "Database/MasterTables/MasterTableTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Engine/DatabaseFacade.h"
#include "Database/Core/EventQueue.h"
#include "Database/Core/EventTestSupport.h"
#include "Database/Core/Logger.h"
#include "Database/Records/AddBankParameters.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/CertificateAlgorithm.h"

#include "TestSupport/TempDirectory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase::NmEngineTest
{
using NmMasterTableTest::At;
using NmMasterTableTest::Column;
using NmMasterTableTest::ColumnMask;
using table_ptr_t = IDatabaseAPI::table_ptr_t;

// Counts the archive schedule monitor's wake-ups.
class CmWakeCounter : public ImArchiveScheduleMonitor
{
public:
    virtual ~CmWakeCounter() = default;
    void WakeUp() override { ++m_wakes; }
    std::atomic<int> m_wakes{0};
};

// Keeps the information lines and the error lines the database logs.
class CmInfoLines : public VoidLogger
{
public:
    virtual ~CmInfoLines() = default;
    void LogInfo(const std::string& text) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    }
    void LogError(const std::string& text) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_errors.push_back(text);
    }
    std::vector<std::string> Lines()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> Errors()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_errors;
};

// The real engine behind its facade as the server builds it, with the server's event queue,
// task queues and repair information, and two new banks in a temporary folder. The task queues
// start only when a test asks, with the facade as their archive run and deletion.
struct SmDatabaseWorld
{
    explicit SmDatabaseWorld(bool withBanks = true)
        : SmDatabaseWorld(WithNewCertificate(), withBanks)
    {
    }
    // The engine made with `given`, its certificate included.
    SmDatabaseWorld(DatabaseConfiguration given, bool withBanks)
        : configuration(std::move(given))
    {
        events.AddListenerForNewEvents(&listener, false);
        listener.m_onEvent = [this](const SmEvent&)
        {
            // Taking the lock orders the notice after a waiter's look at the events.
            {
                const std::lock_guard<std::mutex> lock(m_waitMutex);
            }
            m_posted.notify_all();
        };
        facade = std::make_unique<DatabaseFacade>(configuration, events, wakes, taskManager, repairInfo, stop);
        if (withBanks)
        {
            facade->AddBank(Bank(first, "BankA"));
            facade->AddBank(Bank(second, "BankB"));
        }
    }
    ~SmDatabaseWorld()
    {
        // The queues' workers call the facade: they end first.
        low.Stop();
        high.Stop();
        deletion.Stop();
        facade.reset();
        events.RemoveListener(&listener, false);
    }

    // A configuration with a certificate of its own; a run of many starts makes one and shares it.
    static DatabaseConfiguration WithNewCertificate()
    {
        DatabaseConfiguration made;
        made.m_certificate = std::make_shared<Signatures::CmCertificate>();
        made.m_certificate->Generate("database", Signatures::CertificateAlgorithm::ECDSA);
        return made;
    }
    static SmAddBankParameters Bank(const std::string& path, const std::string& id)
    {
        SmAddBankParameters bank;
        bank.m_bankDirectory = path;
        bank.m_alternateId = id;
        // The bank's master password.
        bank.m_text = "bank-master-01";
        return bank;
    }
    void StartQueues()
    {
        for (TaskQueue* queue : std::initializer_list<TaskQueue*>{&low, &high, &deletion})
            queue->SetQueueStrategy(0);
        low.Start(*facade, 1);
        high.Start(*facade, 1);
        deletion.Start(*facade, 1);
    }

    table_ptr_t Create(const std::string& name, const std::string& bank, const std::string& description = "")
    {
        return facade->CreateTable(name, NmFile::CmDirectory(bank), description, "", ColumnMask, "");
    }
    // One media record per begin, ten milliseconds long, through the table's own write cursor.
    void Write(NmInterface::ImTable& table, const std::vector<uint64_t>& begins)
    {
        auto cursor = facade->OpenWriteCursorOfTable(table);
        const NmCommon::cistring_t id =
            facade->GetColumnIdOfTableWriteCursor(table, cursor, NmCommon::cistring_t(Column));
        for (const uint64_t begin : begins)
        {
            CmRecord record = NmColumnStoreTest::MakeRecord(At(begin).GetTicks(), At(begin + 10).GetTicks(), 0,
                                                            table.GetName() + "@" + std::to_string(begin));
            table.AddRecords(cursor, {id}, {{&record, 0}}, 0);
        }
        table.CloseTableWriteCursor(cursor);
    }

    // Waits until `count` events with the id have been posted, for at most ten seconds.
    bool WaitForEvent(uint32_t eventId, size_t count = 1)
    {
        std::unique_lock<std::mutex> lock(m_waitMutex);
        return m_posted.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return listener.Texts(eventId).size() >= count; });
    }

    NmTestSupport::CmTempDirectory root;
    const std::string first = root / "BankA";
    const std::string second = root / "BankB";
    CmInfoLines log;
    CmEventQueue events{&log, 0};
    NmDatabaseTest::CmRecordingListener listener;
    CmWakeCounter wakes;
    ArchiveTaskQueue low;
    ArchiveTaskQueue high;
    DeleteTaskQueue deletion;
    CmArchiveTaskManager taskManager{low, high, deletion};
    SmRepairInfo repairInfo;
    std::function<bool()> stop = [] { return false; };
    DatabaseConfiguration configuration;
    std::unique_ptr<DatabaseFacade> facade;

private:
    std::mutex m_waitMutex;
    std::condition_variable m_posted;
};
} // namespace NmDatabase::NmEngineTest
