#include "Toolkits/Framework/Core/ExportConfiguration.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/ConfigurationReaderTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace
{
using NmToolkitTest::Document;
using NmToolkitTest::ExpectInvalidArgument;

std::string Configuration(const std::string& config)
{
    return "<toolkit><type>export</type><config>" + config + "</config></toolkit>";
}

// Python's reading of each text: milliseconds since 1970.
std::vector<int64_t> PythonMilliseconds(const std::vector<std::string>& texts)
{
    NmTestSupport::CmTempDirectory directory;
    {
        std::ofstream file(directory / "texts");
        for (const std::string& text : texts)
            file << text << "\n";
    }
    {
        std::ofstream file(directory / "read.py");
        file << "import sys, datetime\n"
                "epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
                "for line in open(sys.argv[1]):\n"
                "    t = datetime.datetime.fromisoformat(line.strip())\n"
                "    print((t - epoch) // datetime.timedelta(milliseconds=1))\n";
    }
    int status = -1;
    std::istringstream output(NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " +
                                                               NmTestSupport::ShellQuoted(directory / "read.py") + " " +
                                                               NmTestSupport::ShellQuoted(directory / "texts"),
                                                           &status));
    EXPECT_EQ(0, status) << "python3 is needed for this test";
    std::vector<int64_t> readings;
    int64_t value = 0;
    while (output >> value)
        readings.push_back(value);
    return readings;
}
} // namespace

// Spans as written, in either order, whatever the machine's zone; Python reads the same instants.
TEST(ExportConfiguration, SpanGivesBothTimesAsWritten)
{
    NmTestSupport::CmScopedTimeZone zone("America/St_Johns");
    const std::vector<std::pair<std::string, std::string>> spans = {
        {"2024-05-06T12:34:56Z", "2024-05-06T12:35:56Z"},
        {"2024-05-06T12:34:56.123+02:00", "2024-05-06T10:34:56.124-00:30"},
        {"1999-12-31T23:59:59.5-09:30", "1970-01-01T00:00:00Z"}, // ends before it begins
        {"2038-01-19T03:14:08.001+14:00", "2100-02-28t00:00:00z"},
    };
    std::vector<std::string> texts;
    for (const auto& [begin, end] : spans)
    {
        texts.push_back(begin);
        texts.push_back(end);
    }
    // Python reads only upper-case separators.
    for (std::string& text : texts)
        for (char& c : text)
            c = c == 't' ? 'T' : (c == 'z' ? 'Z' : c);
    const std::vector<int64_t> python = PythonMilliseconds(texts);
    ASSERT_EQ(texts.size(), python.size());
    for (size_t i = 0; i < spans.size(); ++i)
    {
        SCOPED_TRACE(spans[i].first);
        const auto document =
            Document(Configuration("<span begin=\"" + spans[i].first + "\" end=\"" + spans[i].second + "\"/>"));
        const auto [begin, end] = NmToolkit::ReadExportSpan(*document);
        EXPECT_EQ(python[2 * i], begin.GetMilliseconds());
        EXPECT_EQ(python[2 * i + 1], end.GetMilliseconds());
    }
}

TEST(ExportConfiguration, SpanNamesWhatIsMissingOrUnreadable)
{
    const std::string missing = "Expected a value for argument '";
    const struct
    {
        std::string config;
        int32_t number;
        std::string message;
        std::string detail;
    } cases[] = {
        {"", 2, missing + "/toolkit/config/span'!", "span node must be present in an export toolkit configuration!"},
        {"<spans begin=\"2024-05-06T12:34:56Z\"/>", 2, missing + "/toolkit/config/span'!", "span node must"},
        {"<span begin=\"2024-05-06T12:34:56Z\"/>", 2, missing + "/toolkit/config/span/end'!",
         "end attribute must be present on span node in an export toolkit configuration!"},
        {"<span end=\"2024-05-06T12:34:56Z\"/>", 2, missing + "/toolkit/config/span/begin'!",
         "begin attribute must be present on span node in an export toolkit configuration!"},
        {"<span begin=\"2024-05-06 12:34:56\" end=\"2024-05-06T12:34:56Z\"/>", 0,
         "Argument '/toolkit/config/span/begin' has invalid type!",
         "Error converting attribute value '2024-05-06 12:34:56' to type NmTimeStamp::CmTimeStamp!"},
        {"<span begin=\"2024-05-06T12:34:56Z\" end=\"2024-02-30T12:34:56Z\"/>", 0,
         "Argument '/toolkit/config/span/end' has invalid type!", "'2024-02-30T12:34:56Z'"},
        {"<span begin=\"\" end=\"\"/>", 0, "Argument '/toolkit/config/span/begin' has invalid type!",
         "Error converting attribute value ''"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.config);
        const auto document = Document(Configuration(c.config));
        ExpectInvalidArgument([&] { NmToolkit::ReadExportSpan(*document); }, c.number, c.message, c.detail);
    }
}

TEST(ExportConfiguration, RemovableMasksAreLiftedOnlyByTheExactWord)
{
    const struct
    {
        std::string config;
        bool lifted;
    } accepted[] = {{"", false},
                    {"<removable_masks_lifted>true</removable_masks_lifted>", true},
                    {"<removable_masks_lifted>false</removable_masks_lifted>", false}};
    for (const auto& c : accepted)
        EXPECT_EQ(c.lifted, NmToolkit::ReadRemovableMasksLifted(*Document(Configuration(c.config)))) << c.config;

    for (const std::string text : {"TRUE", "True", " true", "false ", "", "1", "yes"})
    {
        SCOPED_TRACE("'" + text + "'");
        const auto document = Document(Configuration("<removable_masks_lifted>" + text + "</removable_masks_lifted>"));
        ExpectInvalidArgument([&] { NmToolkit::ReadRemovableMasksLifted(*document); }, 2,
                              "Expected a value for argument '/toolkit/config/removable_masks_lifted'!",
                              "The element removable_masks_lifted must be either 'true' or 'false'!");
    }
}
