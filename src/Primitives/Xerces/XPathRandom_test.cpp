// Random XPath 1.0 location paths over random documents, each answered as xmllint answers it.
#include "Platform/XPath/XPathDirect.h"
#include "Platform/XPath/XPathDocument.h"
#include "Primitives/Xerces/SimplePath.h"
#include "Primitives/Xerces/XPathTestSupport.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMElement.hpp>

#include <fstream>
#include <random>

namespace
{
// Draws from the engine's raw output only, so every standard library makes the same cases.
class CmDraw
{
public:
    explicit CmDraw(uint32_t seed)
        : m_engine(seed)
    {
    }
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(m_engine() % bound); }
    bool OneIn(uint32_t chance) { return Below(chance) == 0; }
    template <size_t N> const char* Pick(const char* const (&choices)[N]) { return choices[Below(N)]; }

private:
    std::mt19937 m_engine;
};

const char* const ElementNames[] = {"a", "b", "c", "d"};

// Elements of a few names, some with attributes (k, then m) and text, no white space between.
// With `namespaced`, some elements are in the prefixed namespace declared at the root or in a
// default one (which their children inherit, unless they undeclare it), some attributes too.
void WriteElement(CmDraw& draw, int depth, std::string& xml, bool namespaced = false)
{
    std::string name = draw.Pick(ElementNames);
    if (namespaced && draw.OneIn(5))
        name = "p:" + name;
    xml += "<" + name;
    if (namespaced && draw.OneIn(5))
        xml += draw.OneIn(2) ? " xmlns='urn:d'" : " xmlns=''";
    if (draw.OneIn(2))
        xml += " k='" + std::to_string(draw.Below(3)) + "'";
    if (draw.OneIn(4))
        xml += " m='x'";
    if (namespaced && draw.OneIn(4))
        xml += " p:k='" + std::to_string(draw.Below(3)) + "'";
    xml += ">";
    const uint32_t children = depth < 5 ? draw.Below(4) : 0;
    if (children == 0 && draw.OneIn(2))
        xml += "t" + std::to_string(draw.Below(3));
    for (uint32_t i = 0; i < children; ++i)
    {
        if (draw.OneIn(6))
            xml += "x";
        if (draw.OneIn(12))
            xml += "<!--n-->";
        WriteElement(draw, depth + 1, xml, namespaced);
    }
    xml += "</" + name + ">";
}

// At least `least` elements under the root.
std::string RandomDocument(CmDraw& draw, bool namespaced = false, uint32_t least = 1)
{
    std::string xml = namespaced ? "<r xmlns:p='urn:p'>" : "<r>";
    for (uint32_t i = 0, count = least + draw.Below(4); i < count; ++i)
        WriteElement(draw, 1, xml, namespaced);
    return xml + "</r>";
}

std::string Predicate(CmDraw& draw)
{
    static const char* const predicates[] = {
        "[1]",      "[2]",      "[3]",       "[last()]", "[last()-1]", "[position()>1]", "[position() mod 2 = 0]",
        "[@k]",     "[@k='1']", "[not(@m)]", "[b]",      "[not(c)]",   "[count(*)>1]",   "[a or @k='0']",
        "[.='t1']", "[*[2]]",   "[a/b]",
    };
    return draw.Pick(predicates);
}

// One step; the first goes down from the root, the last may end on attributes or text nodes.
std::string Step(CmDraw& draw, bool first, bool last)
{
    static const char* const downward[] = {"child", "descendant", "descendant-or-self"};
    static const char* const axes[] = {"child",
                                       "descendant",
                                       "descendant-or-self",
                                       "parent",
                                       "ancestor",
                                       "ancestor-or-self",
                                       "following",
                                       "following-sibling",
                                       "preceding",
                                       "preceding-sibling",
                                       "self"};
    std::string axis = last && draw.OneIn(8) ? "attribute" : draw.Pick(axes);
    if (first && axis != "attribute")
        axis = draw.Pick(downward);
    std::string test;
    if (axis == "attribute")
        test = draw.OneIn(3) ? "*" : draw.OneIn(2) ? "k" : "m";
    else
    {
        // node() on the upward axes, or from the root, would reach the document node, whose text
        // forms differ.
        const bool upward = first || axis == "parent" || axis.rfind("ancestor", 0) == 0;
        const uint32_t kind = draw.Below(10);
        test = kind < 5 ? draw.Pick(ElementNames) : kind < 8 ? "*" : (kind == 8 && !upward) ? "node()" : "*";
        if (kind == 9 && last && !upward)
            test = "text()";
    }
    std::string step = axis + "::" + test;
    if (draw.OneIn(3))
        step += Predicate(draw);
    if (draw.OneIn(8))
        step += Predicate(draw);
    return step;
}

std::string Path(CmDraw& draw)
{
    std::string path = draw.OneIn(2) ? "/r" : "/";
    const uint32_t steps = 1 + draw.Below(3);
    for (uint32_t i = 0; i < steps; ++i)
    {
        if (path.back() != '/')
            path += draw.OneIn(3) ? "//" : "/";
        else if (path == "/" && draw.OneIn(2))
            path += "/";
        path += Step(draw, i == 0, i + 1 == steps);
    }
    return path;
}

