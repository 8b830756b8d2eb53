#include "Primitives/Xerces/XPathSelection.h"

#include "Platform/XPath/XPathDirect.h"
#include "Platform/XPath/XPathDocument.h"
#include "Primitives/Xerces/SimplePath.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlStart.h"

namespace NmXerces
{
bool SelectFromNode(CmXmlDocumentWrapper& document, xercesc::DOMNode* context, const std::string& xpath,
                    const namespace_list_t& namespaces, bool firstOnly, std::vector<xercesc::DOMNode*>& nodes,
                    std::string& error)
{
    SmSimplePath path;
    if (namespaces.empty() && SplitSimplePath(xpath, path))
    {
        nodes = WalkSimplePath(context, path, firstOnly);
        return true;
    }
    // Paths with "//" and attribute tests, as common as they are costly in the engine, whose copy
    // of the document outweighs the selection itself.
    if (namespaces.empty() && NmPlatform::SelectDirectly(*context, xpath, firstOnly, nodes))
        return true;

    InitializeXPath();
    const NmPlatform::XPathBindings bindings(namespaces.begin(), namespaces.end());
    const xercesc::DOMDocument* owner = context->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE
                                            ? static_cast<const xercesc::DOMDocument*>(context)
                                            : context->getOwnerDocument();
    try
    {
        // A node handed in from another document is answered on a copy made for this selection.
        if (owner == document.GetDocument() || owner == nullptr)
            nodes = document.GetXPathDocument().SelectNodes(context, xpath, bindings, firstOnly);
        else
            nodes = NmPlatform::CmXPathDocument(*owner).SelectNodes(context, xpath, bindings, firstOnly);
        return true;
    }
    catch (const NmPlatform::CmXPathEngineError& engineError)
    {
        error = engineError.GetMessage();
    }
    return false;
}
} // namespace NmXerces
