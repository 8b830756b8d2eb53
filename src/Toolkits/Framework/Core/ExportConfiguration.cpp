#include "Toolkits/Framework/Core/ExportConfiguration.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <string>

namespace NmToolkit
{
namespace
{
NmTimeStamp::CmTimeStamp ReadSpanTime(const NmXerces::CmXmlNodeWrapper& span, const std::string& name,
                                      const std::string& missing)
{
    const std::string path = "/toolkit/config/span/" + name;
    NmTimeStamp::CmTimeStamp time;
    bool present = false;
    try
    {
        present = span.GetAttributeValue(name, time);
    }
    catch (const NmXerces::CmXmlError& error)
    {
        throw CmInvalidArgumentError<0>(path, error.GetDescription());
    }
    if (!present)
        throw CmInvalidArgumentError<2>(path, missing);
    return time;
}
} // namespace

std::pair<NmTimeStamp::CmTimeStamp, NmTimeStamp::CmTimeStamp> ReadExportSpan(NmXerces::CmXmlDocumentWrapper& document)
{
    const auto span = document.SelectSingleNode("/toolkit/config/span");
    if (!span)
        throw CmInvalidArgumentError<2>("/toolkit/config/span",
                                        "span node must be present in an export toolkit configuration!");
    const NmTimeStamp::CmTimeStamp begin = ReadSpanTime(
        *span, "begin", "begin attribute must be present on span node in an export toolkit configuration!");
    const NmTimeStamp::CmTimeStamp end =
        ReadSpanTime(*span, "end", "end attribute must be present on span node in an export toolkit configuration!");
    return {begin, end};
}

bool ReadRemovableMasksLifted(NmXerces::CmXmlDocumentWrapper& document)
{
    const auto element = document.SelectSingleNode("/toolkit/config/removable_masks_lifted");
    if (!element)
        return false;
    std::string text;
    element->GetValue(text);
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    throw CmInvalidArgumentError<2>("/toolkit/config/removable_masks_lifted",
                                    "The element removable_masks_lifted must be either 'true' or 'false'!");
}
} // namespace NmToolkit
