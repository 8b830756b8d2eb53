#include "Database/ArchiveTables/TableCreateDelete.h"

#include "Database/ArchiveTables/TableCreationTestSupport.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmTableCreationTest;
using table_t = ITableCreateDelete::table_t;

// What a crashed operation may leave of one table.
enum class EmAfterCrash
{
    RowGuardsFolder, // without a row there is no folder
};

class TableCreateDeleteCrashTest : public ::testing::Test
{
protected:
    using world_work_t = std::function<void(SmCreationWorld& world)>;

    // Runs `operation` over what `prepare` made, cut at every journaled change in every
    // power-loss mode, and checks the table `name`: a row at 1 or 2 with whatever folder, a row
    // at 0 with its folder whole and one of the column sets of `columns` (the last one once the
    // operation returned), no row without a folder (unless `after` allows it). Once the
    // operation returned, its row is `finalRow` ("" for none).
    void Suite(const world_work_t& prepare, const world_work_t& operation, const std::string& name,
               const std::vector<std::string>& columns, EmAfterCrash after, const std::string& finalRow)
    {
        NmTestSupport::CmCrashRun run(
            m_root.Path().string(),
            [&](const std::string& root)
            {
                SmCreationWorld world(root, true);
                prepare(world);
            },
            [&](NmTestSupport::CmCrashRun& self)
            {
                SmCreationWorld world(Root(), false);
                operation(world);
                self.Acknowledge("done");
            });
        const uint64_t changes = run.CountChanges();
        ASSERT_GT(changes, 2u);
        NmTestSupport::AtEveryCrash(run, changes, 1,
                                    [&](uint64_t, NmPlatform::EmPowerLoss, const std::string&)
                                    { Check(run, name, columns, after, finalRow); });
    }

    std::string Root() const { return m_root.Path().string(); }

    void Check(NmTestSupport::CmCrashRun& run, const std::string& name, const std::vector<std::string>& columns,
               EmAfterCrash after, const std::string& finalRow)
    {
        const std::string folder = Root() + "/bank/" + name;
        const std::map<std::string, int> rows = RowsByName();
        const auto row = rows.find(name);
        const bool returned = !run.Acknowledged().empty();
        if (returned)
        {
            EXPECT_EQ(finalRow, row == rows.end() ? std::string() : std::to_string(row->second));
        }
        if (row == rows.end())
        {
            if (after == EmAfterCrash::RowGuardsFolder || returned)
            {
                EXPECT_FALSE(std::filesystem::exists(folder)) << "a folder without its row";
            }
            return;
        }
        if (row->second != 0)
        {
            EXPECT_TRUE(row->second == 1 || row->second == 2) << row->second;
            return;
        }
        // Nothing pending: the table must load as it is.
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << "a settled row without its folder";
        SmCreationWorld world(Root(), false);
        std::string found;
        try
        {
            std::list<std::string> names = world.Reopen(name)->GetColumnNames();
            names.sort();
            for (const std::string& column : names)
                found += (found.empty() ? "" : " ") + column.substr(0, 8);
        }
        catch (const NmError::CmError& error)
        {
            found = error.GetDescription();
        }
        if (returned)
        {
            EXPECT_EQ(columns.back(), found);
        }
        else
        {
            EXPECT_NE(columns.end(), std::find(columns.begin(), columns.end(), found)) << found;
        }
    }

    std::map<std::string, int> RowsByName() const { return RowStates(Root() + "/tables/" + StorageId + ".sqlite3"); }

    static void MakeTable(SmCreationWorld& world, const std::string& name, uint32_t mask)
    {
        table_t table;
        world.creator->CreateTableInBank(table, name, name, world.BankDirectory(), "", "", mask, "");
        world.wrapper->UpdateTableDatabase(*table, 0);
    }

