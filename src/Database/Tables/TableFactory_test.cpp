#include "Database/Tables/TableFactory.h"

#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableManager.h"
#include "Database/Tables/TableTestSupport.h"

#include <gtest/gtest.h>

namespace NmDatabase
{
namespace
{
using namespace NmTableTest;

// Tables the factory makes are the database's table objects over their banks: the manager opens
// and closes them through handles, and the wrapper stores their cache information.
TEST(TableFactoryTest, MakesTableObjectsTheManagerOpensAndCloses)
{
    SmTableFixture fixture;
    fixture.table.reset();
    CmTableFactory factory(&fixture.settings, fixture.certificate, 3600, &fixture.sink);
    const std::shared_ptr<NmInterface::ImTable> table = factory.CreateTable(fixture.bank);
    ASSERT_NE(nullptr, dynamic_cast<CmTable*>(table.get()));
    EXPECT_EQ("table", table->GetName());
    EXPECT_EQ("bank-7", table->GetStorageId());
    EXPECT_FALSE(table->IsOpen());

    CmTableManager manager;
    manager.AddTable(table->GetName(), table);
    {
        const CmTableWrapperSharedPtr handle = manager.OpenTableWrapper("TABLE");
        EXPECT_TRUE(table->IsOpen());
    }
    EXPECT_FALSE(table->IsOpen());
    // A table that archives into itself refuses to open, and the manager says so in its terms.
    table->SetArchivingState(2);
    EXPECT_EQ("table 6: Error opening 'table'!", ErrorOf([&] { manager.OpenTable("table"); }));
    EXPECT_FALSE(table->IsOpen());
    table->SetArchivingState(0);

    SmTableBankCacheInformation stored;
    ConfigurationSerializer::ReadTableCacheXml(TableDatabaseWrapper::SerializeTableData(*table), stored);
    EXPECT_EQ("lobby", stored.m_info.m_description);

    EXPECT_EQ("integrity 2: Bank pointer is null.", ErrorOf([&] { factory.CreateTable(nullptr); }));
}
} // namespace
} // namespace NmDatabase
