#include "Database/Records/RapidXmlUtils.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <vector>

using NmDatabase::XML::RapidXmlUtils;

namespace
{
const char Document[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<bank version=\"1.2\" mode=\"x\">\n"
                        "  <flag>TRUE</flag><other>False</other><bad>yes</bad>\n"
                        "  <number>  42  </number><suffix>42abc</suffix><letters>abc</letters>\n"
                        "  <negative>-7</negative><blank>   </blank><empty/>\n"
                        "  <digits18>\t999999999999999999\n</digits18><digits19>9223372036854775807</digits19>\n"
                        "  <beyond>99999999999999999999</beyond><below>-99999999999999999999</below>\n"
                        "  <plus>+5</plus><zeros>000000000000000000012</zeros>\n"
                        "  <!-- a comment is no element -->\n"
                        "</bank>\n";

// The parsed document, after xmllint, a tool this code did not write, found it well-formed.
struct SmDocument
{
    std::vector<char> text;
    rapidxml::xml_document<char> document;
    SmDocument()
        : text(std::begin(Document), std::end(Document))
    {
        NmTestSupport::CmTempDirectory folder;
        std::ofstream(folder / "bank.xml") << Document;
        int status = -1;
        NmTestSupport::CommandOutput("xmllint --noout " + NmTestSupport::ShellQuoted(folder / "bank.xml"), &status);
        EXPECT_EQ(0, status);
        document.parse<0>(text.data());
    }
    RapidXmlUtils::node_t& Root() { return *document.first_node(); }
    RapidXmlUtils::node_t& Child(const char* name) { return *Root().first_node(name); }
};
} // namespace

TEST(RapidXmlUtils, ValuesReadAsTheFilesMeanThem)
{
    SmDocument xml;
    EXPECT_TRUE(RapidXmlUtils::XMLReadBoolean(xml.Child("flag")));
    EXPECT_FALSE(RapidXmlUtils::XMLReadBoolean(xml.Child("other")));
    const std::pair<const char*, int64_t> numbers[] = {{"number", 42},
                                                       {"suffix", 42},
                                                       {"letters", 0},
                                                       {"negative", -7},
                                                       {"digits18", 999'999'999'999'999'999},
                                                       {"digits19", std::numeric_limits<int64_t>::max()},
                                                       {"beyond", std::numeric_limits<int64_t>::max()},
                                                       {"below", std::numeric_limits<int64_t>::min()},
                                                       {"plus", 5},
                                                       {"zeros", 12}};
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(value, RapidXmlUtils::XMLReadNumber(xml.Child(name))) << name;
    for (const char* name : {"blank", "empty"})
    {
        try
        {
            RapidXmlUtils::XMLReadNumber(xml.Child(name));
            ADD_FAILURE() << name;
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_STREQ("Error reading number from ", error.what()) << name;
        }
    }
    try
    {
        RapidXmlUtils::XMLReadBoolean(xml.Child("bad"));
        ADD_FAILURE();
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("Error reading boolean value must be either 'true' or 'false' but was yes", error.what());
    }
    EXPECT_EQ("", RapidXmlUtils::XMLReadString(xml.Child("empty")));
    ASSERT_NE(nullptr, RapidXmlUtils::FindAttribute(xml.Root(), "version"));
    EXPECT_EQ("1.2", RapidXmlUtils::XMLReadString(*RapidXmlUtils::FindAttribute(xml.Root(), "version")));
    EXPECT_EQ(nullptr, RapidXmlUtils::FindAttribute(xml.Root(), "Version"));
}

TEST(RapidXmlUtils, ReadCallsHandlersInOrderAndRefusesStrangersWhenStrict)
{
    SmDocument xml;
    std::vector<std::string> seen;
    const RapidXmlUtils::handlers_t handlers = {
        {"number", [&](RapidXmlUtils::node_t& node) { seen.push_back(std::string(node.name())); }},
        {"flag", [&](RapidXmlUtils::node_t& node) { seen.push_back(std::string(node.name())); }},
    };
    RapidXmlUtils::Read(xml.Root(), handlers, false);
    EXPECT_EQ((std::vector<std::string>{"flag", "number"}), seen);
    try
    {
        RapidXmlUtils::Read(xml.Root(), handlers, true);
        ADD_FAILURE();
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("Error reading 'bank' node!", error.what());
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_EQ("Node 'other' is not allowed.", error.GetInnerError()->GetMessage());
    }
    // A handler's own failure is wrapped the same way.
    const RapidXmlUtils::handlers_t failing = {
        {"bad", [](RapidXmlUtils::node_t& node) { RapidXmlUtils::XMLReadBoolean(node); }}};
    EXPECT_THROW(RapidXmlUtils::Read(xml.Root(), failing, false), NmError::CmError);
}
