/*
 * Writes and reads a table's config.xml through the serializer functions and checks the bytes, the
 * converted records and the errors. Text goes into one file in the fixture's directory, is read
 * back through a fake password converter or none, and whole records are compared through their
 * Describe text. The last test enters through the cache config handler instead, which gives the
 * parsed values before any conversion.
 */
#include "Database/BankDocuments/TableConfigFile.h"

#include "Database/BankDocuments/BankDocumentsTestSupport.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/TempDirectory.h"

#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using NmDatabase::SmTableBankCacheInformation;
using namespace NmDatabase::NmBankDocumentsTest;
namespace Serializer = NmDatabase::ConfigurationSerializer;

namespace
{
// GoogleTest builds a new fixture object for each test, so a file or converter state left by one
// test does not reach the next.
class TableConfigFileTest : public ::testing::Test
{
protected:
    SmTableBankCacheInformation Read(const std::string& text, NmDatabase::IPasswordConverter* bank)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line opens it. A named stream would still be open during the
        // read.
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
        return Serializer::ReadTableConfigFile(NmFile::CmFile(m_path), bank);
    }
    std::string ReadBytes()
    {
        std::ifstream input(m_path, std::ios::binary);
        // Stream buffer iterators skip no whitespace, and binary mode leaves line ends alone, so
        // the result can be compared byte for byte.
        return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    }

    // Must stay above m_path: members are initialized in declaration order, and the path is built
    // from this directory.
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_path = m_temp / "config.xml";
    CmFakeConverter m_bank{4, 1};
};
} // namespace

TEST_F(TableConfigFileTest, WrittenFileIsTheFormatsBytesAndReadsBack)
{
    Serializer::WriteTableConfigFileWithCache(NmFile::CmFile(m_path), FullTable());
    EXPECT_EQ(Fixture("config-1.2.xml"), ReadBytes());
    // Needs xmllint on the PATH; a shell that cannot find it returns a nonzero status, and the
    // check fails.
    EXPECT_EQ(0, std::system(("xmllint --noout " + m_path).c_str()));
    const SmTableBankCacheInformation read = Serializer::ReadTableConfigFile(NmFile::CmFile(m_path), &m_bank);
    SmTableBankCacheInformation expected = AsRead(FullTable());
    // The file holds none of the next three fields, so the expected record goes back to empty and
    // 0 for them before the comparison.
    expected.m_name.clear();
    expected.m_size = 0;
    expected.m_info.m_encryptedPassword.clear();
    EXPECT_EQ(Describe(expected), Describe(read));

    // Default settings produce no child elements, just the root. The exact match also shows that
    // nothing of the longer document written before stays in the file.
    Serializer::WriteTableConfigFile(NmFile::CmFile(m_path), {});
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\t<bank version=\"1.2\">\n\t</bank>\n",
              ReadBytes());
    EXPECT_EQ(Describe(SmTableBankCacheInformation()),
              Describe(Serializer::ReadTableConfigFile(NmFile::CmFile(m_path), &m_bank)));
}

TEST_F(TableConfigFileTest, OldFileIsReadWithTheBanksPasswords)
{
    // Fields not set here are expected to keep their defaults, since Describe compares the record
    // as a whole.
    SmTableBankCacheInformation expected;
    expected.m_info.m_description = "old & plain";
    expected.m_info.m_preBufferMode = 1;
    expected.m_info.m_archiveSource = "first";
    expected.m_info.m_encryptionAlgorithm = 1;
    expected.m_info.m_sizeToEncrypt = 32;
    expected.m_info.m_signingAlgorithm = 2;
    expected.m_info.m_metaData = {{"k", "v"}};
    expected.m_info.m_passwordSelection = 1;
    expected.m_info.m_encryptedPassword = "enc(plain-a|plain-b|4)";
    EXPECT_EQ(Describe(expected), Describe(Read(Fixture("config-1.1.xml"), &m_bank)));

    // Without a bank the plain password must not become the stored one.
    expected.m_info.m_passwordSelection = 0;
    // Only the selection and the password change without a bank: algorithm 1 and size 32 are still
    // expected, so the table still counts as encrypted.
    expected.m_info.m_encryptedPassword.clear();
    EXPECT_EQ(Describe(expected), Describe(Read(Fixture("config-1.1.xml"), nullptr)));
}

