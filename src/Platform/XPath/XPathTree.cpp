/*
 * Copies a Xerces DOM into a libxml2 tree and finds the copy of a given DOM node in it.
 * CmTreeBuilder walks the DOM once, with an explicit stack, and links each copied node by hand,
 * storing the DOM node's address in _private. Results are mapped back through that address, and
 * FindInTree uses it to go the other way, following the node's ancestors down from the document.
 * Both directions treat entity references alike: they get no tree node, and their content belongs
 * to the enclosing element.
 */
#include "Platform/XPath/XPathTree.h"

#include "Platform/XPath/XPathNames.h"

#include <libxml/dict.h>
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMProcessingInstruction.hpp>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace NmPlatform
{
namespace
{
const xmlChar* Bytes(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// The DOM's UTF-16 as the tree's UTF-8; an unpaired surrogate becomes U+FFFD.
void ToUtf8(const XMLCh* text, std::string& out)
{
    // The buffer is cleared first, so null gives an empty string and nothing is left from the last
    // use.
    out.clear();
    if (text == nullptr)
        return;
    for (; *text != 0; ++text)
    {
        uint32_t code = *text;
        if (code < 0x80)
        {
            out += static_cast<char>(code);
            continue;
        }
        // Reading text[1] stays inside the string, since at worst it is the terminating zero. The
        // pair D83D DE00 gives 10000 + F400 + 200 = 1F600 in hexadecimal, written as F0 9F 98 80.
        if (code >= 0xD800 && code <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        // Below 0x800 two bytes are enough: E9 becomes C3 A9. Larger codes take three or, from
        // 0x10000, four; the last byte is common to all of them.
        if (code < 0x800)
            out += static_cast<char>(0xC0 | (code >> 6));
        else
        {
            if (code < 0x10000)
                out += static_cast<char>(0xE0 | (code >> 12));
            else
            {
                out += static_cast<char>(0xF0 | (code >> 18));
                out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            }
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// What a tree node keeps of its DOM node: always the DOMNode address, which for the document
// differs from the DOMDocument address.
void* Keep(const xercesc::DOMNode& node)
{
    return const_cast<xercesc::DOMNode*>(&node);
}

// Adds `child` as the last child of `parent`. The tree library's own append joins adjacent texts,
// which would lose the DOM's nodes.
void Append(xmlNode* parent, xmlNode* child)
{
    // `child` must be new and unlinked, because its own sibling pointers are not reset. `parent`
    // may be the document itself, cast to xmlNode: the two structures begin with the same link
    // fields, and a document's doc field points to itself.
    child->parent = parent;
    child->doc = parent->doc;
    if (parent->children == nullptr)
        parent->children = child;
    else
    {
        parent->last->next = child;
        child->prev = parent->last;
    }
    parent->last = child;
}

// Builds one tree and gives it up through Take, after which the builder is of no further use. The
// DOM must not change meanwhile, as names are remembered by their address.
class CmTreeBuilder
{
public:
    explicit CmTreeBuilder(const xercesc::DOMDocument& document)
        : m_tree(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")))
    {
        if (m_tree == nullptr)
            throw std::bad_alloc();
        // The dictionary has to exist before the first node is copied, because Name stores element
        // and attribute names in it.
        m_tree->dict = xmlDictCreate();
        if (m_tree->dict == nullptr)
            throw std::bad_alloc();
        m_tree->_private = Keep(document);
        // Elements are not numbered in document order (xmlXPathOrderDocElems): the engine's
        // ordering then misplaces a text that follows an element against that element's
        // descendants.
        CopyChildren(document);
    }

    TreePtr Take() { return std::move(m_tree); }

private:
    // Depth first without recursion: documents may nest deeply.
    void CopyChildren(const xercesc::DOMDocument& document)
    {
        // Each entry is a DOM node whose children are being visited, with the tree parent that
        // applies to that node's own siblings.
        std::vector<std::pair<const xercesc::DOMNode*, xmlNode*>> open;
        xmlNode* parent = reinterpret_cast<xmlNode*>(m_tree.get());
        const xercesc::DOMNode* node = document.getFirstChild();
        while (node != nullptr)
        {
            xmlNode* copy = Copy(*node, parent);
            const bool entered = copy != nullptr && copy->type == XML_ELEMENT_NODE;
            const bool expanded = node->getNodeType() == xercesc::DOMNode::ENTITY_REFERENCE_NODE;
            if ((entered || expanded) && node->getFirstChild() != nullptr)
            {
                open.emplace_back(node, parent);
                // For an entity reference `parent` stays as it is, so the expanded content lands
                // directly in the enclosing element.
                if (entered)
                    parent = copy;
                node = node->getFirstChild();
                continue;
            }
            // Climbs until a node with a next sibling is found. In <a><b/>t</a>, after "t" the
            // entry for "a" is popped; "a" has no sibling and the stack is empty, so the next node
            // is null and the walk ends.
            while (node->getNextSibling() == nullptr && !open.empty())
            {
                node = open.back().first;
                parent = open.back().second;
                open.pop_back();
            }
            node = node->getNextSibling();
        }
    }

    // Returns null for kinds that get no tree node, such as a document type or an entity
    // reference; a failed allocation throws instead, so the caller can take null as "skipped".
    // Elements are linked by CopyElement, the others at the end of this method.
    xmlNode* Copy(const xercesc::DOMNode& node, xmlNode* parent)
    {
        xmlNode* copy = nullptr;
        switch (node.getNodeType())
        {
        case xercesc::DOMNode::ELEMENT_NODE: return CopyElement(static_cast<const xercesc::DOMElement&>(node), parent);
        case xercesc::DOMNode::TEXT_NODE:
            ToUtf8(node.getNodeValue(), m_text);
            copy = xmlNewDocTextLen(m_tree.get(), Bytes(m_text), static_cast<int>(m_text.size()));
            break;
        case xercesc::DOMNode::CDATA_SECTION_NODE:
            ToUtf8(node.getNodeValue(), m_text);
            copy = xmlNewCDataBlock(m_tree.get(), Bytes(m_text), static_cast<int>(m_text.size()));
            break;
        case xercesc::DOMNode::COMMENT_NODE:
            ToUtf8(node.getNodeValue(), m_text);
            copy = xmlNewDocComment(m_tree.get(), Bytes(m_text));
            break;
        case xercesc::DOMNode::PROCESSING_INSTRUCTION_NODE:
        {
            const auto& instruction = static_cast<const xercesc::DOMProcessingInstruction&>(node);
            ToUtf8(instruction.getData(), m_text);
            // A separate string, since m_text still holds the instruction's data.
            std::string target;
            ToUtf8(instruction.getTarget(), target);
            copy = xmlNewDocPI(m_tree.get(), Bytes(target), Bytes(m_text));
            break;
        }
        default: return nullptr;
        }
        if (copy == nullptr)
            throw std::bad_alloc();
        copy->_private = Keep(node);
        Append(parent, copy);
        return copy;
    }

    xmlNode* CopyElement(const xercesc::DOMElement& element, xmlNode* parent)
    {
        xmlNode* copy = xmlNewDocNodeEatName(m_tree.get(), nullptr, Name(TreeName(element)), nullptr);
        if (copy == nullptr)
            throw std::bad_alloc();
        copy->_private = Keep(element);
        // Linked before any namespace is looked up: InScope climbs through the parent pointers and
        // would otherwise miss what the ancestors declare.
        Append(parent, copy);

        // Declarations first: the element's and its attributes' names resolve through them.
        const xercesc::DOMNamedNodeMap* attributes = element.getAttributes();
        const XMLSize_t count = attributes != nullptr ? attributes->getLength() : 0;
        for (XMLSize_t i = 0; i < count; ++i)
        {
            const xercesc::DOMNode* attribute = attributes->item(i);
            const XMLCh* prefix = nullptr;
            if (!IsDeclaration(*attribute, prefix))
                continue;
            // Name may overwrite m_text, so it must run before the value is converted into it. The
            // same order is kept for attributes below.
            const xmlChar* declared = prefix != nullptr ? Name(prefix) : nullptr;
            ToUtf8(attribute->getNodeValue(), m_text);
            xmlNewNs(copy, Bytes(m_text), declared);
        }
        // Resolved only now that the element's own declarations are in place; otherwise a prefix
        // declared on this very element would not be found.
        copy->ns = Namespace(copy, element);

        xmlAttr* last = nullptr;
        for (XMLSize_t i = 0; i < count; ++i)
        {
            const xercesc::DOMNode* attribute = attributes->item(i);
            const XMLCh* prefix = nullptr;
            if (IsDeclaration(*attribute, prefix))
                continue;
            xmlNs* space = Namespace(copy, *attribute);
            xmlChar* name = Name(TreeName(*attribute));
            ToUtf8(attribute->getNodeValue(), m_text);
            // Linked here rather than by the library, which walks the whole list for each one.
            xmlAttr* copied = xmlNewNsPropEatName(nullptr, space, name, Bytes(m_text));
            if (copied == nullptr)
                throw std::bad_alloc();
            copied->_private = Keep(*attribute);
            copied->parent = copy;
            // Created without an element, the attribute and its text belong to no document yet.
            // The library needs the document to see that the name lives in its dictionary and must
            // not be freed singly.
            copied->doc = m_tree.get();
            for (xmlNode* text = copied->children; text != nullptr; text = text->next)
                text->doc = m_tree.get();
            // `last` is the end of the list, so adding an attribute takes the same time however
            // many there are, and the order of the DOM's map is kept.
            if (last == nullptr)
                copy->properties = copied;
            else
            {
                last->next = copied;
                copied->prev = last;
            }
            last = copied;
        }
        return copy;
    }

    // The declaration in scope at `element` that gives `node` its namespace; one is added to the
    // element when the DOM holds the name without a declaration (documents built node by node).
    xmlNs* Namespace(xmlNode* element, const xercesc::DOMNode& node)
    {
        const XMLCh* uri = node.getNamespaceURI();
        // An empty URI counts as no namespace, just like null.
        if (uri == nullptr || *uri == 0)
            return nullptr;
        // Kept in m_uri rather than m_text, because the call to Name on the next line may
        // overwrite m_text while the URI is still needed.
        ToUtf8(uri, m_uri);
        const xmlChar* prefix = node.getPrefix() != nullptr ? Name(node.getPrefix()) : nullptr;
        // The prefix "xml" is bound by the namespace standard without a declaration, so the
        // library's own entry is used rather than a search of the elements.
        if (prefix != nullptr && xmlStrEqual(prefix, reinterpret_cast<const xmlChar*>("xml")))
            return xmlSearchNs(m_tree.get(), element, prefix);
        // The prefix alone is not enough: a nearer declaration may bind it to another URI, so the
        // URI is compared too.
        if (xmlNs* declared = InScope(element, prefix);
            declared != nullptr && xmlStrEqual(declared->href, Bytes(m_uri)))
            return declared;
        // Added at this element, the declaration is also found by later lookups from its
        // attributes and descendants, which then need none of their own.
        xmlNs* added = xmlNewNs(element, Bytes(m_uri), prefix);
        if (added == nullptr)
            throw std::bad_alloc();
        return added;
    }

    // The nearest declaration of `prefix` (null: the default namespace) at `element` or above.
    static xmlNs* InScope(xmlNode* element, const xmlChar* prefix)
    {
        // The walk must stop at the document, which has no nsDef field. Going from the inside out
        // lets an inner declaration hide an outer one; two null prefixes compare as equal, which
        // is how the default namespace is found.
        for (xmlNode* scope = element; scope != nullptr && scope->type == XML_ELEMENT_NODE; scope = scope->parent)
            for (xmlNs* declared = scope->nsDef; declared != nullptr; declared = declared->next)
                if (xmlStrEqual(declared->prefix, prefix))
                    return declared;
        return nullptr;
    }

    // Names live in the tree's dictionary; the DOM pools its names, so each is converted once.
    xmlChar* Name(const XMLCh* name)
    {
        // The key is the address, not the text. Equal names at two addresses are converted twice,
        // but the dictionary returns the same string for both.
        auto [entry, added] = m_names.try_emplace(name, nullptr);
        if (added)
        {
            ToUtf8(name, m_text);
            entry->second = xmlDictLookup(m_tree->dict, Bytes(m_text), static_cast<int>(m_text.size()));
            if (entry->second == nullptr)
                throw std::bad_alloc();
        }
        // The cast only suits the library's parameter types; the string is shared by every node of
        // that name and must not be modified.
        return const_cast<xmlChar*>(entry->second);
    }

    TreePtr m_tree;
    std::unordered_map<const XMLCh*, const xmlChar*> m_names;
    // Scratch for converted text, reused to avoid allocations; valid only until the next ToUtf8
    // into it or call to Name.
    std::string m_text;
    std::string m_uri;
};

// The node of `parent`'s children that keeps `node`.
xmlNode* ChildFor(xmlNode* parent, const xercesc::DOMNode* node)
{
    for (xmlNode* child = parent->children; child != nullptr; child = child->next)
        if (child->_private == node)
            return child;
    return nullptr;
}
} // namespace

TreePtr CopyToTree(const xercesc::DOMDocument& document)
{
    return CmTreeBuilder(document).Take();
}

// Returns null when the tree has no counterpart, which SelectNodes turns into an error.
xmlNode* FindInTree(xmlDoc& tree, const xercesc::DOMNode* node)
{
    if (node == nullptr)
        return nullptr;
    if (node->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE)
        return node == tree._private ? reinterpret_cast<xmlNode*>(&tree) : nullptr;
    if (node->getNodeType() == xercesc::DOMNode::ATTRIBUTE_NODE)
    {
        // Recurses only one level, since the owner is an element. An attribute without an owner
        // gives null here, and a namespace declaration gives null after the loop, as it was copied
        // to nsDef and not to the attribute list.
        xmlNode* element = FindInTree(tree, static_cast<const xercesc::DOMAttr*>(node)->getOwnerElement());
        if (element == nullptr || element->type != XML_ELEMENT_NODE)
            return nullptr;
        for (xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next)
            if (attribute->_private == node)
                return reinterpret_cast<xmlNode*>(attribute);
        return nullptr;
    }

    // Down from the document along the node's ancestors; expanded entity references have no node.
    std::vector<const xercesc::DOMNode*> path;
    const xercesc::DOMNode* step = node;
    for (; step != nullptr && step->getNodeType() != xercesc::DOMNode::DOCUMENT_NODE; step = step->getParentNode())
        if (step->getNodeType() != xercesc::DOMNode::ENTITY_REFERENCE_NODE)
            path.push_back(step);
    // `step` is null for a node detached from any document and another address for a node of a
    // different one; neither equals the kept document.
    if (step != tree._private)
        return nullptr;
    xmlNode* found = reinterpret_cast<xmlNode*>(&tree);
    // The path was collected from the node upwards, so it is read backwards: for a text in b in a
    // it holds text, b, a and is followed as a, b, text. Each step scans the siblings, so the cost
    // grows with their number, and a missing step ends the search with null.
    for (auto ancestor = path.rbegin(); ancestor != path.rend() && found != nullptr; ++ancestor)
        found = ChildFor(found, *ancestor);
    return found;
}
} // namespace NmPlatform
