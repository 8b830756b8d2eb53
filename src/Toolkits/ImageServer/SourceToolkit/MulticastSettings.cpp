/*
 * Fills the multicast settings from two optional configuration nodes. A node that is not found
 * leaves its members at their defaults: no multicast, ssrc 0, an empty mask and version -1.
 */
#include "Toolkits/ImageServer/SourceToolkit/MulticastSettings.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
SmMulticastSettings::SmMulticastSettings(NmXerces::CmXmlDocumentWrapper& document)
{
    if (const auto uri = document.SelectSingleNode("/toolkit/config/server_uri"))
    {
        std::string text;
        if (uri->GetAttributeValue("multicast", text))
        {
            // The comparison is exact, so "True" or "1" throws instead of quietly meaning false.
            if (text != "true" && text != "false")
                throw CmInvalidArgumentError<1>("/toolkit/config/server_uri multicast", text,
                                                "\"multicast\" attribute must have value \"true\" or \"false\"!");
            multicast = text == "true";
        }
        uri->GetAttributeValue("ssrc", ssrc);
    }
    if (const auto mask = document.SelectSingleNode("/toolkit/config/privacy_mask"))
    {
        mask->GetValue(privacyMask);
        mask->GetAttributeValue("version", privacyMaskVersion);
        // Trimming comes last because it works in place on the text just read.
        NmCommon::Trim(privacyMask);
    }
}
} // namespace NmToolkit
