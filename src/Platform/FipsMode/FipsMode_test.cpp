#include "Platform/FipsMode/FipsMode.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
struct SmFileReset
{
    ~SmFileReset() { NmPlatform::SetFipsModeFileForTesting(""); }
};
} // namespace

TEST(FipsMode, ReadsTheKernelFileAndCountsAFailedQueryAsOff)
{
    SmFileReset reset;
    NmTestSupport::CmTempDirectory directory;
    bool enabled = true;
    const struct
    {
        const char* content;
        bool readable;
        bool enabled;
    } cases[] = {{"1\n", true, true}, {"0\n", true, false}, {"", false, false}, {"x", false, false}};
    for (const auto& c : cases)
    {
        std::ofstream(directory / "fips_enabled") << c.content;
        NmPlatform::SetFipsModeFileForTesting(directory / "fips_enabled");
        EXPECT_EQ(NmPlatform::GetFipsAlgorithmMode(enabled), c.readable) << c.content;
        EXPECT_EQ(enabled, c.enabled) << c.content;
    }
    NmPlatform::SetFipsModeFileForTesting(directory / "absent");
    EXPECT_FALSE(NmPlatform::GetFipsAlgorithmMode(enabled));
    EXPECT_FALSE(enabled);
}

TEST(FipsMode, OverrideAnswersWithoutTheKernel)
{
    SmFileReset reset;
    NmPlatform::SetFipsModeFileForTesting("/nonexistent/fips_enabled");
    bool enabled = false;
    NmPlatform::SetFipsAlgorithmModeOverride(true);
    EXPECT_TRUE(NmPlatform::GetFipsAlgorithmMode(enabled));
    EXPECT_TRUE(enabled);
    NmPlatform::SetFipsAlgorithmModeOverride(std::nullopt);
    EXPECT_FALSE(NmPlatform::GetFipsAlgorithmMode(enabled));
}
