#include "Platform/XPath/XPathEngine.h"

#include <xalanc/PlatformSupport/PrefixResolver.hpp>
#include <xalanc/PlatformSupport/XSLException.hpp>
#include <xalanc/XPath/NodeRefList.hpp>
#include <xalanc/XPath/XPath.hpp>
#include <xalanc/XPath/XPathConstructionContextDefault.hpp>
#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xalanc/Include/XalanMemoryManagement.hpp>
#include <xalanc/XPath/XPathInit.hpp>
#include <xalanc/XPath/XPathParserException.hpp>
#include <xalanc/XPath/XPathProcessorImpl.hpp>
#include <xalanc/XalanDOM/XalanDOMException.hpp>
#include <xalanc/XercesParserLiaison/XercesDOMSupport.hpp>
#include <xalanc/XercesParserLiaison/XercesDocumentWrapper.hpp>
#include <xalanc/XercesParserLiaison/XercesParserLiaison.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <list>

namespace NmPlatform
{
namespace
{
using xalanc::XalanDOMString;

std::u16string ToU16(const XalanDOMString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.c_str()), text.length());
}

// The engine's construction context reports parse problems on the standard error stream before
// it throws; ours only throws.
class CmQuietConstructionContext : public xalanc::XPathConstructionContextDefault
{
public:
    void problem(eSource, eClassification classification, const XalanDOMString& msg, const xalanc::Locator* locator,
                 const xalanc::XalanNode*) override
    {
        if (classification == eError)
            throw xalanc::XPathParserException(msg, getMemoryManager(), locator);
    }

    void problem(eSource source, eClassification classification, const XalanDOMString& msg,
                 const xalanc::XalanNode* sourceNode) override
    {
        problem(source, classification, msg, nullptr, sourceNode);
    }
};

// Prefixes resolve through the caller's bindings first, then through the namespace declarations
// in scope at the context node.
class CmBindingResolver : public xalanc::PrefixResolver
{
public:
    CmBindingResolver(const xercesc::DOMNode* contextNode, const XPathBindings& bindings)
        : m_contextNode(contextNode)
        , m_bindings(bindings)
    {
    }

    const XalanDOMString* getNamespaceForPrefix(const XalanDOMString& prefix) const override
    {
        const std::u16string key = ToU16(prefix);
        for (const auto& [boundPrefix, uri] : m_bindings)
            if (boundPrefix == key)
                return Keep(uri.c_str());
        if (key == u"xml")
            return Keep(reinterpret_cast<const char16_t*>(xercesc::XMLUni::fgXMLURIName));
        const XMLCh* uri = m_contextNode->lookupNamespaceURI(prefix.c_str());
        return uri != nullptr ? Keep(reinterpret_cast<const char16_t*>(uri)) : nullptr;
    }

    const XalanDOMString& getURI() const override { return m_baseUri; }

private:
    // The engine holds on to the returned pointers for the length of the evaluation.
    const XalanDOMString* Keep(const char16_t* uri) const
    {
        m_kept.emplace_back(reinterpret_cast<const xalanc::XalanDOMChar*>(uri));
        return &m_kept.back();
    }

    const xercesc::DOMNode* m_contextNode;
    const XPathBindings& m_bindings;
    XalanDOMString m_baseUri;
    mutable std::list<XalanDOMString> m_kept;
};

// Nodes of a wrapper built whole carry their place in document order.
bool IsBefore(const xalanc::XalanNode* a, const xalanc::XalanNode* b)
{
    return a->getIndex() < b->getIndex();
}

// The wrapped node of `node`. The engine keeps a map from DOM nodes only for attributes: its
// hash of a node's address spreads a large document over few buckets, so a map of every node
// would grow with the square of the document. Other nodes are found by their path of child
// positions from the document.
xalanc::XalanNode* FindWrapped(const xalanc::XercesDocumentWrapper& wrapper, const xercesc::DOMNode* node)
{
    if (node->getNodeType() == xercesc::DOMNode::ATTRIBUTE_NODE)
        return wrapper.mapNode(node);

    std::vector<size_t> positions;
    const xercesc::DOMNode* step = node;
    for (; step->getParentNode() != nullptr; step = step->getParentNode())
    {
        size_t position = 0;
        for (const xercesc::DOMNode* sibling = step->getPreviousSibling(); sibling != nullptr;
             sibling = sibling->getPreviousSibling())
            ++position;
        positions.push_back(position);
    }
    if (step != wrapper.getXercesDocument())
        return nullptr;
    xalanc::XalanNode* wrapped = const_cast<xalanc::XercesDocumentWrapper*>(&wrapper);
    for (auto position = positions.rbegin(); position != positions.rend() && wrapped != nullptr; ++position)
    {
        wrapped = wrapped->getFirstChild();
        for (size_t i = 0; i < *position && wrapped != nullptr; ++i)
            wrapped = wrapped->getNextSibling();
    }
    return wrapped;
}

