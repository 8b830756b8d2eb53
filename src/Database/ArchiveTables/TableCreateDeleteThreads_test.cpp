#include "Database/ArchiveTables/TableCreateDelete.h"

#include "Database/ArchiveTables/TableCreationTestSupport.h"
#include "Database/Core/HardStop.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmTableCreationTest;

// Creates the table under its reservation as the master table does, recording it as settled.
void CreateReserved(SmCreationWorld& world, const std::string& name)
{
    ITableCreateDelete::table_t table;
    world.creator->CreateTableInBank(table, name, name, world.BankDirectory(), "", "", 0x3, "");
    world.wrapper->UpdateTableDatabase(*table, 0);
}

// Runs `work` (thread index) on `count` threads and joins them; an error is counted, not lost.
uint32_t OnThreads(uint32_t count, const std::function<void(uint32_t)>& work)
{
    std::atomic<uint32_t> failures{0};
    std::vector<std::thread> threads;
    for (uint32_t index = 0; index < count; ++index)
        threads.emplace_back(
            [&, index]
            {
                try
                {
                    work(index);
                }
                catch (...)
                {
                    ++failures;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    return failures.load();
}

class TableCreateDeleteThreadsTest : public ::testing::Test
{
protected:
    // Only the bank's own files remain.
    std::vector<std::string> TableFolders() const
    {
        std::vector<std::string> folders;
        for (const auto& entry : std::filesystem::directory_iterator(m_world.bankPath))
            if (entry.is_directory())
                folders.push_back(entry.path().filename().string());
        return folders;
    }

    CmHardStopFaultScope m_hardStops;
    NmTestSupport::CmTempDirectory m_root;
    SmCreationWorld m_world{m_root.Path().string(), true};
};
} // namespace

TEST_F(TableCreateDeleteThreadsTest, DistinctNamesOnEightThreads)
{
    const uint32_t failures = OnThreads(8,
                                        [&](uint32_t index)
                                        {
                                            for (uint32_t round = 0; round < 3; ++round)
                                            {
                                                const std::string name = "Cam " + std::to_string(index);
                                                TableReservationsScope scope(*m_world.reservations, name);
                                                CreateReserved(m_world, name);
                                                if (round < 2)
                                                    m_world.creator->DeleteReservedTable(name);
                                            }
                                        });
    EXPECT_EQ(0u, failures);
    EXPECT_EQ(8u, TableFolders().size());
    EXPECT_EQ("Cam 0 0\nCam 1 0\nCam 2 0\nCam 3 0\nCam 4 0\nCam 5 0\nCam 6 0\nCam 7 0\n", Rows(m_world.DatabaseFile()));
    EXPECT_EQ(8u, m_world.manager->GetTablesInDirectory("", true).size());
}

TEST_F(TableCreateDeleteThreadsTest, OneNameFromTwoThreadsIsSerialisedByItsReservation)
{
    std::atomic<uint32_t> created{0};
    std::atomic<uint32_t> deleted{0};
    const uint32_t failures = OnThreads(2,
                                        [&](uint32_t)
                                        {
                                            for (uint32_t round = 0; round < 6; ++round)
                                            {
                                                TableReservationsScope scope(*m_world.reservations);
                                                scope.AddTable("Shared", true);
                                                // Whoever holds the name sees the other's work whole.
                                                if (m_world.manager->IsTableRegistered("Shared"))
                                                {
                                                    m_world.creator->DeleteReservedTable("Shared");
                                                    ++deleted;
                                                }
                                                else
                                                {
                                                    CreateReserved(m_world, "Shared");
                                                    ++created;
                                                }
                                            }
                                        });
    EXPECT_EQ(0u, failures);
    EXPECT_EQ(6u, created.load());
    EXPECT_EQ(6u, deleted.load());
    EXPECT_TRUE(TableFolders().empty());
    EXPECT_EQ("", Rows(m_world.DatabaseFile()));
}
} // namespace NmDatabase
