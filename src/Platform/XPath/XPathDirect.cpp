/*
 * Answers a small subset of XPath straight from the Xerces DOM: child and descendant steps to
 * elements by plain name, with tests on attributes. The expression is parsed into steps, the
 * context node is checked, and one walk over the tree tracks as bit masks which steps a node may
 * answer. False means that the expression or the tree is outside the subset and leaves the result
 * empty; true with an empty result means that nothing matched.
 */
#include "Platform/XPath/XPathDirect.h"

#include "Platform/XPath/XPathNames.h"

#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/util/XMLString.hpp>

#include <bit>
#include <cstdint>

namespace NmPlatform
{
namespace
{
// Walk keeps a set of steps in a uint32_t, one bit per step, so 32 is the most that fits; a higher
// bound needs wider masks.
constexpr size_t MaxSteps = 32;

struct SmAttributeTest
{
    std::u16string m_name;
    bool m_compares = false;
    std::u16string m_value;
};

struct SmStep
{
    bool m_descendant = false; // after "//": any descendant of the previous step's nodes
    std::u16string m_name;
    std::vector<SmAttributeTest> m_tests;
};

struct SmPath
{
    bool m_absolute = false;
    std::vector<SmStep> m_steps;
};

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Without '-', '.' and ':', names such as "a-b" or "p:a" stop early, and the character left over
// makes ReadPath refuse the expression.
bool IsNameCharacter(char c)
{
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// Leaves `i` just past the name, or where it was on failure. Names are ASCII letters, digits and
// '_', so widening char by char gives correct UTF-16.
bool ReadName(const std::string& text, size_t& i, std::u16string& name)
{
    if (i >= text.size() || !IsLetter(text[i]))
        return false;
    const size_t start = i;
    while (i < text.size() && IsNameCharacter(text[i]))
        ++i;
    name.assign(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

// "[@name]" or "[@name='text']" at `i`.
bool ReadAttributeTest(const std::string& text, size_t& i, SmAttributeTest& test)
{
    static const std::u16string Xmlns = u"xmlns";
    if (text.compare(i, 2, "[@") != 0)
        return false;
    i += 2;
    // A test on "xmlns" is refused, since XPath does not see namespace declarations as attributes.
    if (!ReadName(text, i, test.m_name) || test.m_name == Xmlns || i >= text.size())
        return false;
    if (text[i] == '=')
    {
        if (++i >= text.size() || (text[i] != '\'' && text[i] != '"'))
            return false;
        // Only the same quote ends the text, so the other kind may stand inside: [@a="it's"]
        // compares with it's.
        const char quote = text[i++];
        const size_t start = i;
        while (i < text.size() && text[i] != quote)
        {
            // Bytes outside printable ASCII are refused: widened one by one, the bytes of a UTF-8
            // sequence would become wrong characters.
            if (text[i] < 0x20 || text[i] > 0x7E)
                return false;
            ++i;
        }
        if (i >= text.size())
            return false;
        test.m_compares = true;
        test.m_value.assign(text.begin() + static_cast<std::ptrdiff_t>(start),
                            text.begin() + static_cast<std::ptrdiff_t>(i));
        ++i;
    }
    if (i >= text.size() || text[i] != ']')
        return false;
    ++i;
    return true;
}

// Takes the whole text or fails. For example, "a//b[@c]/d" becomes three steps: a, then b as a
// descendant with one test, then d as a child.
bool ReadPath(const std::string& text, SmPath& path)
{
    size_t i = 0;
    bool descendant = false;
    if (text.starts_with("//"))
    {
        path.m_absolute = descendant = true;
        i = 2;
    }
    else if (text.starts_with("/"))
    {
        path.m_absolute = true;
        i = 1;
    }
    while (true)
    {
        SmStep& step = path.m_steps.emplace_back();
        step.m_descendant = descendant;
        // The step is counted before its name is read, so the 33rd is refused. Empty text, a
        // trailing '/' and "///" fail here too, as no name follows.
        if (path.m_steps.size() > MaxSteps || !ReadName(text, i, step.m_name))
            return false;
        while (i < text.size() && text[i] == '[')
            if (!ReadAttributeTest(text, i, step.m_tests.emplace_back()))
                return false;
        if (i == text.size())
            return true;
        if (text[i] != '/')
            return false;
        descendant = text.compare(i, 2, "//") == 0;
        i += descendant ? 2 : 1;
    }
}

bool InNoNamespace(const xercesc::DOMNode& node)
{
    // Both null and an empty string stand for no namespace.
    const XMLCh* uri = node.getNamespaceURI();
    return uri == nullptr || *uri == 0;
}

// An attribute's value. The DOM's own answer casts its way to the text; the usual value of one
// text node is read from that node directly.
const XMLCh* AttributeValue(const xercesc::DOMNode& attribute)
{
    const xercesc::DOMNode* text = attribute.getFirstChild();
    if (text != nullptr && text->getNextSibling() == nullptr && text->getNodeType() == xercesc::DOMNode::TEXT_NODE)
        return text->getNodeValue();
    return attribute.getNodeValue();
}

bool Passes(const xercesc::DOMNode& element, const SmAttributeTest& test)
{
    const xercesc::DOMNamedNodeMap* attributes = element.getAttributes();
    const XMLSize_t count = attributes != nullptr ? attributes->getLength() : 0;
    for (XMLSize_t i = 0; i < count; ++i)
    {
        const xercesc::DOMNode& attribute = *attributes->item(i);
        const XMLCh* prefix = nullptr;
        if (!xercesc::XMLString::equals(TreeName(attribute), test.m_name.c_str()) || !InNoNamespace(attribute) ||
            IsDeclaration(attribute, prefix))
            continue;
        // Without a value, presence is enough: [@a] passes for a="" as well.
        if (!test.m_compares || xercesc::XMLString::equals(AttributeValue(attribute), test.m_value.c_str()))
            return true;
    }
    return false;
}

bool Matches(const xercesc::DOMNode& element, const SmStep& step)
{
    // A name without a prefix selects only elements in no namespace, as in XPath 1.0, even under a
    // default namespace.
    if (!xercesc::XMLString::equals(TreeName(element), step.m_name.c_str()) || !InNoNamespace(element))
        return false;
    for (const SmAttributeTest& test : step.m_tests)
        if (!Passes(element, test))
            return false;
    return true;
}

// The document above `node` when the engine's copy holds `node` as the DOM does; otherwise null.
const xercesc::DOMNode* DocumentAbove(const xercesc::DOMNode& node)
{
    const xercesc::DOMNode* step = &node;
    // A node in a tree that is not attached to a document runs out of parents and gives null as
    // well.
    while (step != nullptr && step->getNodeType() != xercesc::DOMNode::DOCUMENT_NODE)
    {
        if (step->getNodeType() == xercesc::DOMNode::ENTITY_REFERENCE_NODE)
            return nullptr;
        step = step->getParentNode();
    }
    return step;
}

// Children still to look at under one open node, and the steps they may answer: `m_child` steps
// for the children themselves, `m_descendant` steps for them and everything below them.
struct SmFrame
{
    const xercesc::DOMNode* m_next;
    uint32_t m_child;
    uint32_t m_descendant;
};

// `step` must be below 32, as a wider shift is undefined; MaxSteps ensures it.
uint32_t Bit(size_t step)
{
    return uint32_t{1} << step;
}

// Depth first without recursion, each node once, so the nodes come out in document order.
bool Walk(const xercesc::DOMNode& start, const SmPath& path, bool firstOnly, std::vector<xercesc::DOMNode*>& nodes)
{
    // ReadPath leaves at least one step when it succeeds, so this cannot wrap.
    const size_t last = path.m_steps.size() - 1;
    const uint32_t first = Bit(0);
    // The start node itself is never tested: the first step is tried on its children, or on
    // everything below it after "//".
    std::vector<SmFrame> open{
        {start.getFirstChild(), path.m_steps[0].m_descendant ? 0 : first, path.m_steps[0].m_descendant ? first : 0}};
    while (!open.empty())
    {
        SmFrame& frame = open.back();
        const xercesc::DOMNode* node = frame.m_next;
        if (node == nullptr)
        {
            open.pop_back();
            continue;
        }
        // Moved on before the node's children are pushed, so the walk resumes at the next sibling
        // once they are done. `frame` must not be used after that push, which may move the
        // vector's elements.
        frame.m_next = node->getNextSibling();
        const xercesc::DOMNode::NodeType type = node->getNodeType();
        if (type == xercesc::DOMNode::ENTITY_REFERENCE_NODE)
            return false;
        if (type != xercesc::DOMNode::ELEMENT_NODE)
            continue;
        // The node's children answer the steps after those it answers; below it, the steps after
        // "//" that its ancestors opened go on.
        uint32_t child = 0;
        uint32_t descendant = frame.m_descendant;
        bool selected = false;
        // Takes the steps from the lowest bit up, clearing one each turn: 0b110 gives step 1, then
        // 0b100 gives step 2.
        for (uint32_t steps = frame.m_child | frame.m_descendant; steps != 0; steps &= steps - 1)
        {
            const auto step = static_cast<size_t>(std::countr_zero(steps));
            if (!Matches(*node, path.m_steps[step]))
                continue;
            // With "//a/b", an a element opens step 1 for its children, while step 0 stays open
            // for everything below. A b child then matches step 1, the last, and is selected; a
            // nested a matches step 0 again.
            if (step == last)
                selected = true;
            else if (path.m_steps[step + 1].m_descendant)
                descendant |= Bit(step + 1);
            else
                child |= Bit(step + 1);
        }
        // Added once, after all steps are tried, so a node that is reached in several ways is not
        // listed twice.
        if (selected)
        {
            nodes.push_back(const_cast<xercesc::DOMNode*>(node));
            if (firstOnly)
                return true;
        }
        // A subtree in which no step is open cannot hold a match and is skipped.
        if ((child | descendant) != 0 && node->getFirstChild() != nullptr)
            open.push_back({node->getFirstChild(), child, descendant});
    }
    return true;
}
} // namespace

bool SelectDirectly(const xercesc::DOMNode& context, const std::string& expression, bool firstOnly,
                    std::vector<xercesc::DOMNode*>& nodes)
{
    nodes.clear();
    SmPath path;
    if (!ReadPath(expression, path))
        return false;
    const xercesc::DOMNode::NodeType type = context.getNodeType();
    const xercesc::DOMNode* document = DocumentAbove(context);
    // The document is needed even for a relative path: DocumentAbove also tells whether an entity
    // reference lies above the context.
    if (document == nullptr || (type != xercesc::DOMNode::ELEMENT_NODE && type != xercesc::DOMNode::DOCUMENT_NODE))
        return false;
    // "/a" is tried on the document's children, "a" on the context's own.
    if (!Walk(path.m_absolute ? *document : context, path, firstOnly, nodes))
    {
        // The walk may have added nodes before it met an entity reference; a partial answer must
        // not get out.
        nodes.clear();
        return false;
    }
    return true;
}
} // namespace NmPlatform
