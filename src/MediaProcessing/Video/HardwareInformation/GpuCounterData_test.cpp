/*
 * Checks the reader of GPU counter answers against answers built from text descriptions. Read
 * turns a description into bytes, runs ReadGpuCounterData with the debugger output captured, and
 * returns the result, the lists and the messages together. One test reads a complete answer value
 * by value; the other runs a table of damaged or unexpected answers and compares how many records
 * survive and what was reported.
 */
#include "MediaProcessing/Video/HardwareInformation/GpuCounterData.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/PerfCounters/PerfQueryTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace NmHardwareInformation;

namespace
{
// The second of the three time numbers is the one expected back as the engines' sampleTime.
const std::string Header = "\"time\": [5, 123456789, 10000000], \"systemtime\": [2026, 12, 0, 27, 1, 2, 3, 4]";
// Type 6 is PERF_COUNTERSET and type 4, used below, PERF_MULTIPLE_INSTANCES. Id 7 has no field in
// the record, so its 99 must vanish, and the all-zero second instance must be kept.
const std::string Processes = "{\"status\": 0, \"type\": 6, \"counters\": [1, 4, 5, 7], \"instances\": "
                              "[[8, \"pid_4_luid_0x0_0x1_phys_0\", [30, 20, 10, 99]], [9, \"p9\", [0, 0, 0, 0]]]}";
// The second instance has the value 0 and is expected to be dropped, unlike the zero process
// instance above.
const std::string Adapters =
    "{\"status\": 0, \"type\": 4, \"instances\": [[3, \"luid_0x0_0x1_phys_0\", [500]], [4, \"idle\", [0]]]}";
const std::string Engines = "{\"status\": 0, \"type\": 4, \"instances\": [[11, \"e11\", [7]], [12, \"e12\", [8]]]}";

std::string Answer(const std::string& blocks)
{
    // The order of the blocks matters, since the reader tells them apart by position.
    return "{" + Header + ", \"blocks\": [" + blocks + "]}";
}

struct SmReading
{
    bool read;
    SmRawGpuCounters counters;
    std::string messages;
};

SmReading Read(const std::string& description)
{
    const std::vector<uint8_t> bytes = NmTestSupport::PythonCounterData(description);
    // The capture has to exist before the reader runs, because the messages are written during
    // that call.
    NmPlatform::CmDebugOutputCapture capture;
    SmReading reading;
    reading.read = ReadGpuCounterData(bytes.data(), bytes.size(), reading.counters);
    reading.messages = capture.GetText();
    return reading;
}
} // namespace

TEST(GpuCounterData, ReadsTheThreeBlocksByPosition)
{
    const SmReading reading = Read(Answer(Processes + ", " + Adapters + ", " + Engines));
    ASSERT_TRUE(reading.read);
    EXPECT_EQ("", reading.messages);
    // ASSERT stops the test here on a wrong size; the lines below index into the vector and would
    // otherwise read past its end.
    ASSERT_EQ(2u, reading.counters.processMemory.size()) << "no process instance is left out";
    const SmRawProcessMemoryData& process = reading.counters.processMemory[0];
    EXPECT_EQ(8u, process.instanceId);
    EXPECT_EQ(L"pid_4_luid_0x0_0x1_phys_0", process.instanceName);
    // The three values differ from each other, so a mix-up of the counter ids would show.
    EXPECT_EQ(10u, process.sharedUsage);
    EXPECT_EQ(20u, process.dedicatedUsage);
    EXPECT_EQ(30u, process.totalCommitted);
    ASSERT_EQ(1u, reading.counters.adapterMemory.size()) << "an instance of value 0 is left out";
    EXPECT_EQ(3u, reading.counters.adapterMemory[0].instanceId);
    EXPECT_EQ(500u, reading.counters.adapterMemory[0].dedicatedUsage);
    ASSERT_EQ(2u, reading.counters.engines.size());
    EXPECT_EQ(L"e12", reading.counters.engines[1].instanceName);
    EXPECT_EQ(8u, reading.counters.engines[1].runningTime);
    EXPECT_EQ(123456789u, reading.counters.engines[1].sampleTime) << "the answer's 100-ns time stamp";
}

TEST(GpuCounterData, LeavesOutWhatDoesNotBelongOrDoesNotFit)
{
    const std::string unrecognized =
        "CmGpuUtilizationRetriever::FillRawCounterData - Warning: encountered unrecognized counter index - ignoring";
    // One row holds a description, the expected return value, the records kept per list and the
    // whole debugger output. In the row with the first two blocks swapped, each of them has a
    // handled type at the wrong position, hence the warning twice, while the engines in third
    // place are still read. Type 2 is handled at no position and is skipped silently. In the last
    // row the one real process instance is kept, then the missing second one ends the walk before
    // adapters and engines.
    const struct
    {
        std::string description;
        bool read;
        size_t processes, adapters, engines;
        std::string messages;
    } cases[] = {
        {"{" + Header + ", \"count\": 2, \"blocks\": [" + Processes + ", " + Adapters + "]}", false, 0, 0, 0,
         "CmGpuUtilizationRetriever::ThreadFunction - Incorrect number of counters in PPERF_DATA_HEADER instance "
         "(2/3)"},
        {Answer(Processes + ", {\"status\": 1168, \"type\": 4, \"instances\": [[3, \"a\", [5]]]}, " + Engines), true, 2,
         0, 2,
         "CmGpuUtilizationRetriever::FillRawCounterData - Warning: counter header with bad status (#1168) encountered "
         "- ignoring"},
        {Answer(Adapters + ", " + Processes + ", " + Engines), true, 0, 0, 2, unrecognized + unrecognized},
        {Answer(Processes + ", {\"status\": 0, \"type\": 2}, " + Engines), true, 2, 0, 2, ""},
        // A block longer than the answer ends the reading.
        {Answer(Processes + ", {\"status\": 0, \"type\": 4, \"size\": 100000, \"instances\": []}, " + Engines), true, 2,
         0, 0, ""},
        // An instance longer than its block: the one before it stays.
        {Answer(Processes + ", " + Adapters +
                ", {\"status\": 0, \"type\": 4, \"instances\": [[11, \"e11\", [7]], [12, \"e12\", [8], 4000]]}"),
         true, 2, 1, 1, ""},
        // More instances announced than there are: no reservation for them, the reading ends.
        {Answer("{\"status\": 0, \"type\": 6, \"counters\": [5], \"instance_count\": 4294967295, \"instances\": "
                "[[8, \"p8\", [1]]]}, " +
                Adapters + ", " + Engines),
         true, 1, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        // Each row gets fresh lists, as the reader appends to what it is given.
        const SmReading reading = Read(c.description);
        // The description is added to the message so that a failure names its row.
        EXPECT_EQ(c.read, reading.read) << c.description;
        EXPECT_EQ(c.processes, reading.counters.processMemory.size()) << c.description;
        EXPECT_EQ(c.adapters, reading.counters.adapterMemory.size()) << c.description;
        EXPECT_EQ(c.engines, reading.counters.engines.size()) << c.description;
        EXPECT_EQ(c.messages, reading.messages) << c.description;
    }
}
