/*
 * Turns the lens element of a parsed XML configuration into a lens configuration and, if asked,
 * into a dewarping transformation. The element is looked up by an absolute path, then its children
 * are checked in a fixed order, and the first fault ends the parse with null. Reading and
 * dewarping both go through these two steps. An absent element stops them before the parse, which
 * is what clears the error text, so the caller's text survives.
 */
#include "Toolkits/Framework/Core/PanoramicLensReader.h"

#include "MediaProcessing/Video/ImmerVision/PanoramicTransformationFactory.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"

namespace NmToolkit
{
namespace
{
// The text of a child element; false when there is no such child or it has no text.
bool ChildText(const NmXerces::CmXmlNodeWrapper& parent, const std::string& path, std::string& text)
{
    const auto child = parent.SelectSingleNode(path);
    return child && child->GetValue(text);
}
} // namespace

std::shared_ptr<NmXerces::CmXmlNodeWrapper> FindPanoramicLensNode(NmXerces::CmXmlDocumentWrapper& document,
                                                                  bool useCameraRoot)
{
    return document.SelectSingleNode(useCameraRoot ? "/camera/panoramiclens" : "/panoramiclens");
}

std::unique_ptr<NmMediaProcessing::CmImmerVisionLensConfiguration> ParsePanoramicLensConfiguration(
    const NmXerces::CmXmlNodeWrapper& lens, std::string& error)
{
    using NmCommon::EqualsNoCase;
    error.clear();
    std::string text;
    if (!ChildText(lens, "enabled", text))
    {
        error = "<enabled> node not found";
        return nullptr;
    }
    // Case is ignored but blanks are not: " yes" counts as not enabled.
    if (!EqualsNoCase(text, "yes"))
    {
        error = "lens not enabled";
        return nullptr;
    }
    if (!ChildText(lens, "cameramount", text))
    {
        error = "<cameramount> node not found";
        return nullptr;
    }
    // Numbers of the lens configuration; the transformation made from it reports its own, where
    // ceiling is 1 and wall 0.
    uint32_t mount = 0;
    if (EqualsNoCase(text, "ceiling"))
        mount = 0;
    else if (EqualsNoCase(text, "wall"))
        mount = 1;
    else if (EqualsNoCase(text, "ground"))
        mount = 2;
    else
    {
        error = "Unknown cameramount:" + text;
        return nullptr;
    }
    if (!ChildText(lens, "type", text))
    {
        error = "lens <type> node not found";
        return nullptr;
    }
    if (!EqualsNoCase(text, "immervision"))
    {
        error = "lens type unknown:" + text;
        return nullptr;
    }
    // The error text is still empty from the clearing above, which tells this null from a fault.
    if (!lens.SelectSingleNode("immervision"))
        return nullptr;
    std::string profile;
    std::string name;
    // A missing child leaves its string empty and the parse goes on; an empty profile then makes
    // the construction below throw.
    ChildText(lens, "immervision/lensprofile/rpl", profile);
    ChildText(lens, "immervision/lensprofile/name", name);
    float fieldOfView = 180.0f;
    if (const auto angle = lens.SelectSingleNode("immervision/lensprofile/fovangle"))
    {
        // An element written empty keeps the default, as an absent one does.
        std::string angleText;
        // An empty text never reaches the conversion to a number, which throws for text such as
        // "wide".
        if (angle->GetValue(angleText) && !angleText.empty())
            angle->GetValue(fieldOfView);
    }
    return std::make_unique<NmMediaProcessing::CmImmerVisionLensConfiguration>(mount, profile, name, fieldOfView);
}

std::unique_ptr<NmMediaProcessing::CmImmerVisionLensConfiguration> ReadPanoramicLensConfiguration(
    NmXerces::CmXmlDocumentWrapper& document, std::string& error)
{
    const auto lens = FindPanoramicLensNode(document, true);
    if (!lens)
        return nullptr;
    return ParsePanoramicLensConfiguration(*lens, error);
}

std::unique_ptr<NmMediaProcessing::ImPanoramicImageTransformation> CreatePanoramicTransformation(
    NmXerces::CmXmlDocumentWrapper& document, bool useCameraRoot, std::string& error)
{
    const auto node = FindPanoramicLensNode(document, useCameraRoot);
    if (!node)
        return nullptr;
    const auto lens = ParsePanoramicLensConfiguration(*node, error);
    // A null lens is passed on as it is and yields a null transformation.
    return NmMediaProcessing::CreatePanoramicTransformation(lens.get());
}
} // namespace NmToolkit
