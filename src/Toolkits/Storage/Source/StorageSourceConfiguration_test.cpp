/*
 * Checks how configuration text becomes a storage source's record, from the argument named in a
 * fault to the authorization a bank receives. Source wraps a fragment in the toolkit and config
 * elements, Bank writes one bank element, and Load parses the finished text into a fresh record,
 * so no state passes from case to case. The reset test instead parses twice into one record. Bank
 * paths are handled as text only, so no directory or server has to exist.
 */
#include "Toolkits/Storage/Source/StorageSourceConfiguration.h"

#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ConfigurationReaderTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using namespace NmToolkit;

// The fragment goes in unescaped, so a case can pass any markup and must write entities itself
// where it needs them.
std::string Source(const std::string& config)
{
    return "<toolkit type=\"source\"><provider>qvts</provider><config>" + config + "</config></toolkit>";
}

SmStorageSourceConfiguration Load(const std::string& text)
{
    SmStorageSourceConfiguration configuration;
    LoadStorageSourceConfiguration(text, configuration);
    return configuration;
}

// An empty password leaves out the whole authorization element, which gives a bank with none of
// its own.
std::string Bank(const std::string& path, const std::string& password = "")
{
    std::string bank = "<bank><path>" + path + "</path>";
    if (!password.empty())
        bank += "<authorization method=\"basic\"><user_name>u</user_name><password>" + password +
                "</password></authorization>";
    return bank + "</bank>";
}

