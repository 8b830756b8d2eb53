#include "Database/BankLoader/StorageLoadInfo.h"

#include "Database/Core/DatabaseError.h"

#include <gtest/gtest.h>

namespace NmDatabase
{
namespace
{
TEST(StorageLoadInfo, AddTakesTheRecordsNameAndNothingPending)
{
    storageloadinfo_t info;
    SmTableBankCacheInformation record;
    record.m_name = "cam1";
    record.m_size = 42;
    info.Add(record);

    ASSERT_EQ(info.entries.size(), 1u);
    const SmTableLoadInfo& entry = info.entries.front();
    EXPECT_EQ(entry.m_name, "cam1");
    EXPECT_EQ(entry.m_entry.m_size, 42u);
    EXPECT_EQ(entry.m_status.m_status, 0u);
    EXPECT_FALSE(entry.m_status.m_configurationUnreadable);
    EXPECT_EQ(entry.m_recoveryAction, 0u);
    EXPECT_TRUE(entry.m_tableData.empty());
}

TEST(StorageLoadInfo, AddRefusesAnEmptyName)
{
    storageloadinfo_t info;
    try
    {
        info.Add(SmTableBankCacheInformation());
        FAIL() << "an empty name was taken";
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_NE(error.GetDescription().find("Empty tablename passed"), std::string::npos);
    }
    EXPECT_TRUE(info.entries.empty());
}
} // namespace
} // namespace NmDatabase
