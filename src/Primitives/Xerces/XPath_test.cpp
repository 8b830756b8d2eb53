/*
 * Checks XPath selection through the document and node wrappers, partly against xmllint on the
 * same text and partly against fixed counts and names. Small documents are loaded from strings,
 * selected from, and compared by text form, name or DOM node. Further tests pin which paths are
 * answered on the DOM and which go to the engine, and that bad expressions end in error code 8.
 * The last ones change documents between selections, or use a context node of another document, to
 * show that the engine's copy matches the DOM being asked.
 */
#include "Platform/XPath/XPathDirect.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/ToolkitConfigFixture.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Primitives/Xerces/XPathTestSupport.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMEntityReference.hpp>

#include <fstream>
#include <functional>

using namespace NmXerces;
using NmXercesTest::Dump;
using NmXercesTest::Xmllint;

namespace
{
std::shared_ptr<CmXmlDocumentWrapper> Load(const std::string& xml)
{
    return CmXmlWrapper().LoadXml(xml);
}

// Names come back as written in the document, prefix included, and in the order of the selection,
// so one comparison checks both content and order.
std::vector<std::string> Names(const node_list_t& nodes)
{
    std::vector<std::string> names;
    for (const auto& node : nodes)
        names.push_back(node->GetName());
    return names;
}

// Runs the action and turns a CmXmlError into its code. The value 0xFFFFFFFF means that nothing
// was thrown, so a missing error shows up as a wrong code; exceptions of other types pass through
// to the test.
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
    // Context node for the relative cases below, which xmllint can only be asked as absolute
    // paths.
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
        // A null second entry means an expression that reads the same from the document, so both
        // sides get it unchanged. Otherwise the node wrapper takes the relative form and xmllint
        // the absolute one: \"../provider\" from config is /toolkit/provider.
        const node_list_t nodes =
            fromDocument == nullptr ? document->SelectNodes(expression) : config->SelectNodes(expression);
        // Stops here on an empty list, because front() below needs an element and two empty texts
        // would compare equal.
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(Xmllint(file, fromDocument == nullptr ? expression : fromDocument), Dump(nodes));
        const auto first =
            fromDocument == nullptr ? document->SelectSingleNode(expression) : config->SelectSingleNode(expression);
        ASSERT_NE(first, nullptr);
        // The single selection must stop at the first node in document order, so it is compared
        // with the head of the full list by DOM node, not by wrapper.
        EXPECT_EQ(nodes.front()->GetNode(), first->GetNode());
    }
}

TEST(XmlXPath, ResultsHoldEachNodeOnceInDocumentOrder)
{
    // The \"//\" already visits the document node, r, a and d, and each of them offers its own
    // descendants: d is reached four times and r twice, yet each may be listed once only.
    EXPECT_EQ((std::vector<std::string>{"r", "a", "d"}),
              Names(Load("<r><a><d/></a></r>")->SelectNodes("//descendant-or-self::*")));

    // Positions count along the step's axis: nearest first on reverse axes.
    const std::string xml = "<r><a i='1'><b i='2'/><c i='3'><b i='4'/></c></a><b i='5'/><a i='6'><c i='7'/></a></r>";
    NmTestSupport::CmTempDirectory directory;
    const std::string file = directory / "order.xml";
    std::ofstream(file) << xml;
    const auto document = Load(xml);
    for (const char* expression :
         {"//b/following::*[1]", "//b/following::*[2]", "/r/descendant::*[2]", "//a/descendant::*[last()]",
          "//a/descendant::b[1]/@i", "//c/preceding::*[1]", "//b/ancestor::*[1]", "//*[@i='4']/ancestor-or-self::*[2]",
          "//c/preceding-sibling::*[1] | //a/following-sibling::*[1]", "//descendant-or-self::node()/b",
          "//b/following::*/descendant-or-self::*"})
    {
        SCOPED_TRACE(expression);
        const node_list_t nodes = document->SelectNodes(expression);
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(Xmllint(file, expression), Dump(nodes));
        const auto first = document->SelectSingleNode(expression);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(nodes.front()->GetNode(), first->GetNode());
    }
}

