/*
 * Reads the motion-only flag and one frame-rate restriction from a toolkit's configuration
 * document, lets a running toolkit change them by update key, and writes them out as attribute
 * text. The constructor and UpdateAttribute both store values through the same two setters, so
 * configured and updated texts pass the same checks. The restriction's name decides which values
 * it accepts, so it has to be known before its value is set. An empty name or flag means "not
 * configured" and is left out of the output text.
 */
#include "Toolkits/ImageServer/SourceToolkit/VideoStreamAttributes.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <algorithm>
#include <cctype>

namespace NmToolkit
{
namespace
{
constexpr char g_root[] = "/toolkit/config/video_stream_attributes/";
constexpr char g_relativePath[] = "/toolkit/config/video_stream_attributes/frameraterelative";

// The element's text, or null when it is absent; present without text fails.
std::shared_ptr<NmXerces::CmXmlNodeWrapper> ReadElement(NmXerces::CmXmlDocumentWrapper& document,
                                                        const std::string& name, std::string& text)
{
    const std::string path = g_root + name;
    auto node = document.SelectSingleNode(path);
    if (node && !node->GetValue(text))
        throw CmInvalidArgumentError<2>(path, name + " node must have a value!");
    return node;
}

// True for an empty text as well, so the caller refuses that first. A sign or a point fails: "-5"
// and "2.5" are both refused.
bool AllDigits(const std::string& text)
{
    // The unsigned char parameter matters: std::isdigit is undefined for the negative values a
    // plain char may hold.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}
} // namespace

SmVideoStreamAttributes::SmVideoStreamAttributes(NmXerces::CmXmlDocumentWrapper& document)
{
    std::string text;
    if (auto node = ReadElement(document, "motiononly", text))
    {
        SetMotionOnly(text);
        node->GetAttributeValue("update_key", motionOnlyUpdateKey);
    }
    for (const char* name : {"frameraterelative", "framerateabsolute", "framerate"})
    {
        if (!document.SelectSingleNode(g_root + std::string(name)))
            continue;
        // A name left by an earlier turn of the loop means a second kind is present, for example
        // "framerate" after "frameraterelative".
        if (!restrictionName.empty())
            throw CmInvalidArgumentError<1>(g_root, name, "you can only configure one frame rate restriction type!");
        auto node = ReadElement(document, name, text);
        // Set before the value, because SetFrameRateValue picks its check by this name and stores
        // nothing while it is empty.
        restrictionName = name;
        SetFrameRateValue(text);
        node->GetAttributeValue("update_key", restrictionUpdateKey);
    }
}

void SmVideoStreamAttributes::SetMotionOnly(const std::string& text)
{
    const std::string value = NmCommon::Trimmed(text);
    const std::string path = std::string(g_root) + "motiononly";
    if (value.empty())
        throw CmInvalidArgumentError<1>(path, value, "motiononly must be a non empty string!");
    if (value != "yes" && value != "no")
        throw CmInvalidArgumentError<1>(path, value, "motiononly node must have value \"yes\" or \"no\"!");
    motionOnly = value;
}

void SmVideoStreamAttributes::SetFrameRateValue(const std::string& text)
{
    const std::string value = NmCommon::Trimmed(text);
    if (value.empty())
        throw CmInvalidArgumentError<1>(g_relativePath, value, "frameraterelative must be a non empty string!");
    if (restrictionName == "framerate")
    {
        if (value != "full" && value != "medium" && value != "low")
            throw CmInvalidArgumentError<1>(std::string(g_root) + "framerate", value,
                                            "framerate node must have value \"full\" or \"medium\" or \"low\"!");
    }
    else if (!AllDigits(value))
        throw CmInvalidArgumentError<1>(g_relativePath, value, "frameraterelative node must have an integer value!");
    // Without a configured restriction the text has still been checked as digits, but is then
    // dropped.
    if (!restrictionName.empty())
        restrictionValue = value;
}

SmVideoStreamAttributes::update_t SmVideoStreamAttributes::UpdateAttribute(const std::string& name,
                                                                           const std::string& value)
{
    // An update key that was not configured is an empty string, so an empty name would match it
    // below.
    if (name.empty())
        throw CmInvalidArgumentError<1>("configurationParameterName", name,
                                        "UpdateConfiguration must receive non empty strings as parameters!");
    // An unchanged flag value does not return here; it goes on to the restriction's key and,
    // unless that matches too, ends as UpdateNone.
    if (name == motionOnlyUpdateKey && value != motionOnly)
    {
        SetMotionOnly(value);
        return UpdateMotionOnly;
    }
    if (name == restrictionUpdateKey)
    {
        if (value == restrictionValue)
            return UpdateNone;
        SetFrameRateValue(value);
        return UpdateFrameRate;
    }
    return UpdateNone;
}

std::string SmVideoStreamAttributes::GetAttributesText() const
{
    std::string text;
    if (!motionOnly.empty())
        text = "motiononly=\"" + motionOnly + "\"";
    if (!restrictionName.empty())
    {
        // The space only separates two attributes; a restriction alone gives
        // framerateabsolute="10" with nothing before it.
        if (!text.empty())
            text += ' ';
        text += restrictionName + "=\"" + restrictionValue + "\"";
    }
    return text;
}
} // namespace NmToolkit
