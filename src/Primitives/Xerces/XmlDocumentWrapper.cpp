/*
 * Gives access to one DOM document: its root, its serialised text and its XPath results. Both
 * selections start at the document element, leave the work to SelectFromNode and wrap the DOM
 * nodes that come back together with a shared pointer to this object. The XPath engine's copy is
 * the state they share: GetXPathDocument builds it on demand and DocumentChanged discards it, so a
 * later selection sees the changed DOM.
 */
#include "Primitives/Xerces/XmlDocumentWrapper.h"

#include "Platform/XPath/XPathDocument.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/Serialize.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XPathSelection.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLException.hpp>

namespace NmXerces
{
CmXmlDocumentWrapper::CmXmlDocumentWrapper(std::shared_ptr<xercesc::DOMDocument> document,
                                           std::shared_ptr<xercesc::DOMLSParser> parser)
    : m_document(std::move(document))
    , m_parser(std::move(parser))
{
}

// Defined here because the header only declares CmXPathDocument, and the unique_ptr needs the
// complete type to delete it.
CmXmlDocumentWrapper::~CmXmlDocumentWrapper() = default;

const NmPlatform::CmXPathDocument& CmXmlDocumentWrapper::GetXPathDocument()
{
    if (m_xpath == nullptr)
        m_xpath = std::make_unique<NmPlatform::CmXPathDocument>(*m_document);
    return *m_xpath;
}

void CmXmlDocumentWrapper::DocumentChanged()
{
    // References handed out by GetXPathDocument dangle from here on, so callers must fetch a new
    // one after a change.
    m_xpath.reset();
}

std::shared_ptr<CmXmlNodeWrapper> CmXmlDocumentWrapper::GetRootNode()
{
    std::shared_ptr<CmXmlDocumentWrapper> self = shared_from_this();
    // Without a document element the result is a wrapper that holds no node, not an empty pointer.
    return std::make_shared<CmXmlNodeWrapper>(std::move(self), m_document->getDocumentElement());
}

std::string CmXmlDocumentWrapper::ToString(const std::string& encoding) const
{
    std::string text;
    bool written = false;
    try
    {
        written = ::ToString(m_document.get(), encoding, text);
    }
    catch (const xercesc::XMLException& error)
    {
        throw CmXmlError(QM_LOCATION, CmTranscodedString(error.getMessage()).GetUtf8String(), 6);
    }
    // A false return carries no message of its own, so the encoding is named here, under the same
    // code as the exception above.
    if (!written)
        throw CmXmlError(QM_LOCATION, "Failed to write the document in the encoding '" + encoding + "'", 6);
    return text;
}

node_list_t CmXmlDocumentWrapper::SelectNodes(const std::string& xpath, const namespace_list_t& namespaces)
{
    node_list_t selected;
    xercesc::DOMElement* root = m_document->getDocumentElement();
    // The path is not evaluated in this case, so even a malformed one gives an empty list instead
    // of an error.
    if (root == nullptr)
        return selected;
    std::vector<xercesc::DOMNode*> nodes;
    std::string error;
    if (!SelectFromNode(*this, root, xpath, namespaces, false, nodes, error))
        throw CmXmlError(QM_LOCATION, error, 8);
    const std::shared_ptr<CmXmlDocumentWrapper> self = shared_from_this();
    for (xercesc::DOMNode* node : nodes)
        selected.push_back(std::make_shared<CmXmlNodeWrapper>(self, node));
    return selected;
}

std::shared_ptr<CmXmlNodeWrapper> CmXmlDocumentWrapper::SelectSingleNode(const std::string& xpath,
                                                                         const namespace_list_t& namespaces)
{
    xercesc::DOMElement* root = m_document->getDocumentElement();
    if (root == nullptr)
        return nullptr;
    std::vector<xercesc::DOMNode*> nodes;
    std::string error;
    if (!SelectFromNode(*this, root, xpath, namespaces, true, nodes, error))
        throw CmXmlError(QM_LOCATION, error, 8);
    // The flag passed as true above is what differs from SelectNodes; whatever comes back, the
    // first node is taken.
    return nodes.empty() ? nullptr : std::make_shared<CmXmlNodeWrapper>(shared_from_this(), nodes.front());
}
} // namespace NmXerces