std::vector<xercesc::DOMNode*> Evaluate(xercesc::DOMNode* contextNode, const char16_t* expression,
                                        const XPathBindings& bindings, bool firstOnly)
{
    xercesc::DOMDocument* document = contextNode->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE
                                         ? static_cast<xercesc::DOMDocument*>(contextNode)
                                         : contextNode->getOwnerDocument();

    // A fresh wrapper per evaluation, so changes made to the DOM between selections are always
    // seen. It is built whole: only then does every wrapped node know its place in document
    // order, which the engine's axes and positions rely on.
    xalanc::XercesParserLiaison liaison;
    xalanc::XercesDOMSupport domSupport(liaison);
    xalanc::XalanDocument* wrappedDocument = liaison.createDocument(document, false, true, false);
    xalanc::XercesDocumentWrapper* wrapper = liaison.mapDocumentToWrapper(wrappedDocument);
    xalanc::XalanNode* wrappedContext = FindWrapped(*wrapper, contextNode);
    if (wrappedContext == nullptr)
        throw CmXPathEngineError(u"The context node is not part of its document.");

    const CmBindingResolver resolver(contextNode, bindings);
    CmQuietConstructionContext constructionContext;
    xalanc::XPath xpath(constructionContext.getMemoryManager());
    xalanc::XPathProcessorImpl processor(constructionContext.getMemoryManager());
    processor.initXPath(xpath, constructionContext,
                        XalanDOMString(reinterpret_cast<const xalanc::XalanDOMChar*>(expression)), resolver);

    xalanc::XPathEvaluator evaluator;
    xalanc::NodeRefList selected;
    evaluator.selectNodeList(selected, domSupport, wrappedContext, xpath, resolver);

    std::vector<const xalanc::XalanNode*> found;
    found.reserve(selected.getLength());
    for (xalanc::NodeRefList::size_type i = 0; i < selected.getLength(); ++i)
        found.push_back(selected.item(i));
    // Reverse axes may hand their nodes back nearest first.
    if (!std::is_sorted(found.begin(), found.end(), IsBefore))
        std::sort(found.begin(), found.end(), IsBefore);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (firstOnly && found.size() > 1)
        found.erase(found.begin() + 1, found.end());

    std::vector<xercesc::DOMNode*> nodes;
    nodes.reserve(found.size());
    for (const xalanc::XalanNode* node : found)
    {
        const xercesc::DOMNode* domNode = wrapper->mapNode(const_cast<xalanc::XalanNode*>(node));
        if (domNode == nullptr)
            throw CmXPathEngineError(u"The expression selects a node that the document does not hold.");
        nodes.push_back(const_cast<xercesc::DOMNode*>(domNode));
    }
    return nodes;
}
} // namespace

namespace
{
// This module's share of the engine. The engine's own initialize keeps one share for the whole
// process and loses it when a second module starts it; a share per module is counted.
xalanc::XPathInit* g_engineShare = nullptr;
} // namespace

void StartXPathEngine()
{
    xercesc::XMLPlatformUtils::Initialize();
    if (g_engineShare == nullptr)
        g_engineShare = xalanc::XPathInit::create(xalanc::XalanMemMgrs::getDefaultXercesMemMgr());
}

void StopXPathEngine()
{
    xalanc::XalanDestroy(xalanc::XalanMemMgrs::getDefaultXercesMemMgr(), g_engineShare);
    g_engineShare = nullptr;
    xercesc::XMLPlatformUtils::Terminate();
}

std::vector<xercesc::DOMNode*> SelectNodes(xercesc::DOMNode* contextNode, const char16_t* expression,
                                           const XPathBindings& bindings, bool firstOnly)
{
    try
    {
        return Evaluate(contextNode, expression, bindings, firstOnly);
    }
    catch (const xalanc::XSLException& error)
    {
        throw CmXPathEngineError(ToU16(error.getMessage()));
    }
    catch (const xalanc::XalanDOMException& error)
    {
        throw CmXPathEngineError(u"The XPath engine failed on the document (DOM error " +
                                 [&]
                                 {
                                     const std::string code = std::to_string(error.getExceptionCode());
                                     return std::u16string(code.begin(), code.end());
                                 }() +
                                 u").");
    }
}
} // namespace NmPlatform
