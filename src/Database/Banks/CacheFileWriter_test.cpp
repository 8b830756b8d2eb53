/*
 * Checks the cache file writer from both sides: the exact bytes and events of a successful write,
 * which the bank loader's reader then parses back, and the state left behind by a write that
 * fails. Tables are handed over as callables, so a test can make one fail at the moment the writer
 * asks for it.
 */
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/CacheFileWriter.h"
#include "Database/BankDocuments/BankDocumentsTestSupport.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using NmDatabase::CacheFileWriter;
using NmDatabase::SmTableBankCacheInformation;
using namespace NmDatabase::NmBankDocumentsTest;
using NmDatabase::NmBankCacheTest::CmRecordingSink;

namespace
{
std::string ReadText(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// Codes without a name of their own are written as "disabled".
SmTableBankCacheInformation OddTable()
{
    SmTableBankCacheInformation table;
    table.m_name = "Odd";
    table.m_size = 5;
    table.m_info.m_preBufferMode = 3;
    table.m_info.m_encryptionAlgorithm = 3;
    table.m_info.m_passwordSelection = 2;
    // The byte comparison with the fixture would show this text if it ever reached the file.
    table.m_info.m_encryptedPassword = "never written";
    return table;
}

// Each source holds its own copy of the table, so the list stays usable after the vector is gone,
// as with the temporary vector in the failure cases.
std::list<CacheFileWriter::table_source_t> Sources(const std::vector<SmTableBankCacheInformation>& tables)
{
    std::list<CacheFileWriter::table_source_t> sources;
    for (const SmTableBankCacheInformation& table : tables)
        sources.push_back([table] { return table; });
    return sources;
}

class CacheFileWriterTest : public ::testing::Test
{
protected:
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_bank = m_temp.Path().string();
    std::string m_path = m_temp / "cache.xml";
    CmRecordingSink m_sink;
};
} // namespace

TEST_F(CacheFileWriterTest, WritesTheCacheBytesBetweenItsEvents)
{
    const std::vector<SmTableBankCacheInformation> tables = {FullTable(), PlainTable(), UnnamedTable(), OddTable()};
    CacheFileWriter::WriteCacheFile(NmCommon::cistring_t("Bank-7"), m_bank, m_sink, Sources(tables));

    EXPECT_EQ(Fixture("cache-bank.xml"), ReadText(m_path));
    // An independent parser confirms that the file is well-formed XML; its exit code is 0 only
    // then.
    EXPECT_EQ(0, std::system(("xmllint --noout " + m_path).c_str()));
    const auto events = m_sink.Events();
    ASSERT_EQ(2u, events.size());
    const struct
    {
        uint32_t id;
        const char* text;
    } expected[] = {{6005, "' begun!"}, {6007, "' succeeded!"}};
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(expected[i].id, events[i].m_eventId);
        EXPECT_EQ(0u, events[i].m_severity);
        EXPECT_EQ("Writing cache file for bank '" + m_bank + expected[i].text, events[i].m_text);
        EXPECT_EQ(m_bank, events[i].m_path);
        EXPECT_EQ("Bank-7", events[i].m_names[0]);
    }

    // The bank loader reads back what was written.
    CmFakeConverter converter(7, 2);
    std::vector<SmTableBankCacheInformation> read;
    NmDatabase::XML::CmXmlCacheConfigHandler::ReadStorageBankCacheFile(
        NmFile::CmFile(m_path),
        [&](NmDatabase::BankConfigurationVersion version, const std::string& text)
        {
            // The entry is added first because the parser fills it in place through read.back().
            read.emplace_back();
            NmDatabase::ConfigurationSerializer::ReadTableCache(version, text, converter, read.back());
        });
    ASSERT_EQ(tables.size(), read.size());
    // Stops before the fourth table: its odd codes were written as "disabled" and cannot come back
    // as they were, so only its name is compared below.
    for (size_t i = 0; i < 3; ++i)
    {
        SmTableBankCacheInformation expected = AsRead(tables[i]);
        // The password is not part of the cache file, so the table read back has none.
        expected.m_info.m_encryptedPassword.clear();
        EXPECT_EQ(Describe(expected), Describe(read[i]));
    }
    EXPECT_EQ("Odd", read[3].m_name);
}

TEST_F(CacheFileWriterTest, AFailingTableEndsTheWriteWithoutTheSucceededEvent)
{
    // Marks the file that existed before, to show whether a failed write touches it.
    std::ofstream(m_path, std::ios::binary) << "old";
    SmTableBankCacheInformation badSigning = PlainTable();
    badSigning.m_info.m_signingAlgorithm = 3;
    const struct
    {
        const char* name;
        std::list<CacheFileWriter::table_source_t> tables;
        std::string message;
    } cases[] = {
        {"unknown signing", Sources({PlainTable(), badSigning}), "An unknown hashing algorithm type is used!"},
        {"table fails",
         {[]() -> SmTableBankCacheInformation { throw NmError::CmError("T::Get", "table gone"); }},
         "table gone"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A sink for each case, so that the count of events starts at zero.
        CmRecordingSink sink;
        try
        {
            CacheFileWriter::WriteCacheFile(NmCommon::cistring_t("B"), m_bank, sink, test.tables);
            ADD_FAILURE() << "no error";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_NE(std::string::npos, error.GetDescription().find(test.message)) << error.GetDescription();
        }
        const auto events = sink.Events();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(6005u, events[0].m_eventId);
        // The earlier file must survive unchanged, so a failed write may not truncate or replace
        // it.
        EXPECT_EQ("old", ReadText(m_path));
        // One entry in the directory, the old cache file: the failed write leaves no partial file
        // beside it.
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_bank), {}));
    }
}