    // The table as a load of the bank registers it, reserved for the operation.
    static void ReserveLoaded(SmCreationWorld& world, const std::string& name)
    {
        table_t table;
        world.creator->RestoreTableFromDirectory(table, *world.storageBank, name);
        world.manager->AddTable(name, table);
        world.reservations->Reserve(name);
    }

    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
};
} // namespace

TEST_F(TableCreateDeleteCrashTest, Create)
{
    Suite([](SmCreationWorld&) {},
          [](SmCreationWorld& world)
          {
              table_t table;
              world.creator->CreateTableInBankNoRegister(table, "Cam 1", world.BankDirectory(), "", "", 0x3, "");
              world.wrapper->UpdateTableDatabase(*table, 0);
          },
          "Cam 1", {"7ea9b53b 8b742df9"}, EmAfterCrash::RowGuardsFolder, "0");
}

TEST_F(TableCreateDeleteCrashTest, CreateAndRegister)
{
    Suite([](SmCreationWorld&) {}, [](SmCreationWorld& world) { MakeTable(world, "Cam 1", 0x1); }, "Cam 1",
          {"7ea9b53b"}, EmAfterCrash::RowGuardsFolder, "0");
}

TEST_F(TableCreateDeleteCrashTest, CreateLocalArchive)
{
    Suite([](SmCreationWorld&) {},
          [](SmCreationWorld& world)
          {
              table_t table;
              TableReservationsScope scope(*world.reservations, "Cam 1_LOCAL");
              world.creator->CreateLocalArchiveTable(table, scope, "Cam 1", "Cam 1_LOCAL", world.BankDirectory(), "",
                                                     "", 0, 0x3, "");
          },
          "Cam 1_LOCAL", {"7ea9b53b 8b742df9"}, EmAfterCrash::RowGuardsFolder, "0");
}

TEST_F(TableCreateDeleteCrashTest, CreateArchive)
{
    Suite([](SmCreationWorld&) {},
          [](SmCreationWorld& world)
          {
              table_t table;
              TableReservationsScope scope(*world.reservations);
              world.creator->CreateArchiveTable(table, scope, "Cam 1", "Cam 1_ARCHIVE", world.BankDirectory(), "", "",
                                                0);
          },
          "Cam 1_ARCHIVE", {""}, EmAfterCrash::RowGuardsFolder, "0");
}

TEST_F(TableCreateDeleteCrashTest, AddMissingColumns)
{
    Suite([](SmCreationWorld& world) { MakeTable(world, "Cam 1", 0x1); },
          [](SmCreationWorld& world)
          {
              table_t table;
              world.creator->RestoreTableFromDirectory(table, *world.storageBank, "Cam 1");
              table->Open();
              world.creator->EnsureColumns(*table, 0x3);
          },
          "Cam 1", {"7ea9b53b", "7ea9b53b 8b742df9"}, EmAfterCrash::RowGuardsFolder, "0");
}

TEST_F(TableCreateDeleteCrashTest, Delete)
{
    Suite([](SmCreationWorld& world) { MakeTable(world, "Cam 1", 0x3); },
          [](SmCreationWorld& world)
          {
              ReserveLoaded(world, "Cam 1");
              world.creator->DeleteReservedTable("Cam 1");
          },
          "Cam 1", {"7ea9b53b 8b742df9"}, EmAfterCrash::RowGuardsFolder, "");
}

TEST_F(TableCreateDeleteCrashTest, DeleteWithLaterCleanup)
{
    Suite([](SmCreationWorld& world) { MakeTable(world, "Cam 1", 0x3); },
          [](SmCreationWorld& world)
          {
              ReserveLoaded(world, "Cam 1");
              // False after a crash in the folder's removal: the folder may stay then.
              if (!world.creator->DeleteReservedTableWithLaterCleanup("Cam 1"))
                  throw NmError::CmError(QM_LOCATION, "folder left for a later cleanup");
          },
          "Cam 1", {"7ea9b53b 8b742df9"}, EmAfterCrash::RowGuardsFolder, "");
}
} // namespace NmDatabase
