/*
 * Reads, changes, selects and serialises a single DOM node on behalf of a wrapper that shares
 * ownership of the document. The operations check the node first, convert text between UTF-8 and
 * the UTF-16 of the DOM, and return further nodes through Wrap, so that these keep the same
 * document alive. Operations that alter the tree call Changed before they touch it, which drops
 * the XPath engine's copy while the DOM it refers to is still as it was. Failures of the library
 * in copying, selecting and serialising come out as CmXmlError, while a missing or unsuitable node
 * is an integrity error.
 */
#include "Primitives/Xerces/XmlNodeWrapper.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Xerces/Serialize.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XPathSelection.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlStart.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/util/XMLException.hpp>

namespace NmXerces
{
namespace
{
// Looks at direct children only and does not descend: for <a><b>inner</b></a> the result for a is
// null. GetValue and SetValue both use it, so they read and write the same child.
xercesc::DOMNode* FirstTextChild(const xercesc::DOMNode* node)
{
    for (xercesc::DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        const auto type = child->getNodeType();
        if (type == xercesc::DOMNode::TEXT_NODE || type == xercesc::DOMNode::CDATA_SECTION_NODE)
            return child;
    }
    return nullptr;
}

// Works on UTF-8 bytes. A byte from 0x80 up belongs to a multi-byte character and counts as
// content, so the no-break space, C2 A0, ends the loop at its first byte. An empty text is blank.
bool IsBlank(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || !std::isspace(c, ClassicLocale()))
            return false;
    return true;
}

// The DOM gives a document node no owner document, so for such a node the node itself is the
// answer. Callers can then create children under the document as well as under an element.
xercesc::DOMDocument* OwnerOf(xercesc::DOMNode* node)
{
    return node->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE ? static_cast<xercesc::DOMDocument*>(node)
                                                                  : node->getOwnerDocument();
}
} // namespace

CmXmlNodeWrapper::CmXmlNodeWrapper(std::shared_ptr<CmXmlDocumentWrapper> document, xercesc::DOMNode* node)
    : m_document(std::move(document))
    , m_node(node)
{
}

void CmXmlNodeWrapper::Changed() const
{
    // A wrapper can be made without a document wrapper; then there is no engine copy to drop.
    if (m_document != nullptr)
        m_document->DocumentChanged();
}

std::shared_ptr<CmXmlNodeWrapper> CmXmlNodeWrapper::Wrap(xercesc::DOMNode* node) const
{
    // A null node is accepted here; the new wrapper then fails on use, not on creation.
    return std::make_shared<CmXmlNodeWrapper>(m_document, node);
}