// A path of the form answered on the DOM without the engine (NmPlatform::SelectDirectly), with a
// "//" or an attribute test, so that the simple path walk does not take it.
std::string DirectPath(CmDraw& draw)
{
    static const char* const starts[] = {"//", "//", "/r//", "/r/", "", "//r/"};
    static const char* const tests[] = {"[@k]", "[@k='1']", "[@k=\"0\"]", "[@m='x']", "[@m]", "[@k='2'][@m]"};
    NmXerces::SmSimplePath simple;
    std::string path;
    do
    {
        path = draw.Pick(starts);
        for (uint32_t i = 0, steps = 1 + draw.Below(2) + (draw.OneIn(4) ? 1 : 0); i < steps; ++i)
        {
            if (i > 0)
                path += draw.OneIn(3) ? "/" : "//";
            path += i == 0 && draw.OneIn(8) ? "r" : draw.Pick(ElementNames);
            if (draw.OneIn(3))
                path += draw.Pick(tests);
        }
    } while (NmXerces::SplitSimplePath(path, simple));
    return path;
}

std::string Expression(CmDraw& draw)
{
    std::string expression = Path(draw);
    if (draw.OneIn(5))
        expression += " | " + Path(draw);
    if (draw.OneIn(8))
        expression = "(" + expression + ")" + Predicate(draw);
    return expression;
}
} // namespace

TEST(XmlXPathRandom, SelectionsMatchXmllint)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string file = directory / "random.xml";
    CmDraw draw(20240611);
    size_t nonEmpty = 0;
    for (int documentIndex = 0; documentIndex < 20; ++documentIndex)
    {
        const std::string xml = RandomDocument(draw);
        std::ofstream(file, std::ios::trunc) << xml;
        const auto document = NmXerces::CmXmlWrapper().LoadXml(xml);
        for (int i = 0; i < 15; ++i)
        {
            const std::string expression = Expression(draw);
            SCOPED_TRACE(xml + "\n" + expression);
            const NmXerces::node_list_t nodes = document->SelectNodes(expression);
            EXPECT_EQ(NmXercesTest::Xmllint(file, expression), NmXercesTest::Dump(nodes));
            const auto first = document->SelectSingleNode(expression);
            EXPECT_EQ(nodes.empty() ? nullptr : nodes.front()->GetNode(), first ? first->GetNode() : nullptr);
            nonEmpty += nodes.empty() ? 0 : 1;
        }
    }
    // Most cases must select something, or the comparison says little.
    EXPECT_GT(nonEmpty, 150u);
}

// The paths answered on the DOM give the engine's nodes in the engine's order, from the root and
// from a node further down, in documents with and without namespaces; xmllint selects the same.
TEST(XmlXPathRandom, DirectPathsMatchTheEngineAndXmllint)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string file = directory / "random.xml";
    CmDraw draw(20251230);
    size_t nonEmpty = 0;
    for (int documentIndex = 0; documentIndex < 24; ++documentIndex)
    {
        const std::string xml = RandomDocument(draw, documentIndex % 2 == 1, 4);
        std::ofstream(file, std::ios::trunc) << xml;
        const auto document = NmXerces::CmXmlWrapper().LoadXml(xml);
        const NmPlatform::CmXPathDocument engine(*document->GetDocument());
        xercesc::DOMElement* root = document->GetDocument()->getDocumentElement();
        xercesc::DOMElement* inner = root->getFirstElementChild();
        for (int i = 0; i < 15; ++i)
        {
            const std::string expression = DirectPath(draw);
            SCOPED_TRACE(xml + "\n" + expression);
            std::vector<xercesc::DOMNode*> direct;
            ASSERT_TRUE(NmPlatform::SelectDirectly(*root, expression, false, direct));
            EXPECT_EQ(engine.SelectNodes(root, expression, {}, false), direct);
            std::vector<xercesc::DOMNode*> first;
            ASSERT_TRUE(NmPlatform::SelectDirectly(*root, expression, true, first));
            EXPECT_EQ(engine.SelectNodes(root, expression, {}, true), first);
            if (inner != nullptr)
            {
                ASSERT_TRUE(NmPlatform::SelectDirectly(*inner, expression, false, direct));
                EXPECT_EQ(engine.SelectNodes(inner, expression, {}, false), direct);
            }

            // xmllint starts at the document, the selection at the root element r.
            const NmXerces::node_list_t nodes = document->SelectNodes(expression);
            const std::string absolute = expression.starts_with("/") ? expression : "/r/" + expression;
            EXPECT_EQ(NmXercesTest::Xmllint(file, "count(" + absolute + ")"), std::to_string(nodes.size()) + "\n");
            if (documentIndex % 2 == 0)
            {
                EXPECT_EQ(NmXercesTest::Xmllint(file, absolute), NmXercesTest::Dump(nodes));
            }
            nonEmpty += nodes.empty() ? 0 : 1;
        }
    }
    // Most cases must select something, or the comparison says little.
    EXPECT_GT(nonEmpty, 180u);
}
