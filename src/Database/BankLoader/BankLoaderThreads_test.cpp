// Cancelling a bank load from another thread while it goes through the bank's tables.
#include "Database/BankLoader/BankLoader.h"

#include "Database/BankLoader/BankLoaderTestSupport.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

namespace NmDatabase::NmBankLoaderTest
{
namespace
{
TEST(BankLoaderThreadsTest, CancelDuringTheTableLoopAddsNothing)
{
    NmTestSupport::CmTempDirectory root;
    {
        SmBankBuilder builder(root.Path().string() + "/bank");
        for (const char* name : {"first", "second", "third"})
            builder.Table(name, 2);
    }
    SmLoaderWorld world(root.Path().string());
    SmRepairInfo repairInfo;
    std::promise<void> inLoop;
    std::promise<void> cancelled;
    std::future<void> cancelledSeen = cancelled.get_future();
    world.script.onTable = [&](const std::string& table)
    {
        if (table != "first")
            return;
        inLoop.set_value();
        cancelledSeen.wait();
    };
    SmAddBankResult result;
    std::thread load([&] { result = world.Load(repairInfo); });
    inLoop.get_future().wait();
    {
        NmThread::CmCriticalSectionScope scope(repairInfo.m_lock, true);
        repairInfo.m_cancelled = true;
    }
    cancelled.set_value();
    load.join();

    EXPECT_FALSE(result.completed);
    EXPECT_EQ(std::vector<std::string>({"first"}), world.script.seen);
    EXPECT_TRUE(world.masterTables->registered.empty());
    EXPECT_TRUE(world.banks->GetBankIds().empty());
    // The reservation went with the load: the bank can be added now.
    EXPECT_TRUE(world.banks->ReserveBankForAdd(world.bankPath, BankId)->IsReserved());
}
} // namespace
} // namespace NmDatabase::NmBankLoaderTest
