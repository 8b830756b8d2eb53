// The bank loader's read of a cache file, with version 1.2 tables taken straight from the
// reader's events, against the splitter's fragments parsed again: the same tables, the same
// errors, for ordinary files and for every shape that makes the fragments odd.
#include "Database/BankDocuments/BankDocumentsTestSupport.h"
#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/SaxReader.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using NmDatabase::BankConfigurationVersion;
using NmDatabase::CmXmlCacheFileSaxParser;
using NmDatabase::SmTableBankCacheInformation;
using NmDatabase::XML::CmXmlCacheConfigHandler;
using namespace NmDatabase::NmBankDocumentsTest;

namespace
{
// The tables read, then the failure if any; how many tables came as elements.
struct SmOutcome
{
    std::vector<std::string> tables;
    std::string failure;
    size_t elements = 0;
};

std::string Failure(const NmError::CmError& error)
{
    return error.GetDescription();
}

SmOutcome ReadFragments(const std::string& path, NmDatabase::IPasswordConverter& converter)
{
    SmOutcome outcome;
    try
    {
        CmXmlCacheConfigHandler::ReadStorageBankCacheFile(NmFile::CmFile(path),
                                                          [&](BankConfigurationVersion version, const std::string& text)
                                                          {
                                                              SmTableBankCacheInformation table;
                                                              NmDatabase::ConfigurationSerializer::ReadTableCache(
                                                                  version, text, converter, table);
                                                              outcome.tables.push_back(Describe(table));
                                                          });
    }
    catch (const NmError::CmError& error)
    {
        outcome.failure = Failure(error);
    }
    return outcome;
}

CmXmlCacheConfigHandler::on_cache_table_t Collect(SmOutcome& outcome, NmDatabase::IPasswordConverter& converter)
{
    return [&](const NmDatabase::SmCacheFileTable& cacheTable)
    {
        outcome.elements += cacheTable.m_element != nullptr ? 1 : 0;
        EXPECT_TRUE(cacheTable.m_element == nullptr || cacheTable.m_text.empty());
        SmTableBankCacheInformation table;
        NmDatabase::ConfigurationSerializer::ReadTableCache(cacheTable, converter, table);
        outcome.tables.push_back(Describe(table));
    };
}

SmOutcome ReadTables(const std::string& path, NmDatabase::IPasswordConverter& converter)
{
    SmOutcome outcome;
    try
    {
        CmXmlCacheConfigHandler::ReadStorageBankCacheTables(NmFile::CmFile(path), Collect(outcome, converter));
    }
    catch (const NmError::CmError& error)
    {
        outcome.failure = Failure(error);
    }
    return outcome;
}

// Through the streaming reader's events alone, which the loader's read takes for files not in
// the writer's plain shape.
SmOutcome ReadEvents(const std::string& path, NmDatabase::IPasswordConverter& converter)
{
    SmOutcome outcome;
    try
    {
        CmXmlCacheFileSaxParser parser(Collect(outcome, converter));
        NmXerces::ReadFile(NmFile::CmFile(path), &parser);
        EXPECT_TRUE(parser.IsBankClosed());
    }
    catch (const NmError::CmError& error)
    {
        outcome.failure = Failure(error);
    }
    return outcome;
}

std::string Nested(size_t depth)
{
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "<x>";
    for (size_t i = 0; i < depth; ++i)
        text += "</x>";
    return text;
}

std::string Repeated(const std::string& text, size_t count)
{
    std::string repeated;
    repeated.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

const std::string Plain = "<table><name>t</name><size>1</size></table>";
} // namespace

TEST(CacheTableBuilderTest, TablesFromEventsReadAsTheirFragments)
{
    NmTestSupport::CmTempDirectory temp;
    const std::string path = temp / "cache.xml";
    CmFakeConverter converter{7, 2};
    const size_t largest = CmXmlCacheFileSaxParser::MaximumFragmentSize;
    const struct
    {
        std::string body;
        size_t elements;
    } cases[] = {
        // Entities, white space around and inside values, a comment and CDATA inside a text, a
        // value after an element, attributes in other than name order.
        {"\n\t<table>\n\t\t<name> a&amp;b\n</name>\t<size>\n 5 </size><description>  <x/>later<y/>more</description>"
         "<group>\n<x/>\n</group><archive_source>s<!-- c -->o<![CDATA[<u>]]>rce</archive_source>"
         "<meta_data><entry key=\"&lt;&quot;\">v&apos;</entry><entry z=\"1\" key=\"k\">w</entry>"
         "<entry a=\"1\" key=\"skipped\">w</entry><entry/></meta_data>"
         "<encryption><algorithm>AES</algorithm><size_to_encrypt>9</size_to_encrypt>"
         "<password_selection>2</password_selection><encrypted_password>p&gt;</encrypted_password></encryption>"
         "<column><name>c</name><begin_time>3</begin_time><size>4</size></column><column/>"
         "<enable_buffering>disk</enable_buffering><signing_algorithm>SHA2</signing_algorithm></table>\n" +
             Plain,
         2},
        // Texts and other elements between tables, a bank-level configuration.
        {"text" + Plain + "<configuration><x>y</x></configuration>" + Plain, 2},
        {"<other a=\"1\"/>" + Plain + Plain, 1},
        // Inside a table: end tags that cut the text, a bank element, nesting beyond the
        // fragment reader's limit and just within it.
        {Plain + "<table><name>n</name><column><table/></column><size>2</size></table>" + Plain, 1},
        {"<table><name>n</name><configuration/><size>2</size></table>" + Plain, 0},
        {"<table><x><configuration/></x><size>2</size></table>" + Plain, 0},
        {"<table><bank/><name>n</name></table>" + Plain, 0},
        {"<table><bank version=\"1.2\"></bank><name>n</name></table>" + Plain, 1},
        {"<table>" + Nested(32) + "</table>" + Plain, 0},
        {"<table>" + Nested(31) + "<size>3</size></table>" + Plain, 2},
        // A table with attributes goes as text: a version picks another reader.
        {"<table version=\"1.3\"><name>v</name></table><table a=\"b\"><name>w</name></table>" + Plain, 1},
        // Failures of the table readers.
        {Plain + "<table><size> </size></table>", 2},
        {"<table><meta_data><other/></meta_data></table>", 1},
        {"<table><buffered_millisecs_to_keep>-1</buffered_millisecs_to_keep></table>", 1},
        // Near and beyond the largest fragment: plain text, and text the splitter escapes.
        {"<table><description>" + std::string(largest / 6 + 1, 'd') + "</description></table>" + Plain, 1},
        {"<table><description>" + std::string(largest - 44, 'd') + "</description></table>" + Plain, 1},
        {"<table><description>" + std::string(largest - 43, 'd') + "</description></table>" + Plain, 0},
        {"<table><name>" + Repeated("&amp;", largest / 5) + "</name></table>", 0},
    };
    for (const auto& c : cases)
    {
        const std::string& body = c.body;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "<bank version=\"1.2\">" << body << "</bank>";
        const SmOutcome fragments = ReadFragments(path, converter);
        const SmOutcome tables = ReadTables(path, converter);
        const std::string shown = body.substr(0, 300);
        EXPECT_EQ(fragments.tables, tables.tables) << shown;
        EXPECT_EQ(fragments.failure, tables.failure) << shown;
        EXPECT_EQ(c.elements, tables.elements) << shown;
    }
}

TEST(CacheTableBuilderTest, WrittenFileReadsAsElements)
{
    NmTestSupport::CmTempDirectory temp;
    const std::string path = temp / "cache.xml";
    CmFakeConverter converter{7, 2};
    const std::vector<SmTableBankCacheInformation> written = {FullTable(), PlainTable(), UnnamedTable()};
    WriteCache(path, written);
    const SmOutcome events = ReadEvents(path, converter);
    EXPECT_EQ("", events.failure);
    EXPECT_EQ(written.size(), events.elements);
    EXPECT_EQ(ReadFragments(path, converter).tables, events.tables);
    const SmOutcome tables = ReadTables(path, converter);
    EXPECT_EQ("", tables.failure);
    EXPECT_EQ(events.tables, tables.tables);
    ASSERT_EQ(written.size(), tables.tables.size());
    EXPECT_EQ(Describe(AsRead(written[1])), tables.tables[1]);
}
