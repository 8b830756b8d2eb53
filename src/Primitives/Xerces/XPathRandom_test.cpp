// Random XPath 1.0 location paths over random documents, each answered as xmllint answers it.
#include "Primitives/Xerces/XPathTestSupport.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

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
void WriteElement(CmDraw& draw, int depth, std::string& xml)
{
    const std::string name = draw.Pick(ElementNames);
    xml += "<" + name;
    if (draw.OneIn(2))
        xml += " k='" + std::to_string(draw.Below(3)) + "'";
    if (draw.OneIn(4))
        xml += " m='x'";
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
        WriteElement(draw, depth + 1, xml);
    }
    xml += "</" + name + ">";
}

std::string RandomDocument(CmDraw& draw)
{
    std::string xml = "<r>";
    for (uint32_t i = 0, count = 1 + draw.Below(4); i < count; ++i)
        WriteElement(draw, 1, xml);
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
