// Eight threads on four master tables, each name spelled in several letter cases: four threads
// create, write, split and delete their live tables, four read them with archive read cursors
// and ask for their disk usage meanwhile. Run under the thread sanitizer; a cursor or a query that meets
// a table being deleted may fail with the system's errors, nothing else.
#include "Database/MasterTables/MasterTable.h"

#include "Database/MasterTables/MasterTableTestSupport.h"
#include "Database/Core/IServerTableReadCursor.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmMasterTableTest;
using table_t = ITableCreateDelete::table_t;

constexpr int Rounds = 12;

std::string Spelling(int name, int round)
{
    static const char* const forms[] = {"cam %d", "CAM %d", "Cam %d", "cAm %d"};
    char text[16];
    std::snprintf(text, sizeof(text), forms[round % 4], name);
    return text;
}
} // namespace

TEST(MasterTableThreadsTest, WritersAndReadersOnFourNames)
{
    NmTestSupport::CmTempDirectory root;
    SmMasterWorld world(root.Path().string(), true);
    std::atomic<int> created{0};
    std::atomic<int> deleted{0};
    std::atomic<int> splits{0};
    std::atomic<int> read{0};
    std::atomic<int> usages{0};
    std::atomic<int> unexpected{0};
    std::atomic<int> writersDone{0};
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 4; ++worker)
        threads.emplace_back(
            [&, worker]
            {
                for (int round = 0; round < Rounds; ++round)
                {
                    const std::string name = Spelling(worker, round);
                    try
                    {
                        MasterTable& master = world.Master(name);
                        table_t table;
                        master.Public_CreateOrOpenTable(table, name, world.first.Directory(), "", "", ColumnMask, "",
                                                        world.store);
                        table->Close();
                        ++created;
                        // An archive in the other bank, so that the readers cross into the register.
                        if (round % 3 == 0)
                        {
                            const std::string archive = Spelling(worker, 2) + "_" + std::to_string(round);
                            TableReservationsScope scope(*world.reservations, archive);
                            world.Archive(name, archive, world.second, {100 + static_cast<uint64_t>(round) * 20});
                        }
                        {
                            TableReservationsScope scope(*world.reservations);
                            scope.AddTable(name, true);
                            SmMasterWorld::Write(*table, {1000 + static_cast<uint64_t>(round) * 20});
                        }
                        // A split through the live table handler: the readers meet its local
                        // archive in the register while the live table goes on empty.
                        if (round % 3 == 1)
                        {
                            std::string archive;
                            master.Public_CreateLocalArchive(archive, name);
                            if (!archive.empty())
                                ++splits;
                        }
                        if (round % 3 == 2 && master.Public_DeleteTable(name, 0x17, [] { return false; }))
                            ++deleted;
                    }
                    catch (const NmError::CmError&)
                    {
                        ++unexpected;
                    }
                }
                ++writersDone;
            });
    for (int reader = 0; reader < 4; ++reader)
        threads.emplace_back(
            [&, reader]
            {
                // Until the writers are done, and at least a few rounds.
                for (int round = 0; round < Rounds || writersDone.load() < 4; ++round)
                {
                    const std::string name = Spelling(reader, round + 1);
                    MasterTable& master = world.Master(name);
                    try
                    {
                        master.GetDiskUsage();
                        ++usages;
                    }
                    catch (const NmError::CmError&)
                    {
                    }
                    const table_t live = world.manager->FindLiveTable(NmCommon::cistring_t(name));
                    if (live == nullptr)
                        continue;
                    try
                    {
                        live->Open();
                    }
                    catch (const NmError::CmError&)
                    {
                        continue;
                    }
                    std::shared_ptr<ImServerTableReadCursor> cursor;
                    try
                    {
                        master.OpenReadCursor(cursor, nullptr, *live);
                        const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(Column));
                        for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
                        {
                            master.GetDiskUsage();
                            ++read;
                        }
                    }
                    catch (const NmError::CmError&)
                    {
                    }
                    // Also after a failed read: the live table keeps its cursors until then.
                    try
                    {
                        if (cursor != nullptr)
                            master.CloseTableReadCursor(*live, cursor);
                    }
                    catch (const NmError::CmError&)
                    {
                    }
                    try
                    {
                        live->Close();
                    }
                    catch (const NmError::CmError&)
                    {
                    }
                }
            });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0, unexpected.load());
    EXPECT_EQ(4 * Rounds, created.load());
    EXPECT_EQ(4 * (Rounds / 3), deleted.load());
    EXPECT_EQ(4 * (Rounds / 3), splits.load());
    EXPECT_GT(read.load(), 0);
    EXPECT_GT(usages.load(), 0);
    // One master table per name, whatever the spellings met, each emptied by its last round.
    EXPECT_EQ(4u, world.registry->Snapshot().size());
    for (int name = 0; name < 4; ++name)
        EXPECT_TRUE(world.Master(Spelling(name, 3)).IsEmpty()) << name;
    EXPECT_EQ("", world.RowsOf(world.first) + world.RowsOf(world.second));
}
} // namespace NmDatabase