TEST(XmlXPath, SimplePathsAreWalkedByName)
{
    const auto config = Load("<config><provider>a</provider></config>");
    // The first step of an absolute path must name the root element; a provider under a root of
    // another name does not count.
    EXPECT_EQ(nullptr, config->SelectSingleNode("/toolkit/provider"));
    EXPECT_TRUE(config->SelectNodes("/toolkit").empty());

    const auto toolkit = Load("<toolkit><provider>first</provider><provider>second</provider></toolkit>");
    std::string value;
    ASSERT_TRUE(toolkit->SelectSingleNode("/toolkit/provider")->GetValue(value));
    EXPECT_EQ("first", value);
    // A path of one step selects the root element itself, not something below it.
    EXPECT_EQ(toolkit->GetRootNode()->GetNode(), toolkit->SelectSingleNode("/toolkit")->GetNode());

    const auto grouped = Load("<r><a><b i='1'/><b i='2'/></a><b i='x'/><a><b i='3'/></a></r>");
    // A relative path asked of the document starts at the root element: counted from the document
    // node, whose only child element is r, \"a\" would find nothing.
    EXPECT_EQ((std::vector<std::string>{"a", "a"}), Names(grouped->SelectNodes("a")));
    std::vector<std::string> order;
    // The b with i='x' is a child of r and not of an a, so it must be left out although it stands
    // between the two groups.
    for (const auto& b : grouped->SelectNodes("a/b"))
    {
        ASSERT_TRUE(b->GetAttributeValue("i", value));
        order.push_back(value);
    }
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), order);
    // An absolute path gives the same nodes when asked of a node wrapper.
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
    // The binding's prefix need not occur in the document. Only the namespace name counts, so d:a
    // finds the element written as plain a.
    EXPECT_EQ(1u, document->SelectNodes("d:a", bindings).size());
    // Prefixes declared in scope at the context node resolve without bindings.
    EXPECT_EQ((std::vector<std::string>{"p:b"}), Names(document->SelectNodes("p:b")));
    // A binding wins over the document's declaration of the same prefix.
    EXPECT_TRUE(document->SelectNodes("p:b", {{"p", "urn:other"}}).empty());
}

