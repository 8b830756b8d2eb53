/*
 * Checks the bank configuration serializer in both directions: the exact bytes it writes, the
 * records it reads from fixture files, and the errors it gives for input it refuses. Records are
 * compared through the text that Describe makes of them. Written files are also given to Python
 * and xmllint, so that a mistake shared by the writer and the reader would still show. The tests
 * run with a fixed time zone and a temporary directory of their own, because the written run time
 * is local time.
 */
#include "Database/Banks/BankConfigurationTestSupport.h"
#include "Database/Banks/StorageConfigurationSerializer.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <typeinfo>

using NmDatabase::SmStorageBankConfiguration;
using NmDatabase::SmVersionedStorageBankConfiguration;
using NmDatabase::XML::StorageConfigurationSerializer;
using namespace NmDatabase::NmBankConfigurationTest;

namespace
{
// 2024-01-02 02:04:05 UTC.
constexpr uint64_t LastRunTicks = 133486346450000000;

// Each member gets a value that shows in the output. The id and description hold markup characters
// and quotes that have to be escaped, and the limits carry a remainder that the format drops.
SmStorageBankConfiguration FullConfiguration()
{
    SmStorageBankConfiguration configuration;
    configuration.m_id = "bank <1> & \"two\"";
    configuration.m_description = "desc <a> & \"b\" 'c'";
    // The 5 bytes over 100 MiB are lost in the file, as are the 30 ticks over 61 minutes below.
    configuration.m_maximumSize = (100ull << 20) + 5;
    configuration.m_maximumAge = NmTimeStamp::CmTimeSpan::FromTicks(61 * NmTimeStamp::CmTimeSpan::TicksPerMinute + 30);
    configuration.m_passwords = {{"0", "AA"}, {"1", "B2"}};
    configuration.m_passwordEncryption = 2;
    configuration.m_tablePasswordsFipsState = NmDatabase::TablePasswordsFipsNotCompliant;
    configuration.m_lastSuccessfulArchiveRun = NmTimeStamp::CmTimeStamp::FromTicks(LastRunTicks);
    configuration.m_storageVersion = 7;
    return configuration;
}

// Starts from a fresh record on each call, so a member the reader does not fill shows its default
// value.
SmVersionedStorageBankConfiguration Read(const std::string& path)
{
    SmVersionedStorageBankConfiguration read;
    StorageConfigurationSerializer::ReadVersionedStorageConfiguration(NmFile::CmFile(path), read);
    return read;
}

class StorageConfigurationTest : public ::testing::Test
{
protected:
    // Declared before `m_path`, which is built from it: members are initialized in the order of
    // their declaration.
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_path = m_temp / "config.xml";
    // Fixes the offset in written times. In January it is +01:00, so 02:04:05 UTC is written as
    // 03:04:05 with that offset.
    NmTestSupport::CmScopedTimeZone m_zone{"Europe/Berlin"};
};
} // namespace

TEST_F(StorageConfigurationTest, WrittenFileIsTheFormatsBytesAndReadsBack)
{
    const std::string written = StorageConfigurationSerializer::GetStorageConfigurationXml(FullConfiguration());
    EXPECT_EQ(Fixture("written-1.2.xml"), written);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(m_path, std::ios::binary) << written;

    // The two limits are written but not read back, so the expected record has them at their
    // defaults while the rest must survive the round trip.
    SmStorageBankConfiguration expected = FullConfiguration();
    expected.m_maximumSize = 0;
    expected.m_maximumAge = NmTimeStamp::CmTimeSpan();
    const SmVersionedStorageBankConfiguration read = Read(m_path);
    EXPECT_EQ(NmDatabase::BankConfigurationVersion12, read.m_version);
    EXPECT_EQ(Describe(expected), Describe(read.m_configuration));

    // Another reader finds the same bank, and the local time with its offset is the same instant.
    const std::string script =
        "import datetime, sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "run = datetime.datetime.fromisoformat(r.find('archive/last_successful_archive_run').text)\n"
        "print(r.get('id'), [(p.get('selector'), p.get('value')) for p in r.find('passwords')],\n"
        "      r.find('table_passwords_are_fips_compliant').text, run.utcoffset(),\n"
        "      int(run.timestamp()) * 10**7 + 116444736000000000)\n";
    // The script turns Unix seconds into 100-nanosecond ticks since 1601: 1704161045 * 10^7 +
    // 116444736000000000 is LastRunTicks. The "1:00:00" before it is the UTC offset found in the
    // text.
    EXPECT_EQ("bank <1> & \"two\" [('0', 'AA'), ('1', 'B2')] 0 1:00:00 " + std::to_string(LastRunTicks) + "\n",
              NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " -c " +
                                           NmTestSupport::ShellQuoted(script) + " " + m_path + " 2>&1"));
    // An exit status of 0 means that xmllint found the file well-formed.
    EXPECT_EQ(0, std::system(("xmllint --noout " + m_path).c_str()));
}

