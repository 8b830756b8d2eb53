/*
 * Fills the toolkit settings from the configuration XML. ReadConfiguration parses the text and
 * hands the document to Read, which goes through the elements in a fixed order and stops at the
 * first error. ReadText and ReadNumber share the handling of absent and empty elements, and
 * optional elements that are absent leave the setting as it was. Failures carry the path of the
 * element where it is known, and ReadConfiguration turns lower-level errors into toolkit errors.
 */
#include "Primitives/Common/Error.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ImageServer/Communication/ServerAddress.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"

namespace NmToolkit
{
namespace
{
using document_t = NmXerces::CmXmlDocumentWrapper;
using node_t = std::shared_ptr<NmXerces::CmXmlNodeWrapper>;

// The node at `path`; absent fails with `missing` unless that is null, no text with `empty`.
node_t ReadText(document_t& document, const char* path, const char* missing, const char* empty, std::string& text)
{
    node_t node = document.SelectSingleNode(path);
    if (!node)
    {
        // A null `missing` marks the element as optional: the caller gets a null node back and
        // `text` keeps its old content.
        if (missing != nullptr)
            throw CmInvalidArgumentError<2>(path, missing);
        return node;
    }
    if (!node->GetValue(text))
        throw CmInvalidArgumentError<2>(path, empty);
    // The node itself is returned so that callers can go on to read its attributes.
    return node;
}

// A number element: absent leaves `value`; present without text fails with `empty`; a text that
// does not convert throws NmXerces::CmXmlError.
template <class T> node_t ReadNumber(document_t& document, const char* path, const char* empty, T& value)
{
    node_t node = document.SelectSingleNode(path);
    // A null node passes through as the sign of an absent element; only a present one is checked
    // for a value.
    if (node && !node->GetValue(value))
        throw CmInvalidArgumentError<2>(path, empty);
    return node;
}

void ReadTimeRestriction(document_t& document, SmImageServerSourceToolkitSettings& settings)
{
    const node_t restriction = document.SelectSingleNode("/toolkit/config/timerestriction");
    // No element means no restriction, but once it is there both times are required.
    if (!restriction)
        return;
    settings.timeRestrictionPresent = true;
    std::string start;
    std::string end;
    const char* startPath = "/toolkit/config/timerestriction/starttime";
    const char* endPath = "/toolkit/config/timerestriction/endtime";
    // Searched relative to the element found above; the absolute paths serve only the error
    // messages.
    const node_t startNode = restriction->SelectSingleNode("./starttime");
    if (!startNode || !startNode->GetValue(start))
        throw CmInvalidArgumentError<2>(
            startPath, "Start time node must be present and have a value when time restriction is chosen!");
    const node_t endNode = restriction->SelectSingleNode("./endtime");
    if (!endNode || !endNode->GetValue(end))
        throw CmInvalidArgumentError<2>(
            endPath, "End time node must be present and have a value when time restriction is chosen!");
    NmTimeStamp::CmTimeStamp begin;
    NmTimeStamp::CmTimeStamp finish;
    // Both times share one handler, so the error names the parent element and not the time that
    // failed.
    try
    {
        begin.SetFromRFC3339String(start);
        finish.SetFromRFC3339String(end);
    }
    catch (const NmError::CmError&)
    {
        throw CmInvalidArgumentError<2>(
            "/toolkit/config/timerestriction",
            "Either start time or end time of time restriction period was not given as a valid RFC 3339 string!");
    }
    settings.timeRestriction = NmTimeStamp::CmTimeSlice(begin, finish);
}

void Read(document_t& document, SmImageServerSourceToolkitSettings& settings)
{
    // One buffer serves several elements in turn, so each value must be used or copied before the
    // next ReadText.
    std::string text;
    ReadText(document, "/toolkit/config/server_uri", "Server uri node must be present in configuration!",
             "Server uri node must have a value!", text);
    CmImageServerSourceToolkit::ApplyServerUri(text, settings);

    // An absent element gives a null node, which skips the attribute and keeps the rate already in
    // the settings.
    if (const node_t rate =
            ReadNumber(document, "/toolkit/config/compression_rate",
                       "If compression rate is present it must have a integer value!", settings.compressionRate))
    {
        std::string key;
        // Assigned only when the attribute exists; otherwise the key already in the settings
        // remains.
        if (rate->GetAttributeValue("update_key", key))
            settings.compressionRateUpdateKey = key;
    }

    if (ReadText(document, "/toolkit/config/media_type", nullptr, "Media type node when present must have a value!",
                 text))
    {
        // Case does not matter, so "audio" and "Audio" both select audio. Any other text, even a
        // misspelt one, selects video, while an absent element changes nothing.
        if (NmCommon::CompareUtf8NoCase(text, "AUDIO") == 0)
            settings.mediaType = SmImageServerSourceToolkitSettings::MediaAudio;
        else if (NmCommon::CompareUtf8NoCase(text, "METADATA") == 0)
            settings.mediaType = SmImageServerSourceToolkitSettings::MediaMetadata;
        else
            settings.mediaType = SmImageServerSourceToolkitSettings::MediaVideo;
    }

    ReadTimeRestriction(document, settings);

    // ReadText throws when this element is absent, as a `missing` text is given, so the node can
    // be dereferenced below without a check.
    const node_t device =
        ReadText(document, "/toolkit/config/device_id", "Device id node must always be present in configuration!",
                 "Device id node must have a value!", text);
    settings.connectParameters.id = text;
    device->GetAttributeValue("stream_id", settings.connectParameters.streamId);
    device->GetAttributeValue("track_id", settings.connectParameters.trackId);

    ReadNumber(document, "/toolkit/config/maximum_queue_size",
               "If maximum queue size node is present it must have a integer value!", settings.maximumQueueSize);

    const node_t authorization = document.SelectSingleNode("/toolkit/config/authorization");
    if (!authorization)
        throw CmInvalidArgumentError<2>("/toolkit/config/authorization",
                                        "authorization node must be present in configuration");
    // The element is turned back into XML text because the reader of these settings takes a
    // string, not a node.
    settings.authorization = NmImageServer::ReadAuthorizationSettings(authorization->ToString("UTF-8"));
    // The token is stored with the connect parameters too, as those are what a connect with token
    // authorization sends.
    settings.connectParameters.connectionToken = settings.authorization.token;

    if (ReadText(document, "/toolkit/config/sendinitialimage", nullptr, "sendinitialimage node must have a value!",
                 text))
    {
        // Compared exactly, unlike the media type: "Yes" is an error.
        if (text != "yes" && text != "no")
            throw CmInvalidArgumentError<1>("/toolkit/config/sendinitialimage", text,
                                            "sendinitialimage node must have value \"yes\" or \"no\"!");
        settings.sendInitialImage = text == "yes";
    }

    // Both objects are made even when the configuration has nothing for them, so after a
    // successful read the pointers are set and a caller must look at their content, such as the
    // multicast flag.
    settings.videoStreamAttributes = std::make_unique<SmVideoStreamAttributes>(document);
    settings.multicastSettings = std::make_unique<SmMulticastSettings>(document);
}
} // namespace

void CmImageServerSourceToolkit::ApplyServerUri(const std::string& uri, SmImageServerSourceToolkitSettings& settings)
{
    const NmImageServer::SmServerAddress address = NmImageServer::ParseServerUri(uri);
    // Nothing is stored until the URI has proved valid, so a bad one leaves host, port and secure
    // unchanged and reports the parser's own reason.
    if (!address.valid)
        throw CmInvalidArgumentError<1>("/toolkit/config/server_uri", uri, address.error);
    settings.host = address.host;
    settings.port = address.port;
    settings.secure = address.secure;
}

void CmImageServerSourceToolkit::ReadConfiguration(const std::string& configuration,
                                                   SmImageServerSourceToolkitSettings& settings)
{
    // Toolkit errors pass unchanged; the others become the generic configuration error, with
    // nothing chained.
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
        // Read writes straight into the caller's settings, so after an exception they may be half
        // filled and should be discarded.
        Read(*document, settings);
    }
    catch (const NmXerces::CmXmlError&)
    {
        // A number that does not convert ends here too: a compression rate of "abc" is reported
        // under /toolkit, whereas an empty element is reported under its own path.
        throw CmInvalidArgumentError<2>("/toolkit", "Could not parse toolkit configuration!");
    }
    catch (const NmError::CmError&)
    {
        throw CmInvalidArgumentError<2>("/toolkit", "");
    }
}
} // namespace NmToolkit