// "//" and attribute tests are answered on the DOM as the engine answers them; every other form
// goes to the engine, as do documents holding what only the engine's copy answers.
TEST(XmlXPath, DirectPathsTakeOneFormOnly)
{
    // An unprefixed name in a path means no namespace, so //a finds three elements: the first a,
    // the one with p:k, and the one inside c. The p:a and the a in urn:d are passed over, and p:k
    // does not satisfy [@k], which leaves two for //a[@k].
    const auto document = Load("<r xmlns:p='urn:p'><a k='1'><b/></a><p:a k='1'/><a p:k='1' m=''/>"
                               "<a xmlns='urn:d' k='1'/><c><a k='2'><b/></a></c></r>");
    xercesc::DOMElement* root = document->GetDocument()->getDocumentElement();
    // (expression, answered on the DOM, how many the selection holds)
    const std::tuple<const char*, bool, size_t> cases[] = {
        {"//a", true, 3},
        {"//a[@k='1']", true, 1},
        {"//a[@k=\"2\"]/b", true, 1},
        {"//a[@k]", true, 2},
        {"//a[@m='']", true, 1},
        {"//a[@k][@m]", true, 0},
        {"/r//b", true, 2},
        {"c//b", true, 1},
        {"//r/c/a[@k='2']", true, 1},
        {"//a[ @k='1']", false, 1},
        {"//a[@k = '1']", false, 1},
        {"//*[@k='1']", false, 3},
        {"//a[1]", false, 2},
        {"//p:a", false, 1},
        {"//a[@p:k='1']", false, 1},
        {"//a[@xmlns]", false, 0},
        {".//b", false, 2},
        {"//a[@k='1' or @k='2']", false, 2},
        {"//a[@k='\xC3\xA9']", false, 0},
        {"//a-b", false, 0},
    };
    for (const auto& [expression, direct, count] : cases)
    {
        SCOPED_TRACE(expression);
        std::vector<xercesc::DOMNode*> nodes;
        // The flag tells only who answers. The count goes through the whole selection, so a form
        // refused here must still give its nodes by way of the engine.
        EXPECT_EQ(direct, NmPlatform::SelectDirectly(*root, expression, false, nodes));
        EXPECT_EQ(count, document->SelectNodes(expression).size());
    }
    // Malformed paths must be refused here, not answered in part, so that the engine gets to
    // report them.
    for (const char* malformed : {"//", "//a/", "//a[@k='1'", "//a[@k='1\"]", "//a[@]"})
    {
        SCOPED_TRACE(malformed);
        std::vector<xercesc::DOMNode*> nodes;
        EXPECT_FALSE(NmPlatform::SelectDirectly(*root, malformed, false, nodes));
        EXPECT_EQ(8u, ErrorCode([&] { document->SelectNodes(malformed); }));
    }

    // An attribute as context node, and an entity reference on the way: the engine answers.
    std::vector<xercesc::DOMNode*> nodes;
    EXPECT_FALSE(
        NmPlatform::SelectDirectly(*root->getFirstElementChild()->getAttributeNode(u"k"), "//a", false, nodes));
    const auto created = CmXmlWrapper::CreateDocument("r");
    created->GetRootNode()->AddChild("a");
    xercesc::DOMDocument& dom = *created->GetDocument();
    // The a stands before the entity reference in the tree, so a walk could already hold a match
    // when it meets the reference. The refusal must still leave no partial selection in the list.
    dom.getDocumentElement()->appendChild(dom.createEntityReference(u"e"));
    EXPECT_FALSE(NmPlatform::SelectDirectly(*dom.getDocumentElement(), "//a", false, nodes));
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(1u, created->SelectNodes("//a").size());
}

TEST(XmlXPath, EngineFailuresAreCode8)
{
    const auto document = Load("<r><a-b/><a/><a/></r>");
    // A hyphen is a name character in XPath, so this is one element name and not a subtraction,
    // which would give a number.
    EXPECT_EQ(1u, document->SelectNodes("a-b").size());
    EXPECT_EQ(1u, document->SelectNodes("a[1]").size());
    // The failures differ in kind but share one code: broken syntax, a number instead of nodes
    // (count), an undeclared prefix, functions the engine does not offer, and an unbound variable.
    for (const char* expression : {"a/", "", "a[", "count(a)", "x:a", "foo()", "document('x')", "$v"})
    {
        SCOPED_TRACE(expression);
        EXPECT_EQ(8u, ErrorCode([&] { document->SelectNodes(expression); }));
        // The node wrapper and the single selection must report the same code as the document's
        // list.
        EXPECT_EQ(8u, ErrorCode([&] { document->GetRootNode()->SelectSingleNode(expression); }));
    }
}

