#include "Primitives/Common/GenericError.h"
#include "TestSupport/ToolkitConfigFixture.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace NmXerces;

namespace
{
std::shared_ptr<CmXmlDocumentWrapper> Load(const std::string& xml)
{
    return CmXmlWrapper().LoadXml(xml);
}

std::vector<std::string> Names(const node_list_t& nodes)
{
    std::vector<std::string> names;
    for (const auto& node : nodes)
        names.push_back(node->GetName());
    return names;
}

// What xmllint prints for the nodes: each node's text form (an attribute as " name=\"value\""), one
// line each.
std::string Dump(const node_list_t& nodes)
{
    std::string text;
    for (const auto& node : nodes)
    {
        std::string value;
        if (node->GetNode()->getNodeType() == xercesc::DOMNode::ATTRIBUTE_NODE && node->GetValue(value))
            text += " " + node->GetName() + "=\"" + value + "\"\n";
        else
            text += node->ToString("UTF-8") + "\n";
    }
    return text;
}

std::string Xmllint(const std::string& file, const std::string& xpath)
{
    return NmTestSupport::CommandOutput("xmllint --xpath \"" + xpath + "\" '" + file + "'");
}

uint32_t ErrorCode(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CmXmlError& error)
    {
        return error.GetErrorCode();
    }
    return 0xFFFFFFFF;
}
} // namespace

TEST(XmlXPath, SelectionsMatchXmllint)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string file = directory / "config.xml";
    std::ofstream(file) << NmXercesTest::ToolkitConfiguration;
    const auto document = Load(NmXercesTest::ToolkitConfiguration);
    const auto config = document->SelectSingleNode("/toolkit/config");
    ASSERT_NE(config, nullptr);

    // (expression from the config element, the same selection from the document for xmllint)
    const std::pair<const char*, const char*> cases[] = {
        {"/toolkit/config/table[column]", nullptr},
        {"/toolkit/config/table[@name='live']/column", nullptr},
        {"//column[@type='int64']", nullptr},
        {"/toolkit/config/table[2]", nullptr},
        {"/toolkit/config/table[last()]/column[1]", nullptr},
        {"//camera[stream/@codec='h264']/name", nullptr},
        {"/toolkit/config/*[starts-with(name(), 'time')]", nullptr},
        {"//column[not(@index)] | //stream[@index='1']", nullptr},
        {"//name/text()", nullptr},
        {"/toolkit/config/table/@name", nullptr},
        {"//stream[@codec='h265']/ancestor::*", nullptr},
        {"//camera[3]/preceding-sibling::camera", nullptr},
        {"/toolkit/provider", nullptr},
        {"/toolkit/config/table/column", nullptr},
        {".//stream", "/toolkit/config//stream"},
        {"table/column", "/toolkit/config/table/column"},
        {"../provider", "/toolkit/provider"},
        {"camera[name='Loading bay']/device_id", "/toolkit/config/camera[name='Loading bay']/device_id"},
        {"index/device_id[. = ../../camera/device_id]", "/toolkit/config/index/device_id[. = ../../camera/device_id]"},
    };
    for (const auto& [expression, fromDocument] : cases)
    {
        SCOPED_TRACE(expression);
        const node_list_t nodes =
            fromDocument == nullptr ? document->SelectNodes(expression) : config->SelectNodes(expression);
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(Xmllint(file, fromDocument == nullptr ? expression : fromDocument), Dump(nodes));
        const auto first =
            fromDocument == nullptr ? document->SelectSingleNode(expression) : config->SelectSingleNode(expression);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(nodes.front()->GetNode(), first->GetNode());
    }
}

TEST(XmlXPath, SimplePathsAreWalkedByName)
{
    const auto config = Load("<config><provider>a</provider></config>");
    EXPECT_EQ(nullptr, config->SelectSingleNode("/toolkit/provider"));
    EXPECT_TRUE(config->SelectNodes("/toolkit").empty());

    const auto toolkit = Load("<toolkit><provider>first</provider><provider>second</provider></toolkit>");
    std::string value;
    ASSERT_TRUE(toolkit->SelectSingleNode("/toolkit/provider")->GetValue(value));
    EXPECT_EQ("first", value);
    EXPECT_EQ(toolkit->GetRootNode()->GetNode(), toolkit->SelectSingleNode("/toolkit")->GetNode());

    const auto grouped = Load("<r><a><b i='1'/><b i='2'/></a><b i='x'/><a><b i='3'/></a></r>");
    EXPECT_EQ((std::vector<std::string>{"a", "a"}), Names(grouped->SelectNodes("a")));
    std::vector<std::string> order;
    for (const auto& b : grouped->SelectNodes("a/b"))
    {
        ASSERT_TRUE(b->GetAttributeValue("i", value));
        order.push_back(value);
    }
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), order);
    EXPECT_EQ(3u, grouped->GetRootNode()->SelectNodes("/r/a/b").size());
}

TEST(XmlXPath, NamespacesSendExpressionsToTheEngine)
{
    const auto document = Load("<r xmlns='urn:d' xmlns:p='urn:p'><a/><p:b/></r>");
    // Names compare as written on the walk, so the default namespace does not matter there.
    EXPECT_EQ(1u, document->SelectNodes("a").size());
    // With bindings the engine answers, and an unprefixed name means no namespace.
    const namespace_list_t bindings = {{"d", "urn:d"}};
    EXPECT_TRUE(document->SelectNodes("a", bindings).empty());
    EXPECT_EQ(1u, document->SelectNodes("d:a", bindings).size());
    // Prefixes declared in scope at the context node resolve without bindings.
    EXPECT_EQ((std::vector<std::string>{"p:b"}), Names(document->SelectNodes("p:b")));
    // A binding wins over the document's declaration of the same prefix.
    EXPECT_TRUE(document->SelectNodes("p:b", {{"p", "urn:other"}}).empty());
}

TEST(XmlXPath, EngineFailuresAreCode8)
{
    const auto document = Load("<r><a-b/><a/><a/></r>");
    EXPECT_EQ(1u, document->SelectNodes("a-b").size());
    EXPECT_EQ(1u, document->SelectNodes("a[1]").size());
    for (const char* expression : {"a/", "", "a[", "count(a)", "x:a", "foo()", "document('x')", "$v"})
    {
        SCOPED_TRACE(expression);
        EXPECT_EQ(8u, ErrorCode([&] { document->SelectNodes(expression); }));
        EXPECT_EQ(8u, ErrorCode([&] { document->GetRootNode()->SelectSingleNode(expression); }));
    }
}

TEST(XmlXPath, EngineMessagesStayOffStandardError)
{
    const auto document = Load("<r/>");
    testing::internal::CaptureStderr();
    try
    {
        document->SelectNodes("a[");
    }
    catch (const CmXmlError& error)
    {
        EXPECT_NE(std::string(error.what()).find("']'"), std::string::npos) << error.what();
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(XmlXPath, SelectionsSeeChangesAndNodesWithoutNodeFail)
{
    const auto document = CmXmlWrapper::CreateDocument("r");
    const auto root = document->GetRootNode();
    root->AddChild("a")->SetAttributeValue("k", "1");
    EXPECT_EQ(1u, document->SelectNodes("a[@k='1']").size());
    root->AddChild("a")->SetAttributeValue("k", "1");
    EXPECT_EQ(2u, document->SelectNodes("a[@k='1']").size());

    CmXmlNodeWrapper empty(document, nullptr);
    EXPECT_THROW(empty.SelectNodes("a"), NmError::CmIntegrityError);
    EXPECT_THROW(empty.SelectSingleNode("a"), NmError::CmIntegrityError);
}
