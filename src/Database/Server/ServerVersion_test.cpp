/*
 * Checks the banner with fixed versions for both revision cases, then with the real build's
 * values, where a pattern is needed because the compile time changes from build to build.
 */
#include "Database/Server/ServerVersion.h"

#include <gtest/gtest.h>

#include <regex>

using namespace NmDatabase;

TEST(ServerVersion, BannerNamesTheRevisionOrTheDevelopersBuildTime)
{
    EXPECT_EQ("version: 1.2.3 (rev: 4711)", MakeVersionBanner({"1", "2", "3", "4711", "10:11:12"}));
    EXPECT_EQ("version: 1.2.3 (rev: Developer version: 10:11:12)", MakeVersionBanner({"1", "2", "3", "0", "10:11:12"}));
    // This build names no revision.
    EXPECT_TRUE(std::regex_match(MakeVersionBanner(GetBuildVersion()),
                                 std::regex(R"(version: \d+\.\d+\.\d+ \(rev: Developer version: \d\d:\d\d:\d\d\))")));
}
