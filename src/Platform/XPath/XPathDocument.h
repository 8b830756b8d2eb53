#pragma once

#include "Platform/XPath/XPathEngine.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <memory>
#include <string>
#include <vector>

namespace NmPlatform
{
// The engine's copy of one DOM document, made whole when it is constructed (time and memory
// grow with the document, once), and the selections evaluated on it. The copy does not follow
// later changes to the DOM: whoever changes the document drops the copy and makes a new one.
// Used by one thread at a time, like its document.
class CmXPathDocument
{
public:
    explicit CmXPathDocument(const xercesc::DOMDocument& document);
    ~CmXPathDocument();
    CmXPathDocument(const CmXPathDocument&) = delete;
    CmXPathDocument& operator=(const CmXPathDocument&) = delete;

    const xercesc::DOMDocument& GetSource() const { return m_source; }

    // The nodes `expression` selects from `contextNode` (a node of the copied document), in
    // document order, each once; with `firstOnly` at most the first of them. An expression whose
    // value is not a node set is an engine error, as are selections of nodes the DOM does not
    // hold (namespace nodes) and context nodes the copy does not hold.
    std::vector<xercesc::DOMNode*> SelectNodes(const xercesc::DOMNode* contextNode, const std::string& expression,
                                               const XPathBindings& bindings, bool firstOnly) const;

private:
    struct SmTree;

    const xercesc::DOMDocument& m_source;
    std::unique_ptr<SmTree> m_tree;
};
} // namespace NmPlatform