TEST_F(TableConfigFileTest, OldElementsReadByTheirRules)
{
    // Puts four numbers into one string: "1/0/1 signing 0" is algorithm 1, size to encrypt 0,
    // password selection 1 and signing algorithm 0.
    const auto encryption = [](const SmTableBankCacheInformation& t)
    {
        return std::to_string(t.m_info.m_encryptionAlgorithm) + "/" + std::to_string(t.m_info.m_sizeToEncrypt) + "/" +
               std::to_string(t.m_info.m_passwordSelection) + " signing " + std::to_string(t.m_info.m_signingAlgorithm);
    };
    // An enabled flag outranks the algorithm beside it. Encryption enabled without an algorithm
    // gives 1; disabled gives 0 despite AES and drops the selection, yet keeps size 9. SHA2 alone
    // gives signing 2, but 1 when enabled is true. The last row shows that a root marked 1.3 has
    // its signing element read too.
    const std::pair<std::string, std::string> cases[] = {
        {"<c><encryption><enabled>true</enabled></encryption></c>", "1/0/1 signing 0"},
        {"<c><encryption><enabled>false</enabled><algorithm>AES</algorithm><size_to_encrypt>9</size_to_encrypt>"
         "<password_selection>password_b</password_selection></encryption></c>",
         "0/9/0 signing 0"},
        {"<c><signing><enabled>true</enabled><algorithm>SHA2</algorithm></signing></c>", "0/0/0 signing 1"},
        {"<c><signing><algorithm>SHA2</algorithm></signing></c>", "0/0/0 signing 2"},
        {"<c><signing/></c>", "0/0/0 signing 0"},
        {"<bank version=\"1.3\"><signing><algorithm>MD5</algorithm></signing></bank>", "0/0/0 signing 1"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, encryption(Read(text, &m_bank))) << text;
    // A kept time too long for a span is the longest one.
    EXPECT_EQ(INT64_MAX / NmTimeStamp::CmTimeSpan::TicksPerMillisecond,
              Read("<c><buffered_millisecs_to_keep>9223372036854775807</buffered_millisecs_to_keep></c>", &m_bank)
                  .m_info.m_bufferedTimeToKeep.GetMilliseconds());
}

TEST_F(TableConfigFileTest, FailuresNameTheFile)
{
    NmPlatform::CmSimulatedClock clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    // Each row pairs a document with the start of its innermost message. The two rows with -1
    // differ in the final exclamation mark, which only the 1.2 row demands.
    const std::pair<std::string, std::string> cases[] = {
        // The old reader passes on only the message of the element that failed.
        {"<c><encryption><key/></encryption></c>", "Error reading 'encryption' node!"},
        {"<c><encryption><passwords><password_c/></passwords></encryption></c>", "Error reading 'encryption' node!"},
        {"<c><meta_data><item/></meta_data></c>", "Error reading 'meta_data' node"},
        {"<c><signing><other/></signing></c>", "Error reading 'signing' node!"},
        {"<c><encryption><cookies/><enabled>maybe</enabled></encryption></c>", "Error reading 'encryption' node!"},
        {"<c><buffered_millisecs_to_keep>-1</buffered_millisecs_to_keep></c>",
         "'buffered_millisecs_to_keep' must be greater than zero"},
        {"<bank version=\"1.2\"><buffered_millisecs_to_keep>-1</buffered_millisecs_to_keep></bank>",
         "'buffered_millisecs_to_keep' must be greater than zero!"},
        {"<c><unclosed></c>", "XML Parse error:"},
    };
    for (const auto& [text, innermost] : cases)
    {
        try
        {
            Read(text, &m_bank);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << text << " was read";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ("Error reading table config.xml file!", error.GetMessage()) << text;
            const NmError::CmError* inner = &error;
            // Follows the chain from the general message down to the error that has no inner one,
            // however many layers wrapped it.
            while (inner->GetInnerError() != nullptr)
                inner = inner->GetInnerError();
            // Position 0 means the message starts with the expected text; what follows, such as
            // the parser's own details after "XML Parse error:", is left open.
            EXPECT_EQ(0u, inner->GetMessage().find(innermost)) << text << ": " << inner->GetMessage();
        }
    }
    // A file that does not exist must raise the same error type as a malformed one, so callers
    // need a single catch.
    EXPECT_THROW(Serializer::ReadTableConfigFile(NmFile::CmFile(m_temp / "missing.xml"), &m_bank), NmError::CmError);
}

namespace
{
TEST_F(TableConfigFileTest, CacheHandlerReadsEitherVersion)
{
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << Fixture("config-1.1.xml");
    NmDatabase::SmVersionedTableConfiguration old;
    NmDatabase::XML::CmXmlCacheConfigHandler::ReadVersionedTableConfigFile(NmFile::CmFile(m_path), old);
    EXPECT_EQ(11u, old.m_version);
    EXPECT_EQ("old & plain", old.m_v11.m_description);
    // The password is still plain here because no converter takes part in this step.
    EXPECT_EQ("plain-a", old.m_v11.m_passwordA);

    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << Fixture("config-1.2.xml");
    // A fresh structure, so that values from the 1.1 read cannot pass for values of this one.
    NmDatabase::SmVersionedTableConfiguration current;
    NmDatabase::XML::CmXmlCacheConfigHandler::ReadVersionedTableConfigFile(NmFile::CmFile(m_path), current);
    EXPECT_EQ(12u, current.m_version);
    EXPECT_EQ("desc & more", current.m_v12.m_info.m_description);

    // One version 1.1 table element alone in a file.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        << "<table><name>Old &amp; new</name><size>10</size><column><name>c</name><size>5</size></column></table>";
    NmDatabase::SmTableBankCacheInformationV11 table;
    // The table and its column both have a size element: 10 must stay with the table and 5 with
    // the column.
    NmDatabase::XML::CmXmlCacheConfigHandler::ReadTableCacheInformationV11(NmFile::CmFile(m_path), table);
    EXPECT_EQ("Old & new", table.m_name);
    EXPECT_EQ(10u, table.m_size);
    // Asserts rather than expects, because front() on an empty list is undefined; a wrong count
    // ends the test here.
    ASSERT_EQ(1u, table.m_columns.size());
    EXPECT_EQ(5u, table.m_columns.front().m_size);
}
} // namespace
