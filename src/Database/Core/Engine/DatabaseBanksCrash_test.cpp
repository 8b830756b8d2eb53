#include "Database/Core/Engine/DatabaseBanksTestSupport.h"

#include "Database/Core/HardStop.h"
#include "Database/Core/Tables/PostponedWork.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace NmDatabase::NmBanksTest
{
namespace
{
namespace fs = std::filesystem;

// 2024-03-05 06:08:09 UTC.
constexpr int64_t StartSeconds = 1'709'618'889;

// A start that queues the damaged table for repair (its repair at load fails) and takes over the
// postponed deletion of "gone", and the shutdown after it, cut at every change: the next start
// queues the repair and the deletion again, whether the cut came before the shutdown wrote them
// or after.
TEST(DatabaseBanksCrash, NextStartResumesWhatTheShutdownPostponed)
{
    NmPlatform::CmFileFaultScope faults;
    CmHardStopFaultScope hardStops;
    NmPlatform::CmSimulatedClock clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory base;
    const std::string source = (base.Path() / "source").string();
    const std::string root = (base.Path() / "run").string();
    {
        NmBankLoaderTest::SmBankBuilder builder(source + "/bank");
        AddTable(builder, "damaged", 3, 100);
        AddTable(builder, "gone", 1, 100);
    }
    NmBankLoaderTest::LeaveColumnOpen(source + "/bank", "damaged");
    std::ofstream(source + "/bank/" + PostponedDeletesFileName) << root + "/bank/gone\n";

    const auto start = [&](SmBanksWorld& world)
    {
        // Every start stands in the same second, so the names a start gives meet those a cut left.
        clock.SetRealTimeNanoseconds(StartSeconds * 1'000'000'000);
        world.Start();
        return world.Add("bank");
    };
    NmTestSupport::CmCrashRun run(
        root, [&](const std::string& where) { fs::copy(source, where, fs::copy_options::recursive); },
        [&](NmTestSupport::CmCrashRun& self)
        {
            // A fault, not a file: set for every run, the preparation runs once.
            NmBankLoaderTest::FailRepairOf(root + "/bank", "damaged");
            SmBanksWorld world(root);
            start(world);
            world.Stop();
            self.Acknowledge("stopped");
        });
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, 5u);
    // The run without a cut ends with the repair written down for the next start.
    EXPECT_FALSE(Text(root + "/bank/" + PostponedRepairsFileName).empty());
    NmTestSupport::AtEveryCrash(
        run, changes, 1,
        [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
        {
            SCOPED_TRACE(where);
            SmBanksWorld world(root);
            SmAddBankResult next;
            try
            {
                next = start(world);
            }
            catch (const NmError::CmError& error)
            {
                FAIL() << "the next start failed: " << error.GetDescription();
            }
            ASSERT_EQ(1u, next.tablesToRepair.size());
            // Set aside, or still in its own folder when the cut came before the move.
            EXPECT_EQ(0u, fs::path(next.tablesToRepair.front()).filename().string().find("damaged"))
                << next.tablesToRepair.front();
            EXPECT_EQ(std::list<std::string>({root + "/bank/gone"}), next.tablesToDelete);
        });
}
} // namespace
} // namespace NmDatabase::NmBanksTest
