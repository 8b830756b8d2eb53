/*
 * Runs writes, questions, archive moves and repairs against one manager at the same time and then
 * checks that no record was lost, doubled or misplaced. Seven threads share the manager: for each
 * of two names a writer, an asker and a pool thread, and one repair thread for all set-aside
 * folders. A counter of unfinished workers keeps the askers and pool threads busy until the
 * writers and the repair are done. The results are checked only after all threads have joined,
 * when the end state no longer depends on timing.
 */
#include "Database/MasterTables/MasterTableManager.h"

#include "Database/Tasks/ArchiveProgressTestSupport.h"
#include "Database/MasterTables/ArchiveFilters.h"
#include "Database/MasterTables/MasterTableManagerTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Records/TableBankSettings.h"
#include "Database/Core/IServerTableReadCursor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmMasterTableManagerTest;

// Request threads write through the manager's write path and ask on two names in both
// spellings, two archive pool threads each move an archive to the other bank and go on asking
// what the pools ask, and the repair thread files set-aside folders as archives of the same
// names, all at once.
TEST(MasterTableManagerThreadsTest, RequestsArchiveQuestionsAndRepairsRunTogether)
{
    SmManagerWorld m;
    MasterTableManager& manager = m.manager;
    const std::vector<std::string> names{"Cam 1", "Cam 2"};
    const std::vector<std::string> repaired{"Cam 1_r1", "Cam 2_r1", "Cam 1_r2", "Cam 2_r2"};
    for (size_t index = 0; index < repaired.size(); ++index)
    {
        // The records begin at 10, 20, 30 and 40 and the marker alternates between the names, so
        // "Cam 1" gets the folders with 10 and 30 and "Cam 2" those with 20 and 40.
        m.Folder(repaired[index], m.world.second, {10 + 10 * index}, "");
        CmDatabaseStorage::WriteRepairFile(NmFile::CmDirectory(m.world.second.path + "/" + repaired[index]),
                                           names[index % 2]);
    }
    for (const std::string& name : names)
        m.Create(name);
    // One archive in the first bank for each pool to move.
    m.Load({{"Cam 1_p", m.Folder("Cam 1_p", m.world.first, {500}, "Cam 1")},
            {"Cam 2_p", m.Folder("Cam 2_p", m.world.first, {500}, "Cam 2")}});

    // The writers and the repair thread; the askers go on while any of them works.
    std::atomic<uint32_t> working{3};
    // Counts a worker out however it ends, so that the askers never wait for ever.
    struct SmDone
    {
        // Refers to the shared counter and does not copy it, so that the destructor counts down
        // the number the other threads poll.
        std::atomic<uint32_t>& working;
        ~SmDone() { --working; }
    };
    std::atomic<uint32_t> failures{0};
    // An exception that leaves a thread's function ends the whole process, so a CmError is turned
    // into a test failure inside the thread.
    const auto guarded = [&](const std::function<void()>& work)
    {
        // The work is copied into the returned function because the parameter is gone by the time
        // the thread runs. The failure count may be a reference, as it outlives the joined
        // threads.
        return [&failures, work]
        {
            try
            {
                work();
            }
            catch (const NmError::CmError& error)
            {
                ADD_FAILURE() << error.GetDescription();
                ++failures;
            }
        };
    };
    std::vector<std::thread> threads;
    for (size_t index = 0; index < names.size(); ++index)
    {
        const std::string name = names[index];
        threads.emplace_back(guarded(
            [&, name]
            {
                // Declared first, so that it counts down after everything else in the work is
                // finished, also while an exception unwinds.
                const SmDone done{working};
                // Six batches of two records begin at 1000, 1050, 1100 and so on up to 1550, the
                // same twelve begins that the final check expects.
                for (uint64_t batch = 0; batch < 6; ++batch)
                {
                    table_t table;
                    // The table exists already, so each batch goes through the creation path again
                    // and gets the live table back while others look it up.
                    manager.Public_CreateTable(table, name, m.world.first.Directory(), "", "", ColumnMask, "");
                    m.Add(*table, {1000 + batch * 100, 1050 + batch * 100});
                }
            }));
        std::string upper = name;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& letter : upper)
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        threads.emplace_back(guarded(
            [&, upper]
            {
                while (working.load() != 0)
                {
                    SmTableBankSettings configuration;
                    // The answers of these calls depend on how far the other threads are, so they
                    // only have to return without an error. The existence of the table is the one
                    // answer that holds throughout.
                    manager.Public_GetConfigurationOfTable(configuration, upper);
                    IMasterTableManager::bank_sizes_t sizes;
                    manager.Public_GetDiskUsageOfTable(sizes, upper);
                    manager.Public_TableHasData(upper, false);
                    manager.Public_GetEarliestMediaTime(upper, At(0));
                    EXPECT_TRUE(manager.TableExists(upper, false));
                }
            }));
    }
    for (size_t pool = 0; pool < names.size(); ++pool)
        threads.emplace_back(guarded(
            [&, pool]
            {
                ArchiveExecution::task_t task;
                task.m_tableName = names[pool] + "_p";
                task.m_baseName = names[pool];
                task.m_sourceBank = m.world.first.Directory();
                task.m_destinationBank = m.world.second.Directory();
                NmArchiveTest::SmRecordingProgress progress;
                // The move happens once, and the questions after it run against a bank that the
                // repair thread is still filling.
                EXPECT_EQ(ArchiveExecution::Archived, manager.ArchiveTable(progress, task));
                CmCanDeleteArchiveFilter filter;
                while (working.load() != 0)
                {
                    const uint64_t bank = m.world.second.Identity();
                    manager.GetEarliestArchiveTimeInBank(bank, At(0));
                    ImDatabaseArchives::infos_t archives;
                    manager.SelectArchivesOfBank(bank, 0, At(1000), archives, &filter);
                    manager.GetArchivesOfBankOlderThan(bank, archives, NmTimeStamp::CmTimeSpan());
                    manager.BankHasData(bank);
                    manager.HasLockedArchiveInBank(bank);
                    manager.GetLockedSizeInBank(bank);
                }
            }));
    threads.emplace_back(
        [&]
        {
            // The repair is not wrapped in the guard: RepairTable reports a CmError as an event,
            // and the events are checked below. One info serves all four folders because the call
            // resets it each time.
            const SmDone done{working};
            SmRepairInfo info;
            for (const std::string& folder : repaired)
                manager.RepairTable(m.world.second.path + "/" + folder, info);
        });
    // The threads use locals of this test by reference, so all of them must end before the results
    // are read.
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0u, failures.load());
    uint32_t succeeded = 0;
    for (const SmEvent& event : m.recorder.Events())
    {
        EXPECT_NE(2020u, event.m_eventId) << event.m_text;
        succeeded += event.m_eventId == 2021 ? 1 : 0;
    }
    EXPECT_EQ(repaired.size(), succeeded);
    // The oldest archive in the second bank is "Cam 1_r1" with its record at 10. At(0) is the
    // fallback for a bank without archives.
    EXPECT_EQ(At(10), manager.GetEarliestArchiveTimeInBank(m.world.second.Identity(), At(0)));
    for (const std::string& folder : repaired)
        EXPECT_TRUE(manager.TableExists(folder, true)) << folder;
    // Each master table joined its live table, its writes and its two repaired archives.
    CmCanDeleteArchiveFilter filter;
    ImDatabaseArchives::infos_t archives;
    manager.SelectArchivesOfBank(m.world.second.Identity(), 0, At(1000), archives, &filter);
    // Four repaired folders and two moved archives make six. The live tables were created in the
    // first bank and are not counted here.
    EXPECT_EQ(repaired.size() + names.size(), archives.size());
    for (size_t index = 0; index < names.size(); ++index)
    {
        const std::string& name = names[index];
        EXPECT_FALSE(m.world.FolderExists(m.world.first, name + "_p")) << name;
        // The repaired archives, the written records, wherever the writes left them, and the
        // moved archive, read as one table.
        std::vector<NmTimeStamp::CmTimeStamp> expected{At(10 + 10 * index), At(30 + 10 * index), At(500)};
        // For "Cam 1" the list is 10, 30, 500 and then 1000 to 1550 in steps of 50, fifteen begins
        // in all; "Cam 2" starts with 20 and 40 instead.
        for (uint64_t begin = 1000; begin < 1600; begin += 50)
            expected.push_back(At(begin));
        table_t live;
        manager.Public_OpenTable(live, name);
        std::shared_ptr<ImServerTableReadCursor> cursor;
        manager.Public_OpenCursor(cursor, *live);
        const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(NmMasterTableTest::Column));
        std::vector<NmTimeStamp::CmTimeStamp> begins;
        for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
            begins.push_back(cursor->GetTimeSlice(id).GetBegin());
        // Comparing whole vectors also checks the order and finds a record that is read twice.
        EXPECT_EQ(expected, begins) << name;
        manager.Public_CloseTableReadCursor(*live, cursor);
        cursor.reset();
        manager.CloseTable(live);
    }
    EXPECT_EQ(At(10), manager.Public_GetEarliestMediaTime("cam 1", At(0)));
    EXPECT_EQ(At(20), manager.Public_GetEarliestMediaTime("cam 2", At(0)));
}
} // namespace
} // namespace NmDatabase
