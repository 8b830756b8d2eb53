#include "Primitives/Xerces/DocumentParser.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/ElementDepth.h"
#include "Primitives/Xerces/XmlError.h"

#include <xercesc/dom/impl/DOMCasts.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>
#include <xercesc/dom/impl/DOMElementImpl.hpp>
#include <xercesc/dom/impl/DOMTextImpl.hpp>

namespace NmXerces
{
namespace
{
// An element of the parsed document: always one of the library's element classes.
xercesc::DOMElementImpl& Element(xercesc::DOMNode& node)
{
    return static_cast<xercesc::DOMElementImpl&>(static_cast<xercesc::DOMElement&>(node));
}

// The sibling links of a node of the parsed document. Elements and texts are the library's own
// classes and are reached without a search; other nodes through the library's cast.
xercesc::DOMChildNode& Links(xercesc::DOMNode& node)
{
    switch (node.getNodeType())
    {
    case xercesc::DOMNode::ELEMENT_NODE: return Element(node).fChild;
    case xercesc::DOMNode::TEXT_NODE:
        return static_cast<xercesc::DOMTextImpl&>(static_cast<xercesc::DOMText&>(node)).fChild;
    default: return *xercesc::castToChildImpl(&node);
    }
}

// `text` as the last child of `element`, linked as the library's own append for parsers links it:
// owned by the element, the first child marked, the first child's back link naming the last.
void AppendText(xercesc::DOMElementImpl& element, xercesc::DOMTextImpl& text)
{
    xercesc::DOMParentNode& parent = element.fParent;
    text.fNode.fOwnerNode = parent.fContainingNode;
    text.fNode.isOwned(true);
    if (parent.fFirstChild == nullptr)
    {
        parent.fFirstChild = &text;
        text.fNode.isFirstChild(true);
        text.fChild.previousSibling = &text;
        return;
    }
    xercesc::DOMChildNode& first = Links(*parent.fFirstChild);
    xercesc::DOMNode* last = first.previousSibling;
    Links(*last).nextSibling = &text;
    text.fChild.previousSibling = last;
    first.previousSibling = &text;
}
} // namespace

CmDocumentParser::CmDocumentParser(xercesc::MemoryManager* memory)
    : xercesc::DOMLSParserImpl(nullptr, memory, nullptr)
{
}

void CmDocumentParser::startDocument()
{
    // A parse that was refused leaves its count behind.
    m_depth = 0;
    xercesc::DOMLSParserImpl::startDocument();
}

void CmDocumentParser::startElement(const xercesc::XMLElementDecl& element, const unsigned int uriId,
                                    const XMLCh* const prefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                                    const XMLSize_t attributeCount, const bool isEmpty, const bool isRoot)
{
    // The parser itself nests without limit, and resolves each element's namespace by a walk up
    // its open elements, so an unbounded depth costs the square of its length.
    if (++m_depth > MaxElementDepth)
        throw CmXmlError(QM_LOCATION, DepthRefused(), 3);
    // An empty element ends inside this call.
    xercesc::DOMLSParserImpl::startElement(element, uriId, prefix, attributes, attributeCount, isEmpty, isRoot);
}

void CmDocumentParser::endElement(const xercesc::XMLElementDecl& element, const unsigned int uriId, const bool isRoot,
                                  const XMLCh* const prefix)
{
    --m_depth;
    // The library's own steps back to the parent of an element that has one; the rest goes to it.
    if (getFilter() != nullptr || getDoXInclude() || fCurrentParent->getNodeType() != xercesc::DOMNode::ELEMENT_NODE ||
        !Element(*fCurrentParent).fNode.isOwned())
    {
        xercesc::DOMLSParserImpl::endElement(element, uriId, isRoot, prefix);
        return;
    }
    fCurrentNode = fCurrentParent;
    fCurrentParent = Element(*fCurrentNode).fNode.fOwnerNode;
    if (fDocument != nullptr && fCurrentParent == static_cast<xercesc::DOMNode*>(fDocument))
        fWithinElement = false;
}

void CmDocumentParser::docCharacters(const XMLCh* const characters, const XMLSize_t length, const bool cdataSection)
{
    // The library's own steps for a new text under an element; everything else (sections, texts
    // continued after a character reference, texts outside elements, filters) goes to it.
    if (cdataSection || !fWithinElement || getFilter() != nullptr ||
        fCurrentNode->getNodeType() == xercesc::DOMNode::TEXT_NODE ||
        fCurrentParent->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
    {
        xercesc::DOMLSParserImpl::docCharacters(characters, length, cdataSection);
        return;
    }
    xercesc::DOMText* text = createText(characters, length);
    AppendText(Element(*fCurrentParent), static_cast<xercesc::DOMTextImpl&>(*text));
    fCurrentNode = text;
}
} // namespace NmXerces
