#include "Primitives/Xerces/XPathSelection.h"

#include "Platform/XPath/XPathEngine.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/SimplePath.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XmlStart.h"

#include <xercesc/util/XMLException.hpp>

namespace NmXerces
{
bool SelectFromNode(xercesc::DOMNode* context, const std::string& xpath, const namespace_list_t& namespaces,
                    bool firstOnly, std::vector<xercesc::DOMNode*>& nodes, std::string& error)
{
    SmSimplePath path;
    if (namespaces.empty() && SplitSimplePath(xpath, path))
    {
        nodes = WalkSimplePath(context, path, firstOnly);
        return true;
    }

    InitializeXPath();
    NmPlatform::XPathBindings bindings;
    for (const auto& [prefix, uri] : namespaces)
        bindings.emplace_back(NmCommon::ToUtf16(prefix), NmCommon::ToUtf16(uri));
    try
    {
        nodes = NmPlatform::SelectNodes(context, CmTranscodedString(xpath).GetUtf16String(), bindings, firstOnly);
        return true;
    }
    catch (const NmPlatform::CmXPathEngineError& engineError)
    {
        error = NmCommon::ToUtf8(engineError.GetMessage());
    }
    catch (const xercesc::XMLException& libraryError)
    {
        error = CmTranscodedString(libraryError.getMessage()).GetUtf8String();
    }
    return false;
}
} // namespace NmXerces
