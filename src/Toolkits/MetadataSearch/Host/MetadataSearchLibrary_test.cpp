/*
 * Drives the host services through their C table and checks both the answers and the life of the
 * results. XML lookups are compared with fixed expectations, while Base64 and time formatting are
 * compared with the base64 tool and with Python, so both programs must be present where the tests
 * run. The fixture gives each test its own library object, so results pile up in its bucket until
 * that test calls Reset or ends.
 */
#include "Toolkits/MetadataSearch/Host/MetadataSearchLibrary.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using NmToolkit::CmMetadataSearchLibrary;

namespace
{
const std::string DefaultConfiguration = "<?xml version='1.0' encoding='utf-8'?><plugin_configuration/>";

std::string Text(const kvxrBuffer_t& buffer)
{
    return std::string(buffer.data, buffer.length);
}

std::vector<std::string> Texts(const kvxrBufferArray_t& array)
{
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < array.count; ++i)
        texts.push_back(Text(array.items[i]));
    return texts;
}

// Calls the services as a plug-in does: through the table, with its context.
class HostServices : public ::testing::Test
{
protected:
    // Gives nullopt when the service answers 0, which keeps a failed lookup apart from a found but
    // empty text.
    std::optional<std::string> Value(const std::string& xml, const char* xpath, const char* fallback)
    {
        const kvxrBuffer_t text{static_cast<uint32_t>(xml.size()), xml.c_str()};
        kvxrBuffer_t value{};
        if (m_table->GetXmlValue(m_table->context, &text, xpath, fallback, &value) == 0)
            return std::nullopt;
        EXPECT_EQ('\0', value.data[value.length]) << "host texts end with a zero byte";
        return Text(value);
    }

    CmMetadataSearchLibrary m_library;
    // Initialised from m_library, so it must stay declared after it.
    const kvxrLibrary_t* m_table = m_library.GetTable();
};
} // namespace

TEST_F(HostServices, XmlValues)
{
    const std::string xml = "<?xml version='1.0'?><plugin_configuration><a>first</a><empty/>"
                            "<row>one<name>n1</name></row><row>two</row></plugin_configuration>";
    struct
    {
        // A reference may bind to the temporary string made from a literal below, because brace
        // initialisation extends the temporary's life to that of the array.
        const std::string& xml;
        const char* xpath;
        const char* fallback;
        std::optional<std::string> expected;
    } const cases[] = {
        {DefaultConfiguration, "/plugin_configuration/missing", "default", "default"},
        {DefaultConfiguration, "/plugin_configuration/missing", nullptr, std::nullopt},
        {xml, "/plugin_configuration/empty", "default", ""},
        {xml, "/plugin_configuration/a", nullptr, "first"},
        {xml, "a", nullptr, "first"},
        {xml, "/plugin_configuration/row[2]", nullptr, "two"},
        {xml, "/plugin_configuration/a[", "default", std::nullopt},
        {"<not xml", "/a", "default", std::nullopt},
    };
    // The malformed path and the malformed document must fail although a default is given: a
    // default covers a missing node, not an error.
    for (const auto& each : cases)
        EXPECT_EQ(each.expected, Value(each.xml, each.xpath, each.fallback)) << each.xpath;

    // The XML is read up to its zero byte, whatever its length says.
    const kvxrBuffer_t shortLength{3, xml.c_str()};
    kvxrBuffer_t value{};
    ASSERT_NE(0, m_table->GetXmlValue(m_table->context, &shortLength, "a", nullptr, &value));
    EXPECT_EQ("first", Text(value));

    const kvxrBuffer_t text{static_cast<uint32_t>(xml.size()), xml.c_str()};
    kvxrBufferArray_t values{};
    const char* const paths[] = {"/plugin_configuration/a", "/plugin_configuration/b", nullptr};
    // Paths end with a null, defaults do not: the null here means that the first path has no
    // default, which is fine because its node exists.
    const char* const defaults[] = {nullptr, "b default"};
    ASSERT_NE(0, m_table->GetXmlValues(m_table->context, &text, paths, defaults, &values));
    EXPECT_EQ((std::vector<std::string>{"first", "b default"}), Texts(values));
    const char* const noDefaults[] = {nullptr, nullptr};
    values = {};
    EXPECT_EQ(0, m_table->GetXmlValues(m_table->context, &text, paths, noDefaults, &values));
    EXPECT_EQ(0u, values.count) << "nothing is written on failure";

    const char* const columns[] = {"name", nullptr};
    const char* const columnDefaults[] = {"no name"};
    kvxrBufferArray_t cells{};
    ASSERT_NE(
        0, m_table->GetXmlTable(m_table->context, &text, "/plugin_configuration/row", columns, columnDefaults, &cells));
    // Two rows of two cells each. The first cell is "one" without the "n1" of its child element,
    // and the second row has no name, so it takes the default.
    EXPECT_EQ((std::vector<std::string>{"one", "n1", "two", "no name"}), Texts(cells));
    EXPECT_EQ(0,
              m_table->GetXmlTable(m_table->context, &text, "/plugin_configuration/row", columns, noDefaults, &cells));
    // With no rows the missing default is not asked for, so the call that failed above succeeds
    // here.
    ASSERT_NE(0,
              m_table->GetXmlTable(m_table->context, &text, "/plugin_configuration/none", columns, noDefaults, &cells));
    EXPECT_EQ(0u, cells.count);
}

