#pragma once

#include "Primitives/Xerces/XmlTypes.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMLSParser.hpp>

#include <memory>
#include <string>

namespace NmPlatform
{
class CmXPathDocument;
}

namespace NmXerces
{
// One XML document. A loaded document belongs to the parser that read it and dies with it; a
// created one is released by its own deleter. Node wrappers keep their document wrapper, and so
// the whole DOM, alive. A document and its nodes are used by one thread at a time. Made only
// inside shared pointers (CmXmlWrapper).
class CmXmlDocumentWrapper : public std::enable_shared_from_this<CmXmlDocumentWrapper>
{
public:
    CmXmlDocumentWrapper(std::shared_ptr<xercesc::DOMDocument> document, std::shared_ptr<xercesc::DOMLSParser> parser);
    ~CmXmlDocumentWrapper();
    CmXmlDocumentWrapper(const CmXmlDocumentWrapper&) = delete;
    CmXmlDocumentWrapper& operator=(const CmXmlDocumentWrapper&) = delete;

    // The document element's wrapper. Throws std::bad_weak_ptr when no shared pointer holds this.
    std::shared_ptr<CmXmlNodeWrapper> GetRootNode();

    // The whole document, XML declaration first, in the named encoding ("UTF-8", "ascii", ...).
    std::string ToString(const std::string& encoding) const;

    // XPath selection with the document element as context node (see CmXmlNodeWrapper).
    node_list_t SelectNodes(const std::string& xpath, const namespace_list_t& namespaces = {});
    std::shared_ptr<CmXmlNodeWrapper> SelectSingleNode(const std::string& xpath,
                                                       const namespace_list_t& namespaces = {});

    xercesc::DOMDocument* GetDocument() const { return m_document.get(); }

    // The XPath engine's copy of the document, made by the first selection that needs the engine
    // and kept for the next ones. Every change made through a node wrapper drops it, since the
    // copy does not follow the DOM; a change made to the DOM past the wrappers must call
    // DocumentChanged too.
    const NmPlatform::CmXPathDocument& GetXPathDocument();
    void DocumentChanged();

private:
    // Declared in this order so that the parser, which owns a loaded document, goes first; the
    // engine's copy refers to the DOM and goes before both.
    std::shared_ptr<xercesc::DOMDocument> m_document;
    std::shared_ptr<xercesc::DOMLSParser> m_parser;
    std::unique_ptr<NmPlatform::CmXPathDocument> m_xpath;
};
} // namespace NmXerces