std::string CmXmlNodeWrapper::GetName() const
{
    if (m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error getting node name. Invalid DOM tree node given!", 1);
    return CmTranscodedString(m_node->getNodeName()).GetUtf8String();
}

bool CmXmlNodeWrapper::GetValue(std::string& value) const
{
    if (m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error getting node value. Invalid DOM tree node given!", 1);
    const xercesc::DOMNode* text = FirstTextChild(m_node);
    if (text == nullptr)
        return false;
    std::string utf8 = CmTranscodedString(text->getNodeValue()).GetUtf8String();
    // The blank test has to run before the move empties utf8. The caller's string is first written
    // here, which is why the early return above leaves it untouched.
    value = IsBlank(utf8) ? std::string() : std::move(utf8);
    return true;
}

bool CmXmlNodeWrapper::SetValue(const std::string& value)
{
    if (m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error setting node value. Invalid DOM tree node given!", 1);
    // Converted before anything changes, and kept in a named object so that the UTF-16 buffer
    // outlives the calls below.
    const CmTranscodedString text(value);
    Changed();
    // Changing the child in place keeps its kind and position: a CDATA section stays one, and
    // elements before it stay before it. A new text node is made only if there is none, so
    // repeated calls do not pile up text.
    if (xercesc::DOMNode* child = FirstTextChild(m_node))
        child->setNodeValue(text.GetUtf16String());
    else
        m_node->appendChild(OwnerOf(m_node)->createTextNode(text.GetUtf16String()));
    return true;
}

bool CmXmlNodeWrapper::GetAttributeValue(const std::string& name, std::string& value) const
{
    // The type check is what makes the cast to DOMElement below valid; a text node's wrapper ends
    // here too.
    if (m_node == nullptr || m_node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error getting node attribute. Invalid DOM tree node given!", 1);
    const CmTranscodedString attributeName(name);
    // The attribute node is fetched instead of its text, because getAttribute returns an empty
    // string both for k='' and for a missing k.
    const xercesc::DOMAttr* attribute =
        static_cast<const xercesc::DOMElement*>(m_node)->getAttributeNode(attributeName.GetUtf16String());
    if (attribute == nullptr)
        return false;
    value = CmTranscodedString(attribute->getNodeValue()).GetUtf8String();
    return true;
}

void CmXmlNodeWrapper::SetAttributeValue(const std::string& name, const std::string& value)
{
    if (m_node == nullptr || m_node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error setting node attribute. Invalid DOM tree node given!", 1);
    Changed();
    // Adds the attribute or replaces its value. The temporary strings live until the end of this
    // statement, which covers the call.
    static_cast<xercesc::DOMElement*>(m_node)->setAttribute(CmTranscodedString(name).GetUtf16String(),
                                                            CmTranscodedString(value).GetUtf16String());
}

std::shared_ptr<CmXmlNodeWrapper> CmXmlNodeWrapper::AddChild(const std::string& name)
{
    if (m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error adding child node. Invalid DOM tree node given!", 1);
    // Created before Changed is called: a name that XML does not allow, such as "1bad", throws
    // here and leaves both the tree and the engine's copy as they were. The DOMException reaches
    // the caller unconverted.
    xercesc::DOMElement* element = OwnerOf(m_node)->createElement(CmTranscodedString(name).GetUtf16String());
    Changed();
    m_node->appendChild(element);
    return Wrap(element);
}

std::shared_ptr<CmXmlNodeWrapper> CmXmlNodeWrapper::AddChild(const std::shared_ptr<CmXmlNodeWrapper>& other)
{
    // Tested before this wrapper's own node, so code 2 wins over code 1 when both are missing.
    if (other == nullptr || other->m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error adding child node. Cannot add a null node!", 2);
    if (m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error adding child node. Invalid DOM tree node given!", 1);
    try
    {
        xercesc::DOMDocument* document = OwnerOf(m_node);
        // A DOM node can be inserted only into the document that owns it, so a node from elsewhere
        // must be imported. Either way the copy has no parent yet.
        xercesc::DOMNode* copy = OwnerOf(other->m_node) == document ? other->m_node->cloneNode(true)
                                                                    : document->importNode(other->m_node, true);
        // Placed after the copy, so a node that cannot be copied does not cost the engine its
        // document. An append that fails later does, and the next selection that needs the engine
        // rebuilds it.
        Changed();
        return Wrap(m_node->appendChild(copy));
    }
    catch (const xercesc::DOMException& error)
    {
        // Covers both steps: a kind of node that cannot be imported and a copy that may not stand
        // under this node, such as an attribute.
        throw CmXmlError(QM_LOCATION, CmTranscodedString(error.getMessage()).GetUtf8String(), 9);
    }
}

node_list_t CmXmlNodeWrapper::GetChildNodes() const
{
    node_list_t children;
    if (m_node == nullptr)
        return children;
    for (xercesc::DOMNode* child = m_node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            children.push_back(Wrap(child));
    return children;
}

// Needs a document wrapper as well as a node, because the selection dereferences m_document. This
// holds for SelectSingleNode too.
node_list_t CmXmlNodeWrapper::SelectNodes(const std::string& xpath, const namespace_list_t& namespaces) const
{
    if (m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error selecting nodes. Invalid DOM tree node given!", 1);
    std::vector<xercesc::DOMNode*> nodes;
    std::string error;
    if (!SelectFromNode(*m_document, m_node, xpath, namespaces, false, nodes, error))
        throw CmXmlError(QM_LOCATION, error, 8);
    node_list_t selected;
    for (xercesc::DOMNode* node : nodes)
        selected.push_back(Wrap(node));
    return selected;
}

std::shared_ptr<CmXmlNodeWrapper> CmXmlNodeWrapper::SelectSingleNode(const std::string& xpath,
                                                                     const namespace_list_t& namespaces) const
{
    if (m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error selecting single node. Invalid DOM tree node given!", 1);
    std::vector<xercesc::DOMNode*> nodes;
    std::string error;
    if (!SelectFromNode(*m_document, m_node, xpath, namespaces, true, nodes, error))
        throw CmXmlError(QM_LOCATION, error, 8);
    // An empty result is no error; a failed evaluation has already thrown above.
    return nodes.empty() ? nullptr : Wrap(nodes.front());
}

std::string CmXmlNodeWrapper::ToString(const std::string& encoding) const
{
    if (m_node == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error converting node to string. Invalid DOM tree node given!",
                                        1);
    std::string text;
    bool written = false;
    try
    {
        // The leading :: is needed, since the member of the same name would otherwise hide the
        // free function.
        written = ::ToString(m_node, encoding, text);
    }
    catch (const xercesc::XMLException& error)
    {
        throw CmXmlError(QM_LOCATION, CmTranscodedString(error.getMessage()).GetUtf8String(), 7);
    }
    if (!written)
        throw CmXmlError(QM_LOCATION, "Failed to write the node in the encoding '" + encoding + "'", 7);
    return text;
}
} // namespace NmXerces