TEST_F(HostServices, Base64AgreesWithTheBase64Tool)
{
    std::mt19937 random(5);
    // Sizes 0 to 4 cover each padding case: 1 byte ends in two equals signs, 2 bytes in one, 3
    // bytes in none. 57 bytes give 76 characters, the width at which the tool wraps unless -w0 is
    // given.
    for (const size_t size : {0, 1, 2, 3, 4, 57, 1000})
    {
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        const NmTestSupport::CmTempDirectory directory;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the tool reads it.
        std::ofstream(directory / "bytes", std::ios::binary) << bytes;
        int status = 0;
        const std::string expected =
            NmTestSupport::CommandOutput("base64 -w0 " + NmTestSupport::ShellQuoted(directory / "bytes"), &status);
        ASSERT_EQ(0, status);

        const kvxrBuffer_t in{static_cast<uint32_t>(bytes.size()), bytes.data()};
        kvxrBuffer_t text{};
        ASSERT_NE(0, m_table->EncodeBase64(m_table->context, &in, &text));
        EXPECT_EQ(expected, Text(text)) << size;
        kvxrBuffer_t back{};
        ASSERT_NE(0, m_table->DecodeBase64(m_table->context, &text, &back));
        EXPECT_EQ(bytes, Text(back));
    }
    // The asterisk is outside the Base64 alphabet, so the whole text must be refused, not decoded
    // up to that point.
    const std::string invalid = "QUJD*A==";
    const kvxrBuffer_t bad{static_cast<uint32_t>(invalid.size()), invalid.c_str()};
    kvxrBuffer_t bytes{};
    EXPECT_EQ(0, m_table->DecodeBase64(m_table->context, &bad, &bytes));
    EXPECT_EQ(nullptr, bytes.data);
}

TEST_F(HostServices, RFC3339AgreesWithPythonDatetime)
{
    // The offset is not a whole number of hours, so a mistake in its minutes would show:
    // 1234567890123 is 23:31:30.123 in UTC and 20:01:30.123-03:30 here.
    const NmTestSupport::CmScopedTimeZone zone("America/St_Johns");
    // The negative time has a fraction: its second is -86401 when rounded down, but cutting
    // towards zero would give -86400, one second late.
    const int64_t times[] = {0, 1000, 1'234'567'890'123, -86'400'001, 4'102'444'799'999};
    std::string script = "import datetime, zoneinfo\nz = zoneinfo.ZoneInfo('America/St_Johns')\n";
    for (const int64_t time : times)
        script += "print(datetime.datetime.fromtimestamp(" + std::to_string(time) +
                  " / 1000, z).isoformat(timespec='milliseconds'))\n";
    int status = 0;
    std::istringstream expected(NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(script), &status));
    ASSERT_EQ(0, status);
    for (const int64_t time : times)
    {
        std::string line;
        std::getline(expected, line);
        kvxrBuffer_t text{};
        ASSERT_NE(0, m_table->FormatRFC3339(m_table->context, time, &text));
        EXPECT_EQ(line, Text(text)) << time;
        int64_t back = -1;
        ASSERT_NE(0, m_table->ParseRFC3339(m_table->context, &text, &back));
        EXPECT_EQ(time, back);
    }

    struct
    {
        const char* text;
        bool valid;
        int64_t milliseconds;
    } const parses[] = {
        {"1970-01-01T00:00:01Z", true, 1000},
        {"1970-01-01T00:00:01", false, 0},
        {"not a time", false, 0},
    };
    for (const auto& each : parses)
    {
        const kvxrBuffer_t text{static_cast<uint32_t>(std::strlen(each.text)), each.text};
        // A start value that no case expects, so a failed parse can be seen to leave it alone.
        int64_t parsed = -7;
        // A null context will do, since parsing puts nothing in the bucket.
        EXPECT_EQ(each.valid, m_table->ParseRFC3339(nullptr, &text, &parsed) != 0) << each.text;
        EXPECT_EQ(each.valid ? each.milliseconds : -7, parsed) << each.text;
    }
    kvxrBuffer_t text{};
    EXPECT_EQ(0, m_table->FormatRFC3339(m_table->context, INT64_MAX, &text));
    EXPECT_EQ(nullptr, text.data);
}

// What the services handed out stays where it is until Reset, and Reset frees it all.
TEST_F(HostServices, ResultsLiveUntilReset)
{
    std::vector<kvxrBuffer_t> handedOut;
    for (int i = 0; i < 100; ++i)
    {
        // Lengths run from 7 to 107 bytes, so the results include short texts, which a string may
        // hold inside itself, and longer ones on the heap.
        const std::string bytes = "bytes " + std::to_string(i) + std::string(static_cast<size_t>(i), 'x');
        const kvxrBuffer_t in{static_cast<uint32_t>(bytes.size()), bytes.data()};
        ASSERT_NE(0, m_table->EncodeBase64(m_table->context, &in, &handedOut.emplace_back()));
    }
    for (int i = 0; i < 100; ++i)
    {
        kvxrBuffer_t back{};
        ASSERT_NE(0, m_table->DecodeBase64(m_table->context, &handedOut[static_cast<size_t>(i)], &back));
        EXPECT_EQ("bytes " + std::to_string(i) + std::string(static_cast<size_t>(i), 'x'), Text(back));
    }
    m_library.Reset();
#if defined(__SANITIZE_ADDRESS__)
    // The pointers are kept but their memory is gone, so the sanitizer is asked about the address
    // and the bytes are not read.
    for (const kvxrBuffer_t& buffer : handedOut)
        EXPECT_TRUE(__asan_address_is_poisoned(buffer.data)) << "freed at Reset";
#else
    // The checks above have already run; the skip marks just that the freeing was not observed.
    GTEST_SKIP() << "only an address-sanitized build can see the buffers freed";
#endif
}
