/*
 * Checks the settings reader against a machine name and registry content set up for each test. A
 * test writes named values and asks a reader for them with a default, which comes back when the
 * machine is not in a developer domain or the value is not a four-byte number. Since a reader
 * keeps what it found, a second reader is used to see the registry afresh.
 */
#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"

#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "Platform/ComputerName/ComputerNameFaults.h"
#include "Platform/LastError/LastError.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using NmMediaProcessing::CmConfigReader;
using NmMediaProcessing::CmDefaultConfigReaderDispatch;
using NmTestSupport::CmDeveloperRegistry;

namespace
{
constexpr const char* Interval = "LoadBalancer-ReLoadBalanceInterval";
} // namespace

TEST(ConfigReader, OnlyAMachineOfADeveloperDomainReadsTheRegistry)
{
    const struct
    {
        const char* machine;
        const char* developer;
        int32_t expected;
    } cases[] = {
        {"media.dev.example", "media.dev.example", 500},
        {"media.dev.example", "other.example;media.dev.example", 500},
        {"media.dev.example", "", 2000},
        {"media.dev.example", "other.example", 2000},
        {"media.dev.example", "dev.example", 2000}, // a sub-domain is no match
        {"sub.media.dev.example", "media.dev.example", 2000},
        {"Media.Dev.Example", "media.dev.example", 2000}, // nor another letter case
        {"media.dev.example", "media.dev.example.", 2000},
        {"", ";", 2000}, // empty entries name no domain
        {"", "other.example;", 2000},
    };
    for (const auto& c : cases)
    {
        // 500 is stored in every case, so getting 2000 shows that the domain check, and not a
        // missing value, kept the registry from being used.
        CmDeveloperRegistry registry(c.machine, c.developer);
        registry.Write({std::string(Interval) + "=dword:500"});
        CmConfigReader reader;
        EXPECT_EQ(c.expected, reader.GetInt(Interval, 2000)) << c.machine << " in " << c.developer;
    }
}

TEST(ConfigReader, AFoundValueIsKeptAndADefaultOneReadAgain)
{
    CmDeveloperRegistry registry;
    registry.Write({std::string(Interval) + "=dword:500", "AdapterIntel-overLoaded=dword:95"});
    CmConfigReader reader;
    EXPECT_EQ(500, reader.GetInt(Interval, 2000));
    // The stored 95 equals the default asked for, so it is returned but not cached; that is why 60
    // is seen later.
    EXPECT_EQ(95, reader.GetInt("AdapterIntel-overLoaded", 95));

    // Replaces the whole content: the interval is gone from the registry, which the fresh reader
    // below shows by returning its default.
    registry.Write({"AdapterIntel-overLoaded=dword:60"});
    EXPECT_EQ(500, reader.GetInt(Interval, 2000)) << "kept after the value went";
    EXPECT_EQ(500, reader.GetInt(Interval, 7)) << "kept for another default too";
    EXPECT_EQ(60, reader.GetInt("AdapterIntel-overLoaded", 95)) << "the default was not kept";
    // Another reader has a cache of its own.
    CmConfigReader other;
    EXPECT_EQ(2000, other.GetInt(Interval, 2000));
}

TEST(ConfigReader, OnlyFourByteValuesAreNumbers)
{
    CmDeveloperRegistry registry;
    registry.Write({"Negative=dword:-5", "Wide=qword:500", "Text=text:2000", "Empty=text:"});
    CmConfigReader reader;
    // 7 is the default passed in: a value of the wrong type is treated like a missing one.
    const struct
    {
        const char* name;
        int32_t expected;
    } cases[] = {{"Negative", -5}, {"Wide", 7}, {"Text", 7}, {"Empty", 7}, {"Missing", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, reader.GetInt(c.name, 7)) << c.name;

    CmDefaultConfigReaderDispatch dispatch;
    EXPECT_EQ("2000", dispatch.ReadString("Text", "none"));
    EXPECT_EQ("", dispatch.ReadString("Empty", "none"));
    EXPECT_EQ("none", dispatch.ReadString("Missing", "none"));
}

TEST(ConfigReader, AFailedDomainQueryMeansNoDeveloperMachine)
{
    CmDeveloperRegistry registry;
    registry.Write({std::string(Interval) + "=dword:500"});
    CmConfigReader reader;
    // The second call of the pair, the one with the buffer, fails.
    NmPlatform::CmComputerNameFaults::InjectFailure(NmPlatform::ErrorNotEnoughMemory, 1, 1);
    // The failure yields the default, which is not cached, nor is it remembered as an answer about
    // the machine: the next call asks again and finds 500.
    EXPECT_EQ(2000, reader.GetInt(Interval, 2000));
    EXPECT_EQ(500, reader.GetInt(Interval, 2000));
}

TEST(ConfigReader, OneReaderServesManyThreads)
{
    CmDeveloperRegistry registry;
    registry.Write({"A=dword:1", "B=dword:2", "C=dword:3", "D=dword:4"});
    CmConfigReader reader;
    const char* names[] = {"A", "B", "C", "D"};
    std::vector<int32_t> sums(8, 0);
    {
        // The threads join when this scope ends, so the sums are complete before they are read.
        // Each thread adds to its own element, so the vector needs no lock.
        std::vector<std::jthread> threads;
        for (size_t t = 0; t < sums.size(); ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int round = 0; round < 20; ++round)
                        sums[t] += reader.GetInt(names[(t + round) % 4], 0);
                });
    }
    // 20 rounds over 4 names read each value 5 times, whichever name a thread starts with: 5 * 10
    // = 50.
    for (const int32_t sum : sums)
        EXPECT_EQ(5 * (1 + 2 + 3 + 4), sum);
}
