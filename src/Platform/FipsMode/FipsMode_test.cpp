/*
 * Checks the mode query in its three states: reading an injected file, giving an injected answer,
 * and falling back to the kernel's answer. The expectations on the kernel are taken from the query
 * itself, so the tests pass on machines with and without the mode.
 */
#include "Platform/FipsMode/FipsMode.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

using NmPlatform::CmFipsModeFaults;

TEST(FipsMode, ReadsTheKernelFileAndCountsAFailedQueryAsOff)
{
    NmPlatform::CmFipsModeFaultScope faults;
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
        // The temporary stream closes at the end of the statement, so the content is in the file
        // before the query. The path stays the same, so the cases hold only if each query reads
        // the file again.
        std::ofstream(directory / "fips_enabled") << c.content;
        CmFipsModeFaults::InjectModeFile(directory / "fips_enabled");
        EXPECT_EQ(NmPlatform::GetFipsAlgorithmMode(enabled), c.readable) << c.content;
        EXPECT_EQ(enabled, c.enabled) << c.content;
    }
    CmFipsModeFaults::InjectModeFile(directory / "absent");
    EXPECT_FALSE(NmPlatform::GetFipsAlgorithmMode(enabled));
    EXPECT_FALSE(enabled);
}

TEST(FipsMode, AnInjectedModeAnswersWithoutTheKernel)
{
    NmPlatform::CmFipsModeFaultScope faults;
    bool enabled = false;
    CmFipsModeFaults::Inject(true);
    EXPECT_TRUE(NmPlatform::GetFipsAlgorithmMode(enabled));
    EXPECT_TRUE(enabled);
    CmFipsModeFaults::Inject(false);
    EXPECT_TRUE(NmPlatform::GetFipsAlgorithmMode(enabled));
    EXPECT_FALSE(enabled);
    CmFipsModeFaults::InjectModeFile("/nonexistent/fips_enabled");
    EXPECT_FALSE(NmPlatform::GetFipsAlgorithmMode(enabled));
}

TEST(FipsMode, TheKernelAnswerStaysAndAnInjectionStillWinsOverIt)
{
    NmPlatform::CmFipsModeFaultScope faults;
    bool kernel = false;
    const bool readable = NmPlatform::GetFipsAlgorithmMode(kernel);
    for (const bool injected : {!kernel, kernel})
    {
        // Starts as the opposite, so the check passes only if the query writes its answer.
        bool enabled = !injected;
        CmFipsModeFaults::Inject(injected);
        EXPECT_TRUE(NmPlatform::GetFipsAlgorithmMode(enabled));
        EXPECT_EQ(enabled, injected);
        CmFipsModeFaults::Clear();
        EXPECT_EQ(NmPlatform::GetFipsAlgorithmMode(enabled), readable);
        EXPECT_EQ(enabled, kernel);
    }
    NmTestSupport::CmTempDirectory directory;
    // The file says the opposite of the kernel, so the two sources cannot be confused.
    std::ofstream(directory / "fips_enabled") << (kernel ? "0\n" : "1\n");
    CmFipsModeFaults::InjectModeFile(directory / "fips_enabled");
    bool enabled = kernel;
    EXPECT_TRUE(NmPlatform::GetFipsAlgorithmMode(enabled));
    EXPECT_NE(enabled, kernel);
}
