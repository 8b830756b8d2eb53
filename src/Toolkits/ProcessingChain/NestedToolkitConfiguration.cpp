/*
 * Rewrites a chain's "toolkit" node as a configuration document of its own and tells whether such
 * a node names another chain.
 */
#include "Toolkits/ProcessingChain/NestedToolkitConfiguration.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

namespace NmToolkit
{
std::string NestedToolkitConfiguration(const NmXerces::CmXmlNodeWrapper& node)
{
    const auto document = NmXerces::CmXmlWrapper::CreateDocument("toolkit");
    const auto root = document->GetRootNode();
    std::string type;
    // A node without the attribute gives a root without it, not one with an empty type.
    if (node.GetAttributeValue("type", type))
        root->SetAttributeValue("type", type);
    for (const auto& child : node.GetChildNodes())
        root->AddChild(child);
    return document->ToString("UTF-8");
}

bool IsNestedChain(const NmXerces::CmXmlNodeWrapper& node)
{
    std::string type;
    std::string provider;
    const auto providerNode = node.SelectSingleNode("provider");
    // A missing type, provider node or provider value means no chain. "Source" with "DXR" is one,
    // " dxr" is not.
    if (!node.GetAttributeValue("type", type) || !providerNode || !providerNode->GetValue(provider))
        return false;
    NmCommon::MakeLower(type);
    NmCommon::MakeLower(provider);
    return type == "source" && provider == "dxr";
}
} // namespace NmToolkit
