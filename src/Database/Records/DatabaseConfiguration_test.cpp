#include "Database/Records/DatabaseConfiguration.h"

#include <gtest/gtest.h>

using namespace NmDatabase;

// What a configuration the server has not filled gives the parts that read it: no certificate and
// no table database, the split limits switched off with their checks every 10 s above 250 MiB of
// free space, one split at a time.
TEST(DatabaseConfiguration, DefaultsAreTheEnginesOwn)
{
    const DatabaseConfiguration configuration;
    EXPECT_EQ(nullptr, configuration.m_certificate);
    EXPECT_TRUE(configuration.m_tableDatabaseLocation.empty());
    EXPECT_EQ(0u, configuration.m_signatureInterval);
    EXPECT_EQ(0, configuration.m_liveTableCheckInterval.GetTicks());

    const SmTableSplitSettings& split = configuration.m_tableSplitSettings;
    EXPECT_EQ(0, split.m_timeLimit.GetTicks());
    EXPECT_EQ(0, split.m_secondTimeSpan.GetTicks());
    EXPECT_EQ(10, split.m_slowSplitWarning.GetSeconds());
    EXPECT_EQ(0u, split.m_sizeLimit);
    EXPECT_EQ(10, split.m_thirdTimeSpan.GetSeconds());
    EXPECT_EQ(250u * 1048576u, split.m_minimumFreeDiskSpace);
    EXPECT_EQ(1u, split.m_strategy);
    EXPECT_TRUE(split.m_options.empty());
}
