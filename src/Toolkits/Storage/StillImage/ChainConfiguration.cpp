/*
 * Builds the XML configuration of a still-image chain by nesting: the outer element holds the
 * inner one, which holds the parsed track toolkit. The result is returned as UTF-8 text.
 */
#include "Toolkits/Storage/StillImage/ChainConfiguration.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
// Returns the new node, so that the next element can be added inside it.
std::shared_ptr<NmXerces::CmXmlNodeWrapper> AddElement(NmXerces::CmXmlNodeWrapper& parent,
                                                       const SmChainElement& element)
{
    auto node = parent.AddChild(element.name);
    for (const auto& [name, value] : element.attributes)
        node->SetAttributeValue(name, value);
    return node;
}
} // namespace

std::string StillImageChainConfiguration(const std::string& trackToolkit, const SmChainElement& outer,
                                         const SmChainElement& inner)
{
    try
    {
        const auto document = NmXerces::CmXmlWrapper::CreateDocument("toolkit");
        const auto root = document->GetRootNode();
        root->SetAttributeValue("type", "source");
        root->AddChild("provider")->SetValue("dxr");
        const auto config = root->AddChild("config");
        // The inner call runs first: outer goes under config, then inner under outer.
        const auto decoder = AddElement(*AddElement(*config, outer), inner);
        decoder->AddChild(NmXerces::CmXmlWrapper().LoadXml(trackToolkit)->GetRootNode());
        return document->ToString("UTF-8");
    }
    catch (const NmXerces::CmXmlError& error)
    {
        // An XML error from any step above ends up here under the track's path; the track is the
        // only text parsed in the block.
        throw CmInvalidArgumentError<0>("/toolkit/config/track", error.GetDescription());
    }
}
} // namespace NmToolkit
