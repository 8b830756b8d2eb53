/*
 * Turns the XML text of a still-image export into a checked SmStillImageExportConfiguration. The
 * text is parsed first, then Read takes the elements in a fixed order and stops at the first
 * fault, so this order decides which of several faults is reported.
 */
#include "Toolkits/Storage/StillImage/StillImageExportConfiguration.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ExportConfiguration.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
// The text of an element; false when it has none.
bool ReadText(const NmXerces::CmXmlNodeWrapper& node, std::string& text)
{
    // The test for emptiness makes an element read as "" count as one without a value.
    return node.GetValue(text) && !text.empty();
}

void ReadDirectory(NmXerces::CmXmlDocumentWrapper& document, SmStillImageExportConfiguration& result)
{
    const std::string path = "/toolkit/config/directory";
    const auto node = document.SelectSingleNode(path);
    if (!node)
        throw CmInvalidArgumentError<2>(path, "directory node must be present in configuration!");
    std::string text;
    if (!ReadText(*node, text))
        throw CmInvalidArgumentError<0>(path, "directory node must have a value!");
    // A path that CmDirectory refuses is reported like the other faults, under the path of the
    // element and with the description of the original error.
    try
    {
        result.directory = NmFile::CmDirectory(text);
    }
    catch (const NmError::CmError& error)
    {
        throw CmInvalidArgumentError<0>(path, error.GetDescription());
    }
}

void Read(NmXerces::CmXmlDocumentWrapper& document, SmStillImageExportConfiguration& result)
{
    const auto codec = document.SelectSingleNode("/toolkit/config/codec_name");
    if (!codec)
        throw CmInvalidArgumentError<2>("/toolkit/config/codec_name",
                                        "codec_name node must be present in configuration!");
    // Any text passes here, even "png"; just a missing or empty name is refused.
    if (!ReadText(*codec, result.codecName))
        throw CmInvalidArgumentError<2>("/toolkit/config/codec_name", "codec_name node must have a value!");

    std::tie(result.begin, result.end) = ReadExportSpan(document);

    const auto track = document.SelectSingleNode("/toolkit/config/track/toolkit");
    if (!track)
        throw CmInvalidArgumentError<2>(
            "/toolkit/config/track/toolkit",
            "An internal toolkit node must be specified in an export toolkit configuration!");
    // Kept as text because the document is gone once ReadStillImageExportConfiguration returns.
    result.trackToolkit = track->ToString("UTF-8");

    ReadDirectory(document, result);

    // Without the element the default "local" stays; an element that is present but empty is a
    // fault.
    if (const auto zone = document.SelectSingleNode("/toolkit/config/time_zone"))
        if (!ReadText(*zone, result.timeZone))
            throw CmInvalidArgumentError<0>("/toolkit/config/time_zone",
                                            "If time_zone node is present it must have a value!");

    result.removableMasksLifted = ReadRemovableMasksLifted(document);
}
} // namespace

SmStillImageExportConfiguration ReadStillImageExportConfiguration(const std::string& configuration)
{
    SmStillImageExportConfiguration result;
    // Covers Read as well, so an XML error during a lookup is also reported under "/toolkit". The
    // argument errors thrown by Read keep their own paths.
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
        Read(*document, result);
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmInvalidArgumentError<2>("/toolkit");
    }
    return result;
}
} // namespace NmToolkit
