/*
 * Tests the writer from the names it builds to the values that can be read back from the counter
 * set. Names and GUID bytes are compared with what Python computes from the same input, so the
 * expectations do not come from the code under test. The publishing tests read the instances back
 * through Published and compare provider counts before, during and after a writer's life. Failures
 * are injected per performance counter call, to show what a failed step leaves behind and what the
 * next Write does.
 */
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDecoderPerformanceCounterWriter.h"

#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "Platform/LastError/LastError.h"
#include "Platform/PerfCounters/PerfCounterFaults.h"
#include "Primitives/Common/StringUtils.h"
#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

using namespace NmMediaProcessing;
using NmPlatform::EmPerfCall;
using Writer = CmVideoAdapterDecoderPerformanceCounterWriter;
using Metrics = std::vector<std::shared_ptr<Writer::SmVideoAdapterMetrics>>;

namespace
{
std::shared_ptr<Writer::SmVideoAdapterMetrics> Record(const std::string& name, int64_t luid, uint32_t decoders)
{
    return std::make_shared<Writer::SmVideoAdapterMetrics>(Writer::SmVideoAdapterMetrics{name, luid, decoders});
}

// The instances of our counter set: name (UTF-8), id and value.
std::vector<std::tuple<std::string, uint32_t, uint64_t>> Published()
{
    std::vector<std::tuple<std::string, uint32_t, uint64_t>> published;
    for (const NmPlatform::SmPerfInstanceReading& reading : NmPlatform::ReadPerfCounterInstances())
    {
        // Other counter sets are passed over. The set has a single counter, so its value is the
        // first one; at() throws if a reading carries none.
        if (reading.counterSetGuid == Writer::CounterSetGuid)
            published.emplace_back(NmCommon::ToUtf8(reading.name), reading.id, reading.values.at(0));
    }
    return published;
}

// Splits at line feeds; the line feed that ends the text adds no empty last line, so the number of
// lines equals the number of Python prints.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Writes the bytes in memory order, high half first. On a little-endian machine a GUID starting
// with 0xD38D68CC begins with "cc688dd3", which is the order of Python's bytes_le.
std::string GuidHex(const NmPlatform::SmPerfGuid& guid)
{
    unsigned char bytes[16];
    std::memcpy(bytes, &guid, sizeof bytes);
    std::string hex;
    for (const unsigned char b : bytes)
    {
        static const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}
} // namespace

TEST(VideoAdapterDecoderPerformanceCounterWriter, InstanceNamesAreWhatPythonMakesOfTheParts)
{
    const Writer writer("Viewer", "Core");
    // One name is written out by hand, so the order of the parts is pinned without Python.
    EXPECT_EQ("Viewer_Core_517_GPU A", writer.BuildInstanceName({"GPU A", 517, 0}));

    // The names cover replaced characters, none to replace, no name at all and names that are too
    // long. For the 150 "x" the prefix "Viewer_Core_77_" takes 15 bytes, so 112 of them remain.
    const std::string names[] = {"Intel(R) UHD Graphics 630 #2",
                                 "NVIDIA GeForce/RTX\\4090 (rev. 1)",
                                 "plain",
                                 "",
                                 std::string(150, 'x'),
                                 std::string(110, 'y') + "(#)/\\" + std::string(30, 'z')};
    // Paired with the names by index. The values include negative ones, whose minus sign must
    // survive, and 2^32, where the low part is zero.
    const int64_t luids[] = {0, -1, 4294967296, INT64_MIN, 77, 123456789012};
    // Python reads the arguments as pairs of LUID and name, so an empty name must still arrive as
    // an argument of its own or the later pairs shift. It cuts after 127 characters and the writer
    // after at most 127 bytes; the two agree here because the names are ASCII.
    std::string command = NmTestSupport::PythonCommand() +
                          " -c 'import sys\n"
                          "for luid, name in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                          "    print((\"Viewer_Core_%s_%s\" % (luid, name)).translate(str.maketrans(\"()#\\\\/\", "
                          "\"[]___\"))[:127])'";
    for (size_t i = 0; i < std::size(names); ++i)
        command += " " + std::to_string(luids[i]) + " " + NmTestSupport::ShellQuoted(names[i]);
    const std::vector<std::string> expected = Lines(NmTestSupport::CommandOutput(command));
    // Stops the test when Python failed or printed too little, since the loop below indexes the
    // expected lines.
    ASSERT_EQ(std::size(names), expected.size()) << command;
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(expected[i], writer.BuildInstanceName({names[i], luids[i], 0})) << names[i];
}

TEST(VideoAdapterDecoderPerformanceCounterWriter, TheModulePartFollowsTheFileNames)
{
    const struct
    {
        const char* process;
        const char* module;
        const char* name;
    } cases[] = {{"Viewer", "Core", "Viewer_Core_5_A"},
                 {"libQuelmark", "libQuelmark", "libQuelmark_5_A"},
                 {"Viewer", "Orvanta.Platform.Core", "Viewer_Core_5_A"},
                 {"Viewer", "Orvanta.Platform.Orvanta.Platform.Core", "Viewer_Orvanta.Platform.Core_5_A"},
                 {"Viewer", "libOrvanta.Platform.Core", "Viewer_libCore_5_A"},
                 {"Viewer", "", "Viewer_5_A"}};
    // Each writer is a temporary that goes at the end of its statement, so its provider is stopped
    // before the next case registers one.
    for (const auto& c : cases)
        EXPECT_EQ(c.name, Writer(c.process, c.module).BuildInstanceName({"A", 5, 0})) << c.module;

    // Here the code is linked into the test program, so the module is the program.
    const Writer own;
    // This is the file name of the test program; renaming the program means changing it here too.
    EXPECT_EQ("MediaProcessing_VideoAdapters_test", own.GetProcessName());
    EXPECT_EQ("", own.GetModuleName());
}

TEST(VideoAdapterDecoderPerformanceCounterWriter, GuidsAreTheCounterSetsOwn)
{
    const std::string expected =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                     " -c 'import uuid\n"
                                     "print(uuid.UUID(\"{D38D68CC-FDA2-4019-9A1D-C3C72E042819}\").bytes_le.hex())\n"
                                     "print(uuid.UUID(\"{18173A18-2454-4601-9F6B-B0AB8BE91E77}\").bytes_le.hex())'");
    EXPECT_EQ(expected, GuidHex(Writer::ProviderGuid) + "\n" + GuidHex(Writer::CounterSetGuid) + "\n");
}

TEST(VideoAdapterDecoderPerformanceCounterWriter, PublishesLiveCountsAndCreatesEachInstanceOnce)
{
    // Declared outside the inner block, so it is still there when the writer's destructor makes
    // its calls.
    NmPlatform::CmPerfCounterFaultScope faults;
    // The baseline is measured, so the test does not depend on there being no other provider.
    const uint32_t providers = NmPlatform::CountPerfProviders();
    {
        Writer writer("Viewer", "Core");
        EXPECT_EQ(providers + 1, NmPlatform::CountPerfProviders());
        CmVideoAdapterDecoderReporting reporting;
        // Three created and one destroyed leave 2, the value expected for the first adapter below.
        for (int i = 0; i < 3; ++i)
            reporting.DecoderCreated();
        reporting.DecoderDestroyed();

        EXPECT_TRUE(writer.Write({Record("GPU (A)", 517, reporting.GetNumberOfDecoders()), Record("CPU", 9, 0)}));
        using Row = std::tuple<std::string, uint32_t, uint64_t>;
        EXPECT_EQ((std::vector<Row>{{"Viewer_Core_517_GPU [A]", 1, 2}, {"Viewer_Core_9_CPU", 2, 0}}), Published());

        // Known instances are only updated; a new one counts its id from 1 again.
        EXPECT_TRUE(writer.Write({Record("New", 3, 4), Record("CPU", 9, 5)}));
        // The rows are expected in order of creation; sorted by name, "Viewer_Core_3_New" would
        // come first. The adapter missing from this call keeps its value 2.
        EXPECT_EQ((std::vector<Row>{
                      {"Viewer_Core_517_GPU [A]", 1, 2}, {"Viewer_Core_9_CPU", 2, 5}, {"Viewer_Core_3_New", 1, 4}}),
                  Published());
        EXPECT_TRUE(writer.Write({}));
        EXPECT_FALSE(writer.Write({nullptr}));
    }
    // The writer has gone with the block above, and its instances and provider must have gone with
    // it.
    EXPECT_TRUE(Published().empty());
    EXPECT_EQ(providers, NmPlatform::CountPerfProviders());
}

TEST(VideoAdapterDecoderPerformanceCounterWriter, FailuresStopAWriteAndTheNextTriesAgain)
{
    NmPlatform::CmPerfCounterFaultScope faults;
    {
        Writer writer("Viewer", "Core");
        // The fault hits the second creation: A is published, B fails and C is not tried, which
        // leaves one instance. The next Write finds A and creates the other two.
        NmPlatform::CmPerfCounterFaults::Inject(EmPerfCall::CreateInstance, NmPlatform::ErrorNotEnoughMemory, 1, 1);
        EXPECT_FALSE(writer.Write({Record("A", 1, 1), Record("B", 2, 2), Record("C", 3, 3)}));
        EXPECT_EQ(1u, Published().size());
        EXPECT_TRUE(writer.Write({Record("A", 1, 1), Record("B", 2, 2), Record("C", 3, 3)}));
        EXPECT_EQ(3u, Published().size());

        // The instance exists already, so only setting the value fails, and A must still show 1
        // and not 7.
        NmPlatform::CmPerfCounterFaults::Inject(EmPerfCall::SetULongCounterValue, NmPlatform::ErrorInvalidData);
        EXPECT_FALSE(writer.Write({Record("A", 1, 7)}));
        EXPECT_EQ(1u, std::get<2>(Published()[0]));
    }
    // Taken after the block above, so that its writer's provider is not counted.
    const uint32_t providers = NmPlatform::CountPerfProviders();
    const EmPerfCall registration[] = {EmPerfCall::StartProvider, EmPerfCall::SetCounterSetInfo};
    for (const EmPerfCall call : registration)
    {
        // Injected before the writer is made, because registration happens in its constructor.
        NmPlatform::CmPerfCounterFaults::Inject(call, NmPlatform::ErrorAccessDenied);
        Writer writer("Viewer", "Core");
        // Holds for both steps: a provider that never started adds nothing, and one whose counter
        // set was refused has been stopped again.
        EXPECT_EQ(providers, NmPlatform::CountPerfProviders());
        EXPECT_FALSE(writer.Write({Record("A", 1, 1)}));
        // Fails like the first, as registration is tried only in the constructor and not repeated
        // by Write.
        EXPECT_FALSE(writer.Write({Record("A", 1, 1)}));
        EXPECT_TRUE(writer.Write({}));
        EXPECT_TRUE(Published().empty());
    }
}
