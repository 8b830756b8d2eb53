#pragma once

#include "Database/MasterTables/MasterTableManager.h"
#include "Database/MasterTables/MasterTableTestSupport.h"
#include "Database/Core/EventListener.h"
#include "Database/Core/EventQueue.h"
#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Storage/DatabaseStorage.h"

#include "TestSupport/TempDirectory.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace NmDatabase::NmMasterTableManagerTest
{
using NmMasterTableTest::At;
using NmMasterTableTest::ColumnMask;
using table_t = IMasterTableManager::table_t;

// The events posted while it listens, as "id severity text".
class CmEventRecorder : public ImEventListener
{
public:
    virtual ~CmEventRecorder() = default;
    void OnEvent(const SmEvent& event) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    void OnRemoved() override {}
    std::vector<SmEvent> Events()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Without the archive register's change notices.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const SmEvent& event : Events())
            if (event.m_eventId != TableArchives::ChangedEventId)
                lines.push_back(std::to_string(event.m_eventId) + " " + std::to_string(event.m_severity) + " " +
                                event.m_text);
        return lines;
    }

private:
    std::mutex m_mutex;
    std::vector<SmEvent> m_events;
};

// The manager over the real stack: two banks in a temporary folder and the SQLite table
// database beside them. The world's own registry stays unused; the world makes the table folders
// that bank loading or a repair would hand to the manager.
struct SmManagerWorld
{
    SmManagerWorld() { events.AddListenerForNewEvents(&recorder, false); }
    ~SmManagerWorld() { events.RemoveListener(&recorder, false); }

    table_t Create(const std::string& name, uint32_t columnMask = ColumnMask)
    {
        table_t table;
        manager.Public_CreateTable(table, name, world.first.Directory(), "", "", columnMask, "");
        return table;
    }
    // Records [begin, begin + 10 ms) through the manager's write path, as a client writes them:
    // data naming the table and the begin.
    void Add(NmInterface::ImTable& table, const std::vector<uint64_t>& begins)
    {
        const IMasterTableManager::write_cursor_t cursor = manager.Public_OpenTableWriteCursor(table);
        const NmCommon::cistring_t id = table.GetColumnId(cursor, NmCommon::cistring_t(NmMasterTableTest::Column));
        for (const uint64_t begin : begins)
        {
            CmRecord record = NmColumnStoreTest::MakeRecord(At(begin).GetTicks(), At(begin + 10).GetTicks(), 0,
                                                            table.GetName() + "@" + std::to_string(begin));
            manager.Public_AddRecords(table, cursor, {{&record, 0}}, {id});
        }
        manager.Public_CloseTableWriteCursor(table, cursor, true);
    }
    // A table folder of `name` in `bank` with records at `begins`, known to no table manager, its
    // row written as bank loading finds it.
    table_t Folder(const std::string& name, const NmMasterTableTest::SmWorldBank& bank,
                   const std::vector<uint64_t>& begins, const std::string& archiveSource)
    {
        table_t table;
        world.creator->CreateTableInBankNoRegister(table, name, bank.Directory(), "", "", ColumnMask, "");
        world.Write(*table, begins);
        // Bank loading reads the column information from the cache file.
        table->Open();
        table->RefreshColumnCacheInformation();
        table->Close();
        if (!archiveSource.empty())
            table->SetArchiveSource(archiveSource);
        world.wrapper->UpdateTableDatabase(*table, 0);
        return table;
    }
    // Hands archives over as bank loading does, holding their names meanwhile.
    void Load(const std::vector<std::pair<std::string, table_t>>& tables)
    {
        TableReservationsScope scope(*world.reservations);
        IMasterTableManager::tables_t loaded;
        for (const auto& [name, table] : tables)
        {
            scope.AddTable(name);
            loaded.emplace(NmCommon::cistring_t(name), table);
        }
        manager.AddTables(loaded);
    }

    NmTestSupport::CmTempDirectory root;
    NmMasterTableTest::SmMasterWorld world{root.Path().string(), true};
    CmEventQueue events{nullptr, 0};
    CmEventRecorder recorder;
    std::atomic<bool> stopNow{false};
    std::function<bool()> stop = [this] { return stopNow.load(); };
    DatabaseConfiguration configuration;
    MasterTableManager manager{world.wrapper.get(), &world.store,  events,       world.reservations, stop,
                               world.banks,         world.factory, configuration};
};
} // namespace NmDatabase::NmMasterTableManagerTest