TEST_F(StorageConfigurationTest, DefaultsWriteOnlyTheAlwaysPresentElements)
{
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><bank id=\"\" version=\"1.2\" "
              "storageversion=\"4\"><passwords></passwords><password_encryption>DES-EDE2</password_encryption>"
              "<archive></archive></bank>",
              StorageConfigurationSerializer::GetStorageConfigurationXml(SmStorageBankConfiguration()));

    // State 3 has no name, so writing must fail, with the general message outside and the name
    // lookup's own message as the inner error.
    SmStorageBankConfiguration unknownState;
    unknownState.m_tablePasswordsFipsState = 3;
    try
    {
        StorageConfigurationSerializer::GetStorageConfigurationXml(unknownState);
        FAIL() << "state 3 written";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("Error converting configuration to XML", error.GetMessage());
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_EQ("Illegal tablepasswordsfipsstate_t ('3').", error.GetInnerError()->GetMessage());
    }
}

TEST_F(StorageConfigurationTest, GoldenFilesReadAsTheirRecords)
{
    // The expected texts end in "limits 0/0" because the reader leaves both limits at their
    // defaults.
    const std::pair<const char*, std::string> current[] = {
        {"full-1.2.xml", "id bank <1> & \"two\" | desc <a> & \"b\" 'c' | 0=AA;1=B2; | enc 2 fips 2 run " +
                             std::to_string(LastRunTicks) + " storage 7 limits 0/0"},
        {"plain-1.2.xml", "id plain |  |  | enc 1 fips 1 run 0 storage 4 limits 0/0"},
        {"spaced-1.2.xml", "id s |  |  | enc 2 fips 0 run 0 storage 4 limits 0/0"},
    };
    for (const auto& [name, expected] : current)
    {
        const SmVersionedStorageBankConfiguration read = Read(FixturePath(name));
        EXPECT_EQ(NmDatabase::BankConfigurationVersion12, read.m_version) << name;
        EXPECT_EQ(expected, Describe(read.m_configuration)) << name;
    }
    // A file marked 1.3 is expected as a 1.1 record: the 1.1 reader takes versions the serializer
    // does not know.
    const std::pair<const char*, std::string> old[] = {
        {"cookies-1.1.xml", "old & gold | run 133305989500000000 selection 2 cookies CA/CB"},
        {"unknown-1.3.xml", "d | run 0 selection 0 cookies /"},
    };
    for (const auto& [name, expected] : old)
    {
        const SmVersionedStorageBankConfiguration read = Read(FixturePath(name));
        EXPECT_EQ(NmDatabase::BankConfigurationVersion11, read.m_version) << name;
        EXPECT_EQ(expected, Describe(read.m_configurationV11)) << name;
        // Just the part for the file's version may be filled; the 1.2 part must still equal a
        // default record.
        EXPECT_EQ(Describe(SmStorageBankConfiguration()), Describe(read.m_configuration)) << name;
    }
}

TEST_F(StorageConfigurationTest, RefusedFilesFailAsTheSerializersOwnError)
{
    // 40 open tags pass the parser's limit of 32 levels. The expected message shows that the depth
    // is refused before the missing end tags matter.
    std::string deep;
    for (int level = 0; level < 40; ++level)
        deep += "<a>";
    // The messages come from different stages: the XML parser, the serializer's check for a root
    // node, the 1.2 reader and the number conversion. Each must arrive unchanged, though it is
    // thrown again from one place.
    const std::pair<std::string, std::string> cases[] = {
        {Fixture("unknown-1.2.xml"), "Error reading 'bank' node!"},
        {Fixture("lowercase-1.2.xml"), "Error reading 'bank' node!"},
        {Fixture("fipstrue-1.2.xml"), "Error reading 'bank' node!"},
        {Fixture("emptyvalue-1.2.xml"), "Error reading 'bank' node!"},
        {Fixture("letterversion-1.2.xml"), "invalid stoi argument"},
        {Fixture("hugeversion-1.2.xml"), "stoi argument out of range"},
        {"<bank version=\"1.2\"><archive><last_successful_archive_run>soon</last_successful_archive_run></archive>"
         "</bank>",
         "Error reading 'bank' node!"},
        {"not xml", "XML Parse error:expected <"},
        {"", "Storage configuration XML is empty: " + m_path},
        {deep, "XML Parse error:elements nested deeper than 32 levels"},
        {"<!DOCTYPE bank><bank/>", "XML Parse error:document type declarations are not allowed"},
    };
    for (const auto& [text, message] : cases)
    {
        // Each case overwrites the same file, which is why the message for the empty text can be
        // built from `m_path`.
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
        try
        {
            Read(m_path);
            ADD_FAILURE() << "read: " << text.substr(0, 120);
        }
        catch (const NmError::CmError& error)
        {
            // The catch clause would also accept a derived class; comparing the type demands
            // CmError itself.
            EXPECT_EQ(typeid(NmError::CmError), typeid(error)) << text.substr(0, 120);
            EXPECT_EQ(message, error.GetMessage()) << text.substr(0, 120);
            // The location must name the serializer's function and not the reader or parser in
            // which the failure began.
            EXPECT_NE(std::string::npos,
                      error.GetLocation().find(
                          "NmDatabase::XML::StorageConfigurationSerializer::ReadVersionedStorageConfiguration"))
                << error.GetLocation();
            EXPECT_EQ(nullptr, error.GetInnerError());
        }
    }
}

TEST_F(StorageConfigurationTest, MissingFileFailsWithTheFilesError)
{
    SmVersionedStorageBankConfiguration read;
    // The message is left open here, since it belongs to the file layer; the read happens before
    // the serializer's own try block.
    EXPECT_THROW(
        StorageConfigurationSerializer::ReadVersionedStorageConfiguration(NmFile::CmFile(m_temp / "none.xml"), read),
        NmError::CmError);
}
