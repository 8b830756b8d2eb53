/*
 * Runs XPath expressions on a libxml2 copy of a Xerces document and hands back the original DOM
 * nodes. The constructor builds the copy once; SelectNodes then looks up the copied context node,
 * sets up a fresh evaluation context with its prefixes, evaluates, sorts, and follows each
 * result's _private pointer back to the DOM. What the engine reports during that call is gathered
 * by CmEngineReport, which has to be attached before the evaluation starts, and failures leave as
 * CmXPathEngineError.
 */
#include "Platform/XPath/XPathDocument.h"

#include "Platform/XPath/XPathMessages.h"
#include "Platform/XPath/XPathTree.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdarg>
#include <cstdio>

namespace NmPlatform
{
struct CmXPathDocument::SmTree
{
    TreePtr m_tree;
};

namespace
{
const xmlChar* Bytes(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// The engine reports through two channels: a structured one per evaluation, and the library's
// generic one per thread, which writes to the standard error stream unless replaced. Both are
// caught for the length of one evaluation; the thread's handler is given back afterwards.
class CmEngineReport
{
public:
    // The old handler and its context are saved before they are replaced. The library now holds
    // this object's address, so the object must not move while it is installed; the deleted copy
    // operations keep to that.
    CmEngineReport()
        : m_savedHandler(xmlGenericError)
        , m_savedContext(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(this, &CmEngineReport::Generic);
    }
    ~CmEngineReport() { xmlSetGenericErrorFunc(m_savedContext, m_savedHandler); }
    CmEngineReport(const CmEngineReport&) = delete;
    CmEngineReport& operator=(const CmEngineReport&) = delete;

    void Attach(xmlXPathContext& context)
    {
        context.error = &CmEngineReport::Structured;
        context.userData = this;
    }

    const SmEngineFault& GetFault() const { return m_fault; }

private:
    static void Structured(void* report, xmlErrorPtr error)
    {
        auto& fault = static_cast<CmEngineReport*>(report)->m_fault;
        // The first error wins, m_code being -1 until then. The library numbers XPath errors from
        // XML_XPATH_EXPRESSION_OK (1200), while Reason switches on numbers from
        // XPATH_EXPRESSION_OK (0): 1207 is stored as 7.
        if (error == nullptr || fault.m_code >= 0)
            return;
        // Reported through this channel, the error carries its number but no message.
        fault.m_code = error->code - XML_XPATH_EXPRESSION_OK + XPATH_EXPRESSION_OK;
        fault.m_offset = error->int1;
    }

    static void Generic(void* report, const char* format, ...)
    {
        auto& fault = static_cast<CmEngineReport*>(report)->m_fault;
        char line[512];
        va_list arguments;
        va_start(arguments, format);
        // One call contributes at most 511 characters; a message that arrives in several calls is
        // joined in order.
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        fault.m_detail += line;
    }

    xmlGenericErrorFunc m_savedHandler;
    void* m_savedContext;
    SmEngineFault m_fault;
};

struct SmContextRelease
{
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct SmObjectRelease
{
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

// Prefixes declared in scope at the context node, then the caller's bindings, which replace them.
void BindPrefixes(xmlXPathContext& context, xmlDoc& tree, xmlNode* start, const XPathBindings& bindings)
{
    // An attribute has no declarations of its own, so those of its element count; at the document
    // node there are none to bind. Default namespaces are passed over below because in XPath 1.0 a
    // name without a prefix means no namespace.
    xmlNode* scope = start;
    if (scope->type == XML_ATTRIBUTE_NODE)
        scope = scope->parent;
    if (scope != nullptr && scope->type != XML_DOCUMENT_NODE)
        if (xmlNs** declared = xmlGetNsList(&tree, scope); declared != nullptr)
        {
            for (xmlNs** ns = declared; *ns != nullptr; ++ns)
                if ((*ns)->prefix != nullptr && xmlXPathRegisterNs(&context, (*ns)->prefix, (*ns)->href) != 0)
                    throw std::bad_alloc();
            xmlFree(declared);
        }
    for (const auto& [prefix, uri] : bindings)
        if (xmlXPathRegisterNs(&context, Bytes(prefix), Bytes(uri)) != 0)
            throw CmXPathEngineError("The namespace binding of the prefix '" + prefix + "' is not usable.");
}
} // namespace

CmXPathDocument::CmXPathDocument(const xercesc::DOMDocument& document)
    : m_source(document)
    , m_tree(std::make_unique<SmTree>(SmTree{CopyToTree(document)}))
{
}

// Defined here, where SmTree is complete: std::unique_ptr cannot delete a type that is only
// declared, as in the header.
CmXPathDocument::~CmXPathDocument() = default;

std::vector<xercesc::DOMNode*> CmXPathDocument::SelectNodes(const xercesc::DOMNode* contextNode,
                                                            const std::string& expression,
                                                            const XPathBindings& bindings, bool firstOnly) const
{
    xmlDoc& tree = *m_tree->m_tree;
    xmlNode* start = FindInTree(tree, contextNode);
    if (start == nullptr)
        throw CmXPathEngineError("The context node is not part of its document.");

    // Declared before the context and the value, and so destroyed after them: the context points
    // to this report until it is freed.
    CmEngineReport report;
    const std::unique_ptr<xmlXPathContext, SmContextRelease> context(xmlXPathNewContext(&tree));
    if (context == nullptr)
        throw std::bad_alloc();
    report.Attach(*context);
    context->node = start;
    BindPrefixes(*context, tree, start, bindings);

    const std::unique_ptr<xmlXPathObject, SmObjectRelease> value(
        xmlXPathEvalExpression(Bytes(expression), context.get()));
    // A reported fault counts as failure even when the engine still returns a value.
    if (value == nullptr || report.GetFault().m_code >= 0)
        throw CmXPathEngineError(DescribeFault(expression, report.GetFault()));
    if (value->type != XPATH_NODESET)
        throw CmXPathEngineError("The expression '" + expression + "' gives a " + DescribeValueType(value->type) +
                                 ", not a node set.");

    std::vector<xercesc::DOMNode*> nodes;
    xmlNodeSet* selected = value->nodesetval;
    if (selected == nullptr || selected->nodeNr == 0)
        return nodes;
    // The engine does not promise document order in a node set, so sorting has to come before the
    // first node is picked.
    xmlXPathNodeSetSort(selected);
    const int count = firstOnly ? 1 : selected->nodeNr;
    nodes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const xmlNode* node = selected->nodeTab[i];
        // This test must precede the use of _private: a namespace entry is an xmlNs, laid out
        // differently from xmlNode, and shares only the position of its type.
        if (node->type == XML_NAMESPACE_DECL)
            throw CmXPathEngineError("The expression '" + expression +
                                     "' selects namespace nodes, which the document does not hold as nodes.");
        if (node->_private == nullptr)
            throw CmXPathEngineError("The expression selects a node that the document does not hold.");
        nodes.push_back(static_cast<xercesc::DOMNode*>(node->_private));
    }
    return nodes;
}
} // namespace NmPlatform
