/*
 * Runs the registry against a real table manager and tables written to a temporary directory. Each
 * test makes unregistered tables, registers them as live tables or archives, and compares what the
 * registry, the manager and the master tables then report. Together they cover lookup without
 * regard to case, archives that arrive before their live table, and the separate effects of
 * removing a name, removing a bank and clearing.
 */
#include "Database/MasterTables/TableRegistry.h"

#include "Database/MasterTables/MasterTableTestSupport.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmMasterTableTest;
using table_t = ITableCreateDelete::table_t;

// A new directory and world are built for each test, so no registration carries over to the next.
class TableRegistryTest : public ::testing::Test
{
protected:
    // A table made in bank A, not yet known to the table manager.
    table_t Unregistered(const std::string& name, const std::string& archiveSource, const std::vector<uint64_t>& begins)
    {
        table_t table;
        m_world.creator->CreateTableInBankNoRegister(table, name, m_world.first.Directory(), "", "", ColumnMask, "");
        m_world.Write(*table, begins);
        // An empty source leaves the table without one, which the tests use for live tables.
        if (!archiveSource.empty())
            table->SetArchiveSource(archiveSource);
        // What a load of the bank reads the archive's columns from.
        table->Open();
        table->RefreshColumnCacheInformation();
        table->Close();
        return table;
    }
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        for (const auto& [name, master] : m_world.registry->Snapshot())
            keys.push_back(name.c_str());
        return keys;
    }

    NmTestSupport::CmTempDirectory m_root;
    // Declared after the directory and so destroyed before it: the tables are gone before their
    // files are removed.
    SmMasterWorld m_world{m_root.Path().string(), true};
};
} // namespace

TEST_F(TableRegistryTest, NamesInOtherCaseReachOneMasterTable)
{
    TableRegistry& registry = *m_world.registry;
    table_t handle;
    registry.RegisterLiveTable(handle, "Cam 1", Unregistered("Cam 1", "", {}));
    // The handle given back is the one the manager holds, found here in yet another spelling.
    EXPECT_EQ(handle, m_world.manager->FindTable(NmCommon::cistring_t("CAM 1")));

    const auto master = registry.FindExistingLiveTable("cAM 1");
    EXPECT_EQ(master, registry.FindOrCreate("CAM 1"));
    EXPECT_EQ(master, registry.GetOwnerOfTableName("cam 1"));
    EXPECT_EQ(master, registry.GetOwnerOfTable(*handle));
    EXPECT_EQ("Cam 1", master->GetName());
    // Five lookups in other spellings added no second key and did not change the first.
    EXPECT_EQ(std::vector<std::string>{"Cam 1"}, Keys());
}

TEST_F(TableRegistryTest, ArchiveBeforeItsLiveTableCreatesTheMasterTable)
{
    TableRegistry& registry = *m_world.registry;
    table_t archive;
    registry.RegisterTable(archive, "Cam 1_a", Unregistered("Cam 1_a", "Cam 1", {100}));
    // Only the source's name becomes a key; the archive's own name does not.
    EXPECT_EQ(std::vector<std::string>{"Cam 1"}, Keys());
    const auto master = registry.FindExistingLiveTable("Cam 1");
    EXPECT_EQ(master, registry.GetOwnerOfTable(*archive));
    EXPECT_TRUE(master->HasData());
    EXPECT_EQ(At(100), master->GetEarliestArchiveTimeInBank(m_world.first.Identity()));

    // The live table joins the same master table, whatever its spelling.
    table_t live;
    // "cam 1" is found under "Cam 1", so the existing master table and its archive stay in place.
    registry.RegisterTable(live, "cam 1", Unregistered("cam 1", "", {}));
    EXPECT_EQ(master, registry.FindExistingLiveTable("CAM 1"));
    EXPECT_EQ(std::vector<std::string>{"Cam 1"}, Keys());
    EXPECT_TRUE(m_world.manager->IsTableRegistered(NmCommon::cistring_t("Cam 1_a")));
    EXPECT_TRUE(m_world.manager->IsTableRegistered(NmCommon::cistring_t("Cam 1")));
}

TEST_F(TableRegistryTest, RemoveAndClear)
{
    TableRegistry& registry = *m_world.registry;
    // The lambda carries both texts out of the handler, so they can be checked together
    // afterwards; "none" shows that nothing was thrown.
    const auto [message, location] = [&]() -> std::pair<std::string, std::string>
    {
        try
        {
            registry.FindExistingLiveTable("Cam 1");
        }
        catch (const CmDatabaseError& error)
        {
            return {error.GetMessage(), error.GetLocation()};
        }
        return {"none", ""};
    }();
    EXPECT_EQ("FindExistingLiveTable did not find Cam 1", message);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check
    // that leaves the rest of the location open.
    EXPECT_EQ(0u, location.rfind("NmDatabase::TableRegistry::FindExistingLiveTable (line ", 0)) << location;

    table_t archive;
    registry.RegisterTable(archive, "Cam 1_a", Unregistered("Cam 1_a", "Cam 1", {100}));
    EXPECT_EQ(nullptr, registry.Remove("Cam 2"));
    EXPECT_EQ(std::vector<std::string>{"Cam 1"}, Keys());

    // Identity 0 leaves the archives; only the table manager gives up the table bank's table.
    ImTableManager::tables_t removed;
    registry.RemoveTablesOfBank(removed, 0, archive->GetBank());
    EXPECT_EQ(ImTableManager::tables_t{archive}, removed);
    const auto master = registry.FindExistingLiveTable("Cam 1");
    EXPECT_TRUE(master->HasData());
    // The opposite half: the identity makes the master table drop its archives, while a null table
    // bank gives no tables back. The result is overwritten, so the archive from the previous call
    // is no longer in it.
    registry.RemoveTablesOfBank(removed, m_world.first.Identity(), nullptr);
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(master->HasDataInBank(m_world.first.Identity()));

    // Clear: the manager forgets its tables and every master table its archives.
    table_t other;
    registry.RegisterTable(other, "Cam 2_a", Unregistered("Cam 2_a", "Cam 2", {100}));
    const auto second = registry.FindExistingLiveTable("Cam 2");
    registry.Clear();
    EXPECT_TRUE(Keys().empty());
    // `second` still points to the master table after the map let go of it, which shows that it
    // was emptied itself and not merely dropped.
    EXPECT_TRUE(second->IsEmpty());
    EXPECT_FALSE(m_world.manager->IsTableRegistered(NmCommon::cistring_t("Cam 2_a")));
    EXPECT_EQ(nullptr, registry.Remove("Cam 1"));

    EXPECT_FALSE(registry.IsStickersInitialized());
    registry.SetStickersInitialized();
    // The second call changes nothing; the flag only ever goes from 0 to 1.
    registry.SetStickersInitialized();
    EXPECT_TRUE(registry.IsStickersInitialized());
}
} // namespace NmDatabase
