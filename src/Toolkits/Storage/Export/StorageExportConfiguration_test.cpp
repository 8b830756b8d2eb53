/*
 * Checks the reading and writing of export configurations on short XML texts assembled from the
 * constants below. Config wraps the parts it is given, and Valid supplies the smallest complete
 * set and appends a variation, so a case shows only what differs. Faults are checked by code,
 * message and detail, accepted texts by the fields they fill. XML that the code writes is parsed
 * again instead of being compared as text, so its formatting may change without breaking a test.
 */
#include "Toolkits/Storage/Export/StorageExportConfiguration.h"

#include "Platform/FipsMode/FipsMode.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Storage/Source/StorageSourceConfiguration.h"

#include <gtest/gtest.h>

namespace NmToolkit
{
namespace
{
// Ten minutes long; TableBankAndMetaData counts on that length.
constexpr char Span[] = R"(<span begin="2024-03-01T10:00:00Z" end="2024-03-01T10:10:00Z"/>)";
// The provider name is what TableBankAndMetaData looks for to see that the nested toolkit was
// carried over.
constexpr char Track[] = R"(<track><toolkit type="source"><provider>probe</provider><config/></toolkit></track>)";
constexpr char Bank[] = "<bank_path>banks/export</bank_path>";
// Has no reexport_enabled attribute, so texts built by Valid read as allowing a further export.
constexpr char Table[] = "<table><name>evidence</name></table>";

// A configuration of the given parts, in the order they are written.
std::string Config(const std::string& parts)
{
    return "<toolkit type=\"export\"><provider>qvts</provider><config>" + parts + "</config></toolkit>";
}

// The extra text follows the complete set. A table in it stands beside the first one, which still
// supplies the required name; the meta data faults are tested that way.
std::string Valid(const std::string& extra)
{
    return Config(std::string(Span) + Track + Bank + Table + extra);
}

// Each text is sound up to the fault under test, because reading stops at the first one. Dropping
// an earlier part by mistake would make a case report a different key.
TEST(StorageExportConfiguration, FaultsNameTheKeyAndSayWhy)
{
    struct
    {
        std::string config;
        // The number in the CmInvalidArgumentError that is thrown: 2 for a missing value, 0 for a
        // wrong type, 1 for a value that is not accepted.
        int32_t code;
        std::string message;
        // Compared only as a beginning, so text that the XML parser adds after "Could not parse
        // configuration: " does not matter.
        std::string detail;
    } const cases[] = {
        // A '|' in the detail splits what it starts with from what it holds later on.
        {Config(std::string(Span) + Bank + Table), 2, "Expected a value for argument '/toolkit/config/track/toolkit'!",
         "An export toolkit must have an internal source toolkit!"},
        {Config(std::string(Span) + Track + "<bank_path/>" + Table), 2,
         "Expected a value for argument '/toolkit/config/bank_path'!",
         "A bank_path node must be present and have a value!"},
        {Config(std::string(Span) + Track + Bank + "<table reexport_enabled=\"false\"/>"), 2,
         "Expected a value for argument '/toolkit/config/table/name'!",
         "A table name node must be present and have a value!"},
        {Valid("<table><meta_data><entry>x</entry></meta_data></table>"), 2,
         "Expected a value for argument '/toolkit/config/table/meta_data/key'!",
         "A key attribute must be present on a meta_data node!"},
        {Valid("<table><meta_data><entry key=\"k\"/></meta_data></table>"), 0,
         "Argument '/toolkit/config/table/meta_data' has invalid type!", "Could not parse value of meta_data node!"},
        {Valid("<encryption/>"), 2, "Expected a value for argument '/toolkit/config/encryption/password'!",
         "When export encryption is chosen a password node must be present and have a value!"},
        {Valid("<encryption strength=\"70000\"><password>p</password></encryption>"), 2,
         "Expected a value for argument '/toolkit'!",
         "Could not parse configuration: |Error converting attribute value '70000' to type "},
        {Valid("<encryption strength=\"120\"><password>p</password></encryption>"), 1,
         "Argument '/toolkit/config/encryption strength' has invalid value '120' specified!",
         "The strength must be at least 56 for DES and 128 for any other algorithm!"},
        {Valid("<encryption algorithm=\"DES\" strength=\"48\"><password>p</password></encryption>"), 1,
         "Argument '/toolkit/config/encryption strength' has invalid value '48' specified!",
         "The strength must be at least 56 for DES and 128 for any other algorithm!"},
        {Valid("<encryption strength=\"0\"><password>p</password></encryption>"), 1,
         "Argument '/toolkit/config/encryption strength' has invalid value '0' specified!",
         "The strength must be at least 56 for DES and 128 for any other algorithm!"},
        {"<toolkit><config>", 2, "Expected a value for argument '/toolkit'!", "Could not parse configuration: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.config);
        try
        {
            ReadExportConfiguration(c.config);
            // Reached only when nothing was thrown. It records a failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        }
        catch (const ImToolkitError& error)
        {
            // Only toolkit errors are compared; an exception of another type leaves the loop and
            // fails the whole test.
            EXPECT_EQ(c.code, error.GetErrorCode());
            EXPECT_EQ(c.message, error.GetMessage());
            // Position 0 means the detail starts with the expected text. Without a '|', find gives
            // npos and substr takes the whole string.
            EXPECT_EQ(0u, error.GetDetail().find(c.detail.substr(0, c.detail.find('|')))) << error.GetDetail();
            if (c.detail.find('|') != std::string::npos)
            {
                // The second part may stand anywhere in the detail. The '70000' case uses this to
                // skip what the parser writes between the prefix and the conversion error.
                EXPECT_NE(std::string::npos, error.GetDetail().find(c.detail.substr(c.detail.find('|') + 1)));
            }
        }
    }
}

// Covers the defaults, the case rules and the way the keys depend on each other. An absent
// encryption element leaves an empty algorithm and a strength of 0, not the AES defaults.
TEST(StorageExportConfiguration, EncryptionAndSigningKeys)
{
    struct
    {
        std::string extra;
        bool encryptionOn;
        std::string algorithm;
        // The default follows the exact spelling of the algorithm: "DES" gives 56, while "des"
        // gives 256 like AES.
        uint16_t strength;
        uint32_t recorded;
        // 0, 1 and 2 stand for leaving out, including and generating; the unknown word "other"
        // reads as 0.
        uint32_t exported;
        // In the "generate" row the attribute says "false" but the result stays true, because it
        // is read only along with included recorded signatures. In the "INCLUDE" row it is read,
        // and "no" turns it off.
        bool failOnInvalid;
        // True only for the word "false" in any case, so the "0" row expects false.
        bool reexportDisallowed;
    } const cases[] = {
        {"", false, "", 0, 0, 0, true, false},
        {"<encryption><password>p</password></encryption>", true, "AES", 256, 0, 0, true, false},
        {"<encryption algorithm=\"des\"><password>p</password></encryption>", true, "des", 256, 0, 0, true, false},
        {"<encryption algorithm=\"DES\"><password>p</password></encryption>", true, "DES", 56, 0, 0, true, false},
        {"<encryption strength=\"128\"><password>p</password></encryption>", true, "AES", 128, 0, 0, true, false},
        {"<signing exported_signatures=\"generate\" fail_on_invalid_signature=\"false\"/>", false, "", 0, 0, 2, true,
         false},
        {"<signing recorded_signatures=\"INCLUDE\" fail_on_invalid_signature=\"no\" exported_signatures=\"Include\"/>",
         false, "", 0, 1, 1, false, false},
        {"<signing recorded_signatures=\"include\" exported_signatures=\"other\"/>", false, "", 0, 1, 0, true, false},
        {"|<table reexport_enabled=\"FALSE\"><name>t</name></table>", false, "", 0, 0, 0, true, true},
        {"|<table reexport_enabled=\"0\"><name>t</name></table>", false, "", 0, 0, 0, true, false},
    };
    // The attribute is read from a single table node, so the rows that set it replace the standard
    // table and do not add a second one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extra);
        // A leading '|' puts the text in place of the table.
        const SmExportConfiguration read = ReadExportConfiguration(
            c.extra[0] == '|' ? Config(std::string(Span) + Track + Bank + c.extra.substr(1)) : Valid(c.extra));
        EXPECT_EQ(c.encryptionOn, read.encryptionOn);
        EXPECT_EQ(c.algorithm, read.algorithm);
        EXPECT_EQ(c.strength, read.strength);
        EXPECT_EQ(c.recorded, read.recordedSignatures);
        EXPECT_EQ(c.exported, read.exportedSignatures);
        EXPECT_EQ(c.failOnInvalid, read.failOnInvalidSignature);
        EXPECT_EQ(c.reexportDisallowed, read.reexportDisallowed);
        // No key of the configuration changes this field, so every row keeps the default.
        EXPECT_EQ(2u, read.signingAlgorithm);
    }
}

// Fills every optional part at once, so it needs its own table and uses Config in place of Valid.
TEST(StorageExportConfiguration, TableBankAndMetaData)
{
    const SmExportConfiguration read = ReadExportConfiguration(
        Config(std::string(Span) + "<removable_masks_lifted>true</removable_masks_lifted>" + Track + Bank +
               "<authorization method=\"anonymous\"><password>bank-secret</password></authorization>"
               "<table><name>evidence</name><description>lobby</description><meta_data>"
               "<entry key=\"case\">17</entry><entry key=\"doc\"><note a=\"1\"/><x>y</x></entry>"
               "<entry key=\"case\">18</entry></meta_data></table>"));
    NmTimeStamp::CmTimeStamp begin;
    begin.SetFromRFC3339String("2024-03-01T10:00:00Z");
    EXPECT_EQ(begin, read.beginTime);
    // 6,000,000,000 ticks are the ten minutes of Span, which makes one second 10,000,000 ticks.
    EXPECT_EQ(begin + NmTimeStamp::CmTimeSpan::FromTicks(6'000'000'000), read.endTime);
    EXPECT_TRUE(read.removableMasksLifted);
    EXPECT_EQ("banks/export", read.bankPath);
    // The bank's password, which is kept apart from the table password in the encryption element.
    EXPECT_EQ("bank-secret", read.authorization.password);
    EXPECT_EQ("evidence", read.tableName);
    EXPECT_EQ("lobby", read.tableDescription);
    // The second "case" entry replaces the first, and "doc" keeps the markup of both its children
    // in their order.
    const std::map<std::string, std::string> metaData = {{"case", "18"}, {"doc", "<note a=\"1\"/><x>y</x>"}};
    EXPECT_EQ(metaData, read.metaData);

    // Parsing the stored text on its own shows that it is a complete document with toolkit as its
    // root, as InjectConditionalVideoDecoder needs.
    const auto track = NmXerces::CmXmlWrapper().LoadXml(read.trackToolkit);
    std::string provider;
    ASSERT_TRUE(track->SelectSingleNode("/toolkit/provider")->GetValue(provider));
    EXPECT_EQ("probe", provider);
}

// The refusal is an NmError::CmError and not an argument error, since the text itself is well
// formed and the machine is what rules it out.
TEST(StorageExportConfiguration, DesIsRefusedOnFipsMachines)
{
    NmPlatform::CmFipsModeFaultScope fips;
    // Sets the FIPS state for the test, so the outcome does not depend on the machine it runs on.
    NmPlatform::CmFipsModeFaults::Inject(true);
    EXPECT_THROW(ReadExportConfiguration(Valid("<encryption algorithm=\"DES\"><password>p</password></encryption>")),
                 NmError::CmError);
    // The exact spelling decides: "des" is read as another algorithm and gets the default strength
    // of 256.
    EXPECT_EQ(
        256,
        ReadExportConfiguration(Valid("<encryption algorithm=\"des\"><password>p</password></encryption>")).strength);
}

// The track holds an inner value, <a>1</a>, so the test can tell that its whole content was
// carried over and not just its root element.
TEST(StorageExportConfiguration, NestedSourceGoesThroughTheChain)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(InjectConditionalVideoDecoder(
        R"(<toolkit type="source"><provider>probe</provider><config><a>1</a></config></toolkit>)", true));
    std::string text;
    ASSERT_TRUE(document->SelectSingleNode("/toolkit/provider")->GetValue(text));
    EXPECT_EQ("dxr", text);
    // One query checks the order of nesting and all attributes together. A missing level or a
    // wrong value selects nothing, and the assertion stops the test before decoder is used.
    const auto decoder = document->SelectSingleNode(
        "/toolkit[@type='source']/config/jpeg_encoder[@non_bitmap_pass_through='true'][@normalize='true']"
        "/conditional_video_decoder[@removable_masks_lifted='true']");
    ASSERT_TRUE(decoder);
    // The path has no leading slash, so it starts at the decoder and proves that the track sits
    // directly beneath it.
    ASSERT_TRUE(decoder->SelectSingleNode("toolkit[@type='source']/config/a")->GetValue(text));
    EXPECT_EQ("1", text);
}

// The read-back text is checked by the storage source's own reader.
TEST(StorageExportConfiguration, ReadBackOpensTheExportTable)
{
    for (const bool encrypted : {false, true})
    {
        // Filled by hand with just the fields the writer uses, so the test does not depend on the
        // configuration reader.
        SmExportConfiguration configuration;
        configuration.tableName = "evidence";
        // The '&' has to be escaped in the XML; a path pasted in raw would not parse.
        configuration.bankPath = "banks/a&b";
        configuration.encryptionOn = encrypted;
        // Set in both rounds, so the round without encryption shows that the password is left out
        // and not merely empty to begin with.
        configuration.password = "table-secret";
        SmStorageSourceConfiguration source;
        LoadStorageSourceConfiguration(BuildReadBackConfiguration(configuration), source);
        // Asserted before the first element is used, as indexing an empty vector would be
        // undefined.
        ASSERT_EQ(1u, source.m_tableNames.size());
        EXPECT_EQ("evidence", std::string(source.m_tableNames[0].c_str()));
        ASSERT_EQ(1u, source.m_banks.size());
        EXPECT_EQ("banks/a&b", source.m_banks[0].m_path);
        EXPECT_EQ(encrypted ? "table-secret" : "", source.m_banks[0].m_authorization.password);
    }
}

// Lengths are strength / 8 rounded down, plus one for the exact name "DES": 56 gives 8 for "DES"
// but 7 for "des", and 135 gives 16. A strength of 0 gives an empty key, which also passes the
// character check.
TEST(StorageExportConfiguration, TableKeys)
{
    struct
    {
        std::string algorithm;
        uint16_t strength;
        size_t length;
    } const cases[] = {{"AES", 256, 32}, {"DES", 56, 8}, {"des", 56, 7}, {"AES", 0, 0}, {"AES", 135, 16}};
    for (const auto& c : cases)
    {
        const std::string key = GenerateTableKey(c.algorithm, c.strength);
        EXPECT_EQ(c.length, key.size()) << c.algorithm << c.strength;
        EXPECT_EQ(std::string::npos,
                  key.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    }
    // Two random keys of 32 characters practically never match, so a failure here means that the
    // generator repeats itself.
    EXPECT_NE(GenerateTableKey("AES", 256), GenerateTableKey("AES", 256));
}
} // namespace
} // namespace NmToolkit
