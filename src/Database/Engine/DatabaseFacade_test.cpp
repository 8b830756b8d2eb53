#include "Database/Engine/DatabaseFacade.h"
#include "Database/Engine/DatabaseTestSupport.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Records/DatabaseFacadeTestSupport.h"
#include "Database/Records/TableBankCacheInformation.h"

#include "Primitives/GUID/GUID.h"
#include "TestSupport/SlotOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using NmEngineTest::SmDatabaseWorld;
using NmEngineTest::table_ptr_t;
using NmTestSupport::ExpectConsecutive;
using NmTestSupport::SlotOf;

// The storage id the database keeps for the bank at that path; empty when it has none.
std::string StorageIdOf(IDatabaseFacade& facade, const std::string& path)
{
    for (const SmBankStatus& status : facade.ListBankStatus())
        if (NmFile::CmDirectory(status.m_directoryPath) == NmFile::CmDirectory(path))
            return status.m_storageId;
    return "";
}

// The alternate id names a bank's files: only ASCII letters, digits and '-' get through, and a
// refused id reaches no bank.
TEST(DatabaseFacade, AddBankAcceptsOnlyPlainAlternateIds)
{
    struct SmCase
    {
        const char* id;
        bool accepted;
    };
    const SmCase cases[] = {
        {"Bank-01", true}, {"Bank_01", false}, {"Bank 01", false}, {"Bank.01", false}, {"Bank\xc3\xa9", false},
    };
    SmDatabaseWorld world(false);
    int folder = 0;
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.id);
        const std::string path = world.root / ("bank" + std::to_string(folder++));
        const size_t posted = world.listener.Events().size();
        if (c.accepted)
        {
            world.facade->AddBank(SmDatabaseWorld::Bank(path, c.id));
            EXPECT_EQ(c.id, StorageIdOf(*world.facade, path));
            continue;
        }
        try
        {
            world.facade->AddBank(SmDatabaseWorld::Bank(path, c.id));
            ADD_FAILURE() << "accepted";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ("Invalid alternate id '" + std::string(c.id) + "'.", error.GetMessage());
            EXPECT_NE(std::string::npos,
                      error.GetLocation().find("NmDatabase::DatabaseFacade::EnsureValidAlternateId"));
        }
        EXPECT_EQ("", StorageIdOf(*world.facade, path));
        EXPECT_EQ(posted, world.listener.Events().size());
    }
    EXPECT_EQ(1u, world.facade->ListBanks().size());
}

TEST(DatabaseFacade, AddBankWithoutAlternateIdUsesANewGuidAndKeepsTheCallersDescriptor)
{
    SmDatabaseWorld world(false);
    const SmAddBankParameters bank = SmDatabaseWorld::Bank(world.first, "");
    world.facade->AddBank(bank);
    world.facade->AddBank(SmDatabaseWorld::Bank(world.second, ""));

    EXPECT_EQ("", bank.m_alternateId);
    const std::string first = StorageIdOf(*world.facade, world.first);
    NmGUID::CmGUID guid;
    EXPECT_TRUE(guid.SetFromString(first)) << first;
    EXPECT_NE(first, StorageIdOf(*world.facade, world.second));
}

// Description, metadata and archive source are fields of the table's cache record; metadata keys
// keep their case.
TEST(DatabaseFacade, TableRecordFieldsComeFromTheCacheRecord)
{
    SmDatabaseWorld world;
    const table_ptr_t live = world.Create("cam", world.first, "Entrance");
    world.facade->SetMetaDataOfTable(*live, "Site", "North");
    world.facade->SetMetaDataOfTable(*live, "site", "south");

    EXPECT_EQ("Entrance", world.facade->GetDescriptionOfTable(*live));
    struct SmKey
    {
        const char* key;
        const char* value;
    };
    for (const SmKey& k : {SmKey{"Site", "North"}, SmKey{"site", "south"}, SmKey{"SITE", ""}, SmKey{"Floor", ""}})
        EXPECT_EQ(k.value, world.facade->GetMetaDataOfTable(*live, k.key)) << k.key;
    EXPECT_EQ("North", world.facade->GetConfigurationOfTable("cam").m_info.m_metaData.at("Site"));
    EXPECT_EQ("", world.facade->GetArchiveSourceOfTable(*live));
}

// The engine's maker is what the server's start calls: it builds this facade over a new database.
TEST(DatabaseFacade, InstalledMakerBuildsTheEngine)
{
    SmDatabaseWorld world(false);
    DatabaseFacade::InstallMaker();
    const auto maker = CmDatabaseFacadeMaker::Get();
    CmDatabaseFacadeMaker::Clear();
    ASSERT_TRUE(maker);
    const std::unique_ptr<IDatabaseFacade> facade =
        maker(world.configuration, world.events, world.wakes, world.taskManager, world.repairInfo, world.stop);
    ASSERT_NE(nullptr, dynamic_cast<DatabaseFacade*>(facade.get()));
    facade->AddBank(SmDatabaseWorld::Bank(world.first, "Bank-01"));
    EXPECT_EQ("Bank-01", StorageIdOf(*facade, world.first));
    EXPECT_EQ(1, world.wakes.m_wakes.load());
}

// The server is built against the facade's order of operations, which it reaches through the
// facade's own member pointers as well as through the interface.
TEST(DatabaseFacade, OperationsSitInTheInterfacesSlots)
{
    const std::vector<ptrdiff_t> slots = NmDatabaseTest::DatabaseApiSlots<DatabaseFacade>();
    ASSERT_EQ(78u, slots.size());
    EXPECT_EQ(0, slots.front());
    ExpectConsecutive("DatabaseFacade", slots);
}

// The server's request threads call at once: tables, stickers and banks from eight threads, a
// fixed number of rounds each, while one thread sets the stickers once.
TEST(DatabaseFacade, ServesEightThreadsAtOnce)
{
    SmDatabaseWorld world;
    constexpr int Threads = 8;
    constexpr int Rounds = 10;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(
            [&, t]
            {
                const std::string bank = t % 2 == 0 ? world.first : world.second;
                try
                {
                    if (t == 0)
                        world.facade->SetStickers({});
                    for (int round = 0; round < Rounds; ++round)
                    {
                        const std::string name = "cam" + std::to_string(t) + "-" + std::to_string(round % 3);
                        const table_ptr_t table = world.Create(name, bank);
                        world.facade->SetMetaDataOfTable(*table, "round", std::to_string(round));
                        if (world.facade->GetMetaDataOfTable(*table, "round") != std::to_string(round))
                            ++failures;
                        if (!world.facade->TableExists(name, true) || world.facade->ListBanks().size() != 2)
                            ++failures;
                        world.facade->ListBankStatus();
                        world.facade->GetDiskUsageOfTable(name);
                        world.facade->GetConfigurationOfTable(name);
                        try
                        {
                            world.facade->GetStickerSize(name, "none");
                        }
                        catch (const NmError::CmError&)
                        {
                            // Unknown sticker, or stickers not set yet.
                        }
                        world.facade->CloseTable(table);
                    }
                }
                catch (const NmError::CmError& error)
                {
                    ADD_FAILURE() << error.GetDescription();
                    ++failures;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(Threads * 3,
              static_cast<int>(world.facade->ListTableNames(NmFile::CmDirectory(world.first), true).size() +
                               world.facade->ListTableNames(NmFile::CmDirectory(world.second), true).size()));
}
} // namespace
} // namespace NmDatabase
