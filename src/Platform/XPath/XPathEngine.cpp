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

bool IsBefore(const xercesc::DOMNode* a, const xercesc::DOMNode* b)
{
    return (a->compareDocumentPosition(b) & xercesc::DOMNode::DOCUMENT_POSITION_FOLLOWING) != 0;
}

std::vector<xercesc::DOMNode*> Evaluate(xercesc::DOMNode* contextNode, const char16_t* expression,
                                        const XPathBindings& bindings, bool firstOnly)
{
    xercesc::DOMDocument* document = contextNode->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE
                                         ? static_cast<xercesc::DOMDocument*>(contextNode)
                                         : contextNode->getOwnerDocument();

    // A fresh wrapper per evaluation, built lazily, so changes made to the DOM between
    // selections are always seen.
    xalanc::XercesParserLiaison liaison;
    xalanc::XercesDOMSupport domSupport(liaison);
    xalanc::XalanDocument* wrappedDocument = liaison.createDocument(document, false, false, false);
    xalanc::XercesDocumentWrapper* wrapper = liaison.mapDocumentToWrapper(wrappedDocument);
    xalanc::XalanNode* wrappedContext = wrapper->mapNode(contextNode);

    const CmBindingResolver resolver(contextNode, bindings);
    CmQuietConstructionContext constructionContext;
    xalanc::XPath xpath(constructionContext.getMemoryManager());
    xalanc::XPathProcessorImpl processor(constructionContext.getMemoryManager());
    processor.initXPath(xpath, constructionContext,
                        XalanDOMString(reinterpret_cast<const xalanc::XalanDOMChar*>(expression)), resolver);

    xalanc::XPathEvaluator evaluator;
    xalanc::NodeRefList selected;
    evaluator.selectNodeList(selected, domSupport, wrappedContext, xpath, resolver);

    std::vector<xercesc::DOMNode*> nodes;
    nodes.reserve(selected.getLength());
    for (xalanc::NodeRefList::size_type i = 0; i < selected.getLength(); ++i)
    {
        const xercesc::DOMNode* node = wrapper->mapNode(selected.item(i));
        if (node == nullptr)
            throw CmXPathEngineError(u"The expression selects a node that the document does not hold.");
        nodes.push_back(const_cast<xercesc::DOMNode*>(node));
    }
    // Reverse axes may hand their nodes back nearest first.
    if (!std::is_sorted(nodes.begin(), nodes.end(), IsBefore))
        std::stable_sort(nodes.begin(), nodes.end(), IsBefore);
    if (firstOnly && nodes.size() > 1)
        nodes.erase(nodes.begin() + 1, nodes.end());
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
