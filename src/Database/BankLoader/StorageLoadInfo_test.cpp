#include "Database/BankLoader/StorageLoadInfo.h"

#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/Location.h"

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
TEST(StorageLoadInfo, AddReadKeepsTheEntryOnlyForARecordWithAName)
{
    struct Case
    {
        std::string name;
        bool throws;
        std::string error;
    };
    const Case cases[] = {
        {"cam2", false, ""},
        {"", false, "Empty tablename passed"},
        {"cam2", true, "unreadable"},
    };
    for (const Case& c : cases)
    {
        storageloadinfo_t info;
        info.Add(
            []
            {
                SmTableBankCacheInformation first;
                first.m_name = "cam1";
                return first;
            }());
        try
        {
            info.AddRead(
                [&](SmTableBankCacheInformation& record)
                {
                    record.m_name = c.name;
                    record.m_size = 42;
                    if (c.throws)
                        throw CmDatabaseError(QM_LOCATION, "unreadable", 0);
                });
            EXPECT_TRUE(c.error.empty()) << c.error;
        }
        catch (const CmDatabaseError& error)
        {
            EXPECT_NE(std::string::npos, error.GetDescription().find(c.error)) << error.GetDescription();
        }
        ASSERT_EQ(c.error.empty() ? 2u : 1u, info.entries.size()) << c.error;
        if (!c.error.empty())
            continue;
        const SmTableLoadInfo& entry = info.entries.back();
        EXPECT_EQ("cam2", entry.m_name);
        EXPECT_EQ("cam2", entry.m_entry.m_name);
        EXPECT_EQ(42u, entry.m_entry.m_size);
        EXPECT_EQ(0u, entry.m_status.m_status);
        EXPECT_EQ(0u, entry.m_recoveryAction);
        EXPECT_TRUE(entry.m_tableData.empty());
    }
}
} // namespace
} // namespace NmDatabase
