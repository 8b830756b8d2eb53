/*
 * Checks that a cache file gives the same result whichever way it is read. A test puts bytes at
 * one path in a temporary directory, asks the plain scan whether it takes them, then reads the
 * file once through the table callback and once through the streaming reader's fragments. Both
 * reads are reduced to one string, the described tables followed by the failure if there is one,
 * so a single comparison covers content, order and error text. The file on disk is the only link
 * between the steps, so it must be written before anything is read.
 */
#include "Database/BankDocuments/PlainCacheFile.h"

#include "Database/BankDocuments/BankDocumentsTestSupport.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"
#include "Database/BankDocuments/XmlOutput.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using NmDatabase::SmCacheFileTable;
using NmDatabase::SmTableBankCacheInformation;
using NmDatabase::XML::CmXmlCacheConfigHandler;
using namespace NmDatabase::NmBankDocumentsTest;

namespace
{
class PlainCacheFileTest : public ::testing::Test
{
protected:
    // The stream is a temporary, so the file is flushed and closed when the statement ends and a
    // read may follow at once. Binary mode keeps "\r\n" as given, truncation drops the rest of a
    // longer earlier case, and zero bytes are written too because the string carries its length.
    void Write(const std::string& text) { std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text; }

    // Writes the tables with the real writer and returns the exact bytes. The file stays in place,
    // so a test may ignore the result and go straight on to reading.
    std::string Written(const std::vector<SmTableBankCacheInformation>& tables)
    {
        WriteCache(m_path, tables);
        std::ifstream input(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    }

    // Every table as the bank loader reads it, then the failure if any.
    std::string ReadAsTheLoaderDoes()
    {
        // Declared outside the try block so that the tables read before a failure stay in the
        // result. Two reads that fail alike but after a different number of tables then still
        // differ.
        std::string outcome;
        try
        {
            CmXmlCacheConfigHandler::ReadStorageBankCacheTables(NmFile::CmFile(m_path),
                                                                [&](const SmCacheFileTable& cacheTable)
                                                                {
                                                                    SmTableBankCacheInformation table;
                                                                    NmDatabase::ConfigurationSerializer::ReadTableCache(
                                                                        cacheTable, m_converter, table);
                                                                    outcome += Describe(table) + "\n";
                                                                });
        }
        catch (const NmError::CmError& error)
        {
            // Only the system's own error becomes text; any other exception type leaves the helper
            // and fails the test.
            outcome += std::string("failed: ") + error.what();
        }
        return outcome;
    }

    // The same through the streaming reader's fragments, each table read from its text.
    std::string ReadThroughFragments()
    {
        std::string outcome;
        try
        {
            // The callback gets the version and the text of one table and goes through the
            // overload of ReadTableCache that takes them, with the same converter as the other
            // read, so a difference can only come from the reading.
            CmXmlCacheConfigHandler::ReadStorageBankCacheFile(
                NmFile::CmFile(m_path),
                [&](NmDatabase::BankConfigurationVersion version, const std::string& text)
                {
                    SmTableBankCacheInformation table;
                    NmDatabase::ConfigurationSerializer::ReadTableCache(version, text, m_converter, table);
                    outcome += Describe(table) + "\n";
                });
        }
        catch (const NmError::CmError& error)
        {
            outcome += std::string("failed: ") + error.what();
        }
        return outcome;
    }

    // Whether the plain path takes the file; it hands on nothing when it does not.
    bool IsPlain()
    {
        size_t tables = 0;
        const bool plain =
            NmDatabase::XML::ReadPlainCacheFile(NmFile::CmFile(m_path), [&](const SmCacheFileTable&) { ++tables; });
        // A refused file must not have reached the callback, since the streaming reader would then
        // deliver the same tables a second time. The check does not stop the test, so the answer
        // is still returned.
        EXPECT_TRUE(plain || tables == 0);
        return plain;
    }

    // m_path is initialised from m_temp, and members are initialised in the order they are
    // declared, so the directory has to stay first.
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_path = m_temp / "cache.xml";
    CmFakeConverter m_converter{7, 2};
};
} // namespace

TEST_F(PlainCacheFileTest, WrittenFilesTakeThePlainPathAndReadAsTheirFragments)
{
    // Each copy gets its index appended to its name, 0 to 1499, so no two tables are alike and a
    // lost or swapped one can show.
    std::vector<SmTableBankCacheInformation> many(1500, FullTable());
    for (size_t i = 0; i < many.size(); ++i)
        many[i].m_name += std::to_string(i);
    // Empty, small, and past the reader's first pieces.
    for (const auto& tables :
         {std::vector<SmTableBankCacheInformation>{},
          std::vector<SmTableBankCacheInformation>{FullTable(), PlainTable(), UnnamedTable()}, many})
    {
        Written(tables);
        EXPECT_TRUE(IsPlain()) << tables.size();
        const std::string outcome = ReadAsTheLoaderDoes();
        EXPECT_EQ(ReadThroughFragments(), outcome);
        // Equal outcomes alone would also come from two reads that fail in the same way.
        EXPECT_EQ(std::string::npos, outcome.find("failed")) << outcome;
    }
}

TEST_F(PlainCacheFileTest, OtherShapesGoToTheStreamingReader)
{
    const std::string written = Written({PlainTable()});
    const std::string head = std::string(NmDatabase::XML::Declaration) + "\n<bank version=\"1.2\">\n";
    const auto table = [&](const std::string& content) { return head + "\t<table>" + content + "</table>\n</bank>"; };
    // Ties the hand-built frame to the writer's real output. If the two drifted apart, the cases
    // below would be refused for their frame and not for the one thing each is meant to break.
    ASSERT_EQ(table("\n\t\t\t<name>T1</name>\n\t\t\t<size>0</size>\n\t"), written);
    // Each case leaves the shape in one respect. The first three change the ends of the file. The
    // UTF-8 cases include a cut sequence (E2 82), an overlong '/' (C0 AF), a surrogate (ED A0 80,
    // U+D800) and a value past U+10FFFF (F4 90 80 80, which is U+110000). Others, such as a
    // comment, CDATA or single quotes, are valid XML that the writer does not produce. The nested
    // case has seven levels, a to g, one more than the accepted sample below.
    const std::string cases[] = {
        written + "\n",
        written.substr(0, written.size() - 1),
        "\xEF\xBB\xBF" + written,
        table("<name>T\xC3</name>"),
        table("<name>\xC0\xAF</name>"),
        table("<name>\xE2\x82</name>"),
        table("<name>\xED\xA0\x80</name>"),
        table("<name>\xEF\xBF\xBF</name>"),
        table("<name>\xC2\x85</name>"),
        table("<name>\xE2\x80\xA8</name>"),
        table("<name>\xF4\x90\x80\x80</name>"),
        table("<n\xC3\xA9>T1</n\xC3\xA9>"),
        table("<name>T1</name>\r\n"),
        table("<name>T&#49;</name>"),
        table("<name>a>b</name>"),
        table("<name><![CDATA[x]]></name>"),
        table("<!-- note --><name>T1</name>"),
        table("<name/>"),
        table("<name a=\"1\">T1</name>"),
        table("<entry key=\"a\tb\">v</entry>"),
        table("<entry key='a'>v</entry>"),
        table("<name>T1</Name>"),
        table("<table>T1</table>"),
        table("<bank>T1</bank>"),
        table("<configuration>T1</configuration>"),
        table("<a><b><c><d><e><f><g>deep</g></f></e></d></c></b></a>"),
        head + "\t<table version=\"1.2\"></table>\n</bank>",
        head + "\t<configuration></configuration>\n</bank>",
        std::string(NmDatabase::XML::Declaration) + "\n<bank>\n\t<table></table>\n</bank>",
    };
    for (const std::string& text : cases)
    {
        Write(text);
        EXPECT_FALSE(IsPlain()) << text;
    }
    // Within the shape: six levels, entities, quotes and mixed text.
    for (const std::string& text :
         {table("<a><b><c><d><e><f>deep</f></e></d></c></b></a>"),
          table("<name>&lt;&amp;&gt;&quot;&apos;\"'</name><meta_data>x<entry key=\"&amp;\">y</entry>z</meta_data>"),
          table("<name>T\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7 \xEF\xBB\xBF</name><meta_data><entry "
                "key=\"\xC3\xA9\">\xE2\x82\xAC</entry></meta_data>")})
    {
        Write(text);
        EXPECT_TRUE(IsPlain()) << text;
        // Being accepted is not enough: the values must match too. The bytes EF BB BF are fine
        // inside a text here, although they are refused ahead of the declaration.
        EXPECT_EQ(ReadThroughFragments(), ReadAsTheLoaderDoes()) << text;
    }
}

// Any one-byte change of a written file reads as the streaming reader's fragments would: the same
// tables in order, the same failure.
TEST_F(PlainCacheFileTest, EveryOneByteChangeReadsAsTheFragments)
{
    SmTableBankCacheInformation local = PlainTable();
    // The name holds characters of two, three and four bytes, so the changes below also land
    // inside UTF-8 sequences.
    local.m_name = "Cam\xC3\xA9ra \xE2\x82\xAC\xF0\x9F\x93\xB7";
    const std::string written = Written({FullTable(), local, UnnamedTable()});
    // Counts the changed files the plain scan still takes. Without the final check on it, the test
    // would pass even if every change were refused and the plain path never compared.
    size_t plain = 0;
    for (size_t at = 0; at < written.size(); ++at)
    {
        // Twelve texts come from each position: one with the byte removed and eleven with it
        // replaced. A replacement can equal the byte already there, which leaves the file as
        // written. At the last position substr(at + 1) is empty, not out of range.
        std::vector<std::string> texts = {written.substr(0, at) + written.substr(at + 1)};
        for (const char byte : {' ', '\t', '\n', '\r', '"', '&', '<', '>', '/', '\0', '\xC3'})
            texts.push_back(written.substr(0, at) + byte + written.substr(at + 1));
        for (const std::string& text : texts)
        {
            Write(text);
            plain += IsPlain() ? 1 : 0;
            EXPECT_EQ(ReadThroughFragments(), ReadAsTheLoaderDoes()) << text;
        }
    }
    // The changes inside texts keep the shape; the equality above then holds on the plain path.
    EXPECT_GT(plain, written.size());
}

TEST_F(PlainCacheFileTest, WhatTheTableCallbackThrowsComesOutAsFromTheStreamingReader)
{
    Written({PlainTable(), UnnamedTable()});
    // The comparison is only of use for a file the plain scan takes, so the test stops here
    // otherwise.
    ASSERT_TRUE(IsPlain());
    // Runs one read and turns its error into text. A std::runtime_error that a reader let through
    // unchanged would not be caught here and would fail the test.
    const auto failure = [&](auto read)
    {
        try
        {
            read();
        }
        catch (const NmError::CmError& error)
        {
            return std::string(error.what());
        }
        return std::string("no failure");
    };
    // The same file object serves all four reads, each broken off by its callback, so one aborted
    // read must not disturb the next.
    const NmFile::CmFile file(m_path);
    for (const bool ours : {true, false})
    {
        const auto fromTables = failure(
            [&]
            {
                CmXmlCacheConfigHandler::ReadStorageBankCacheTables(file,
                                                                    [&](const SmCacheFileTable&)
                                                                    {
                                                                        // The first round throws the system's own error, the
                                                                        // second a foreign exception; both must come out
                                                                        // with the same text from either reader.
                                                                        if (ours)
                                                                            throw NmError::CmError("here", "refused");
                                                                        throw std::runtime_error("elsewhere");
                                                                    });
            });
        const auto fromFragments = failure(
            [&]
            {
                CmXmlCacheConfigHandler::ReadStorageBankCacheFile(
                    file,
                    [&](NmDatabase::BankConfigurationVersion, const std::string&)
                    {
                        if (ours)
                            throw NmError::CmError("here", "refused");
                        throw std::runtime_error("elsewhere");
                    });
            });
        EXPECT_EQ(fromFragments, fromTables);
    }
}