TEST(XmlXPath, EngineMessagesStayOffStandardError)
{
    const auto document = Load("<r/>");
    // Capturing starts after the load, so that only output of the selection is looked at.
    testing::internal::CaptureStderr();
    try
    {
        document->SelectNodes("a[");
    }
    catch (const CmXmlError& error)
    {
        // The missing bracket must be named in the exception, which shows that the engine's own
        // message travels there.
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
    // Added after a selection has already run, so the next count must include it.
    root->AddChild("a")->SetAttributeValue("k", "1");
    EXPECT_EQ(2u, document->SelectNodes("a[@k='1']").size());

    // SelectFromNode needs a context node, so a wrapper holding none has to fail earlier, with
    // CmIntegrityError and not with the error for bad expressions.
    CmXmlNodeWrapper empty(document, nullptr);
    EXPECT_THROW(empty.SelectNodes("a"), NmError::CmIntegrityError);
    EXPECT_THROW(empty.SelectSingleNode("a"), NmError::CmIntegrityError);
}

TEST(XmlXPath, SelectionsSeeEveryChangeMadeThroughTheNodes)
{
    // (change after a first engine selection, expression, what it selects before and after)
    struct SmChange
    {
        const char* m_name;
        std::function<void(const std::shared_ptr<CmXmlDocumentWrapper>&)> m_change;
        const char* m_expression;
        size_t m_before;
        size_t m_after;
    };
    // The import case captures this document by reference, so it has to outlive the table of
    // changes.
    const auto other = Load("<o><a k='1'>t</a></o>");
    // In the copy case //a[1] means the first a of each parent: one before, and two after, because
    // b gains a copy while r keeps its own. Had the node been moved, the count would stay at 1.
    const SmChange changes[] = {
        {"attribute value",
         [](const auto& document) { document->SelectSingleNode("/r/a")->SetAttributeValue("k", "2"); }, "a[@k='2']", 0,
         1},
        {"new attribute", [](const auto& document) { document->SelectSingleNode("/r/b")->SetAttributeValue("k", "1"); },
         "*[@k='1']", 1, 2},
        {"text", [](const auto& document) { document->SelectSingleNode("/r/a")->SetValue("u"); }, "*[.='u']", 0, 1},
        {"new text", [](const auto& document) { document->SelectSingleNode("/r/b")->SetValue("t"); }, "*[.='t']", 1, 2},
        {"child", [](const auto& document) { document->GetRootNode()->AddChild("c"); }, "*[last()][self::c]", 0, 1},
        {"copy",
         [](const auto& document) { document->SelectSingleNode("/r/b")->AddChild(document->SelectSingleNode("/r/a")); },
         "//a[1]", 1, 2},
        {"import", [&](const auto& document) { document->GetRootNode()->AddChild(other->GetRootNode()); },
         "//a[@k='1']", 1, 2},
    };
    for (const SmChange& change : changes)
    {
        SCOPED_TRACE(change.m_name);
        // Each change gets a fresh document, so no count depends on the changes before it.
        const auto document = Load("<r><a k='1'>t</a><b/></r>");
        // Where the engine answers, this first selection makes its copy of the document. A change
        // that left that copy in use would show below as the old count.
        EXPECT_EQ(change.m_before, document->SelectNodes(change.m_expression).size());
        change.m_change(document);
        EXPECT_EQ(change.m_after, document->SelectNodes(change.m_expression).size());
        EXPECT_EQ(change.m_after, document->GetRootNode()->SelectNodes(change.m_expression).size());
    }
}

TEST(XmlXPath, ContextNodesOfAnotherDocumentAreAnsweredThere)
{
    const auto mine = Load("<r><a/></r>");
    const auto theirs = Load("<s><a/><a/></s>");
    // The position test sends this to the engine, so a copy of mine already exists when the
    // foreign node is asked about.
    EXPECT_EQ(1u, mine->SelectNodes("a[1]").size());
    // A wrapper pairing this document with a node of the other one.
    const CmXmlNodeWrapper foreign(mine, theirs->GetRootNode()->GetNode());
    // The position test matters here too: a plain \"a\" would be walked from the context node and
    // never reach the choice between the two documents' copies. An answer from mine could not hold
    // two nodes.
    const node_list_t nodes = foreign.SelectNodes("a[position() > 0]");
    ASSERT_EQ(2u, nodes.size());
    // The nodes handed out belong to the DOM of theirs itself, not to the copy made for the
    // selection.
    EXPECT_EQ(theirs->GetRootNode()->GetNode(), nodes.front()->GetNode()->getParentNode());
}