// Texts that cannot be read, with the argument the error names. Several tables may only be
// stepped along the media or recording-sequence column.
TEST(StorageSourceConfiguration, FaultsNameWhatIsMissing)
{
    // The second text is broken XML, and such faults are translated to the table name path. The
    // fourth has its table beside get_source and not inside it, so the nested layout finds none,
    // yet the error names the direct path.
    const struct
    {
        std::string text;
        std::string argument;
    } cases[] = {
        {"", "Configuration"},
        {"<toolkit><config>", "/toolkit/config/table/name"},
        {Source(""), "/toolkit/config/table"},
        {Source("<get_source><toolkit type=\"generic\"/></get_source><table><name>a</name></table>"),
         "/toolkit/config/table"},
        {Source("<table/>"), "/toolkit/config/table/name"},
        {Source("<table><name>a</name><name/></table>"), "/toolkit/config/table/name"},
        {Source("<table column=\"Motion_Sequence\"><name>a</name><name>b</name></table>"),
         "/toolkit/config/table[column]"},
        {Source("<table column=\"motion_level_grid\"><name>a</name><name>b</name></table>"),
         "/toolkit/config/table[column]"},
        {Source("<table><name>a</name><bank><path/></bank></table>"), "/toolkit/config/table/bank/path"},
        {Source("<get_source><toolkit/><table><name>a</name><bank><path/></bank></table></get_source>"),
         "/toolkit/config/get_source/table/bank/path"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        NmToolkitTest::ExpectInvalidArgument([&] { Load(c.text); }, 2,
                                             "Expected a value for argument '" + c.argument + "'!", "");
    }
}

TEST(StorageSourceConfiguration, TableAttributesSetArchivesAndNavigation)
{
    // "Recorded_Signatures" is one of the column kinds but not one the parser accepts for
    // navigation, so it ends as media like an unknown name.
    const struct
    {
        // Each non-empty text starts with a blank, because it is joined straight onto the element
        // name.
        std::string attributes;
        bool includeArchives;
        storage_column_t navigation;
    } cases[] = {
        {"", true, StorageColumnMedia},
        {" include_archives=\"NO\"", false, StorageColumnMedia},
        {" include_archives=\"false\"", true, StorageColumnMedia},
        {" column=\"RECORDING_SEQUENCE\"", true, StorageColumnRecordingSequence},
        {" column=\"Motion_Sequence\"", true, StorageColumnMotionSequence},
        {" column=\"motion_level_grid\"", true, StorageColumnMotionLevelGrid},
        {" column=\"Recorded_Signatures\"", true, StorageColumnMedia},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const auto configuration = Load(Source("<table" + c.attributes + "><name>Cam 1</name></table>"));
        EXPECT_EQ(c.includeArchives, configuration.m_includeArchives);
        EXPECT_EQ(c.navigation, configuration.m_navigationColumn);
        EXPECT_FALSE(configuration.m_nestedSource);
        ASSERT_EQ(1u, configuration.m_tableNames.size());
        // Compared through str(), so that the letter case of the name is checked as well.
        EXPECT_EQ("Cam 1", configuration.m_tableNames[0].str());
    }
}

// The nested toolkit becomes a document of its own, keeping its type and element children but
// not the text between them; the table then sits beside it.
TEST(StorageSourceConfiguration, NestedToolkitIsSerialisedAndItsTableRead)
{
    const auto configuration = Load(
        Source("<get_source><toolkit type=\"generic\" extra=\"x\">text<provider>kln</provider>more<config><lookup "
               "name=\"db\"/></config></toolkit><table include_archives=\"no\"><name>a</name><name>B</name></table>"
               "</get_source>"));
    EXPECT_TRUE(configuration.m_nestedSource);
    EXPECT_FALSE(configuration.m_includeArchives);
    ASSERT_EQ(2u, configuration.m_tableNames.size());
    // The table was written as "B"; comparing the name itself ignores case, so "b" matches.
    EXPECT_EQ("b", configuration.m_tableNames[1]);

    // Parsed again and not compared as text, so the layout the serialiser chooses does not matter.
    const auto nested = NmXerces::CmXmlWrapper().LoadXml(configuration.m_nestedToolkit);
    const auto root = nested->GetRootNode();
    std::string value;
    EXPECT_EQ("toolkit", root->GetName());
    EXPECT_TRUE(root->GetAttributeValue("type", value));
    EXPECT_EQ("generic", value);
    // Attributes other than type are dropped.
    EXPECT_FALSE(root->GetAttributeValue("extra", value));
    // The root has no value because the pieces "text" and "more" around the children were not
    // copied.
    EXPECT_FALSE(root->GetValue(value));
    ASSERT_TRUE(nested->SelectSingleNode("/toolkit/provider")->GetValue(value));
    EXPECT_EQ("kln", value);
    // A copied child brings its descendants and their attributes with it.
    EXPECT_TRUE(nested->SelectSingleNode("/toolkit/config/lookup[@name='db']"));
}

// Reset clears what a parse appends to, so that the next parse of the same text does not double it.
TEST(StorageSourceConfiguration, ResetLetsTheSameTextBeParsedAgain)
{
    // Archives are switched off here so that the return to the default after Reset can be seen.
    const std::string text = Source("<table include_archives=\"no\"><name>a</name>" + Bank("/b") + "</table>");
    SmStorageSourceConfiguration configuration;
    LoadStorageSourceConfiguration(text, configuration);
    configuration.Reset();
    EXPECT_TRUE(configuration.m_includeArchives);
    EXPECT_TRUE(configuration.m_tableNames.empty());
    EXPECT_TRUE(configuration.m_banks.empty());
    LoadStorageSourceConfiguration(text, configuration);
    EXPECT_EQ(1u, configuration.m_tableNames.size());
    EXPECT_EQ(1u, configuration.m_banks.size());
    EXPECT_FALSE(configuration.m_includeArchives);
}

// Each bank gets its own password, whatever characters its path holds; a path written to
// select another bank's authorization selects nothing. Alternate ids are new GUID texts.
TEST(StorageSourceConfiguration, BanksTakeTheAuthorizationOfTheirOwnPath)
{
    // Placed between quotes in an XPath, this text would close the literal and add a condition
    // that holds for every bank. Compared as text it matches its own bank alone, which has no
    // authorization.
    const std::string crafted = "a\" or \"1\"=\"1";
    const auto configuration =
        Load(Source("<table><name>a</name>" + Bank("/banks/one", "first") + Bank("/banks/q&quot;uote", "second") +
                    Bank("/banks/it's", "third") + Bank("/banks/x]y", "fourth") + Bank("/banks/plain") +
                    Bank("a&quot; or &quot;1&quot;=&quot;1") + "</table>"));
    const struct
    {
        std::string path;
        std::string password;
    } expected[] = {
        {"/banks/one", "first"},  {"/banks/q\"uote", "second"}, {"/banks/it's", "third"},
        {"/banks/x]y", "fourth"}, {"/banks/plain", ""},         {crafted, ""},
    };
    ASSERT_EQ(std::size(expected), configuration.m_banks.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(expected[i].path, configuration.m_banks[i].m_path);
        EXPECT_EQ(expected[i].password, configuration.m_banks[i].m_authorization.password);
        // A GUID text without braces has 32 digits and 4 dashes.
        EXPECT_EQ(36u, configuration.m_banks[i].m_alternateId.size());
        ids.insert(configuration.m_banks[i].m_alternateId);
    }
    // A set drops duplicates, so the sizes agree only if all ids differ.
    EXPECT_EQ(std::size(expected), ids.size());
}

// Two bank elements of one path share the first authorization written for it.
TEST(StorageSourceConfiguration, BanksOfOnePathShareItsFirstAuthorization)
{
    // The search passes over the first bank, which has no authorization, and stops at the second,
    // so "last" is not used even for the bank that holds it.
    const auto configuration =
        Load(Source("<table><name>a</name>" + Bank("/b") + Bank("/b", "later") + Bank("/b", "last") + "</table>"));
    ASSERT_EQ(3u, configuration.m_banks.size());
    for (const auto& bank : configuration.m_banks)
        EXPECT_EQ("later", bank.m_authorization.password);
}

// The authorization reader's own faults pass on.
TEST(StorageSourceConfiguration, AFaultyAuthorizationIsReported)
{
    // The path in the message starts at the authorization element, because that element is handed
    // to its reader as a text of its own.
    NmToolkitTest::ExpectInvalidArgument(
        []
        { Load(Source("<table><name>a</name><bank><path>/b</path><authorization method=\"basic\"/></bank></table>")); },
        2, "Expected a value for argument '/authorization/user_name'!", "");
}
} // namespace
