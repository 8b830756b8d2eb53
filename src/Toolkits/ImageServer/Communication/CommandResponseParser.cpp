/*
 * Turns the XML replies of an image server into typed response objects. ParseMethodResponse cuts
 * off the trailing empty line, loads the document, reads the method name and looks it up in a
 * table that leads to a parse function, or to a null entry for moves, which are answered with a
 * media response. The parse functions share the small readers at the top, which find elements
 * below the methodresponse root and tell a missing element from an empty one. A null response
 * means the reply was not usable, and XML errors raised on the way end as null too. Live packages
 * skip all this and are kept as text.
 */
#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"

#include <cmath>

namespace NmImageServer
{
namespace
{
using NmXerces::CmXmlDocumentWrapper;
using node_t = std::shared_ptr<NmXerces::CmXmlNodeWrapper>;
using response_t = std::unique_ptr<CmResponseBase>;

// The path is relative to the root element. A document with another root therefore yields no node
// for any path, and its reply is dropped for want of a method name.
node_t Select(CmXmlDocumentWrapper& document, const std::string& path)
{
    return document.SelectSingleNode("/methodresponse/" + path);
}

// The text of an element; false when it is missing or has no text.
bool Text(CmXmlDocumentWrapper& document, const std::string& path, std::string& text)
{
    const node_t node = Select(document, path);
    return node && node->GetValue(text);
}

// Anything but "yes", whatever its letter case, counts as no, so an unexpected word turns a
// feature or a connection off rather than failing the reply.
bool IsYes(const std::string& text)
{
    return NmCommon::CompareUtf8NoCase(text, "yes") == 0;
}

// "ok" exactly: the server writes it so, and "OK" is no answer.
bool IsOk(CmXmlDocumentWrapper& document, const std::string& path)
{
    std::string text;
    return Text(document, path, text) && text == "ok";
}

// The node must not be null; callers test it first. The result keeps the element's own tags, not
// just its text.
std::string Serialized(const node_t& node)
{
    return node->ToString("UTF-8");
}

// -1 for a document without request id; text that is no number throws the XML error.
int32_t GetRequestId(CmXmlDocumentWrapper& document)
{
    // The parse functions that insist on an id test for a value below zero, so a reply that says
    // -5 is refused like one without an id.
    int32_t id = -1;
    const node_t node = Select(document, "requestid");
    if (node)
        node->GetValue(id);
    return id;
}

// An optional number: `absent` when the element is missing, false when it has no text.
template <class T> bool OptionalNumber(CmXmlDocumentWrapper& document, const std::string& path, T absent, T& value)
{
    // There are three outcomes: missing gives `absent` and true, a number gives that number and
    // true, no text gives false. T is deduced from both `absent` and `value`, so the field passed
    // in must have exactly the type of the literal, int for 0 and -1.
    const node_t node = Select(document, path);
    if (!node)
    {
        value = absent;
        return true;
    }
    return node->GetValue(value);
}

// A required number: false when the element is missing or has no text.
template <class T> bool RequiredNumber(CmXmlDocumentWrapper& document, const std::string& path, T& value)
{
    const node_t node = Select(document, path);
    return node && node->GetValue(value);
}

// Serves the replies of which only the request id matters. Each instantiation has the signature
// the method table stores, so a new reply of this kind needs just a table entry.
template <class Response> response_t Plain(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    if (id < 0)
        return nullptr;
    return std::make_unique<Response>(static_cast<uint32_t>(id));
}

response_t ParseConnectResponse(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    std::string connected;
    // Id and connected state are required; without either there is no response at all.
    if (id < 0 || !Text(document, "connected", connected))
        return nullptr;
    auto response = std::make_unique<CmConnectResponse>(static_cast<uint32_t>(id));
    response->connected = IsYes(connected);
    // A camera description is optional on success, but a refusal must give its reason, or the
    // whole reply is dropped.
    if (response->connected)
    {
        if (const node_t camera = Select(document, "camera"))
            response->cameraDescription = Serialized(camera);
    }
    else if (!Text(document, "errorreason", response->errorReason))
        return nullptr;
    std::string connectUpdate;
    response->connectUpdateSupported =
        Text(document, "servercapabilities/connectupdate", connectUpdate) && IsYes(connectUpdate);
    // A server that does not name a version is taken as version 0. An element that is present but
    // empty drops the reply.
    if (!OptionalNumber(document, "servercapabilities/adaptivestreamingversion", 0,
                        response->adaptiveStreamingVersion) ||
        !OptionalNumber(document, "servercapabilities/adaptiveplaybackversion", 0, response->adaptivePlaybackVersion))
        return nullptr;
    // Unlike the versions above, an empty element does not drop the reply: the field becomes -2,
    // which keeps it apart from -1 for a missing element.
    if (!OptionalNumber(document, "clientcapabilities/privacymaskversion", -1, response->privacyMaskVersion))
        response->privacyMaskVersion = -2;
    return response;
}

response_t ParseConnectUpdateResponse(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    std::string connected;
    if (id < 0 || !Text(document, "connected", connected))
        return nullptr;
    auto response = std::make_unique<CmConnectUpdateResponse>(static_cast<uint32_t>(id));
    response->connected = IsYes(connected);
    if (!response->connected && !Text(document, "errorreason", response->errorReason))
        return nullptr;
    return response;
}

// Either an alarms element or an error reason must be present. An alarms element without content
// still counts as an answer, and when both are there the error reason is not read.
response_t ParseAlarmsResponse(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    if (id < 0)
        return nullptr;
    auto response = std::make_unique<CmAlarmsResponse>(static_cast<uint32_t>(id));
    if (const node_t alarms = Select(document, "alarms"))
        response->alarms = Serialized(alarms);
    else if (!Text(document, "errorreason", response->errorReason))
        return nullptr;
    return response;
}

// All four numbers are required, so one that is missing or empty drops the reply.
response_t ParseAviInformationResponse(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    double fps = 0;
    if (id < 0 || !RequiredNumber(document, "width", width) || !RequiredNumber(document, "height", height) ||
        !RequiredNumber(document, "depth", depth) || !RequiredNumber(document, "fps", fps))
        return nullptr;
    auto response = std::make_unique<CmAviInfoResponse>(static_cast<uint32_t>(id));
    response->width = static_cast<uint16_t>(width);
    response->height = static_cast<uint16_t>(height);
    response->depth = static_cast<uint16_t>(depth);
    // At least one frame a second; rates no 16-bit number holds (and NaN) are kept in range
    // rather than converted, which would be undefined.
    if (!(fps >= 1.0))
        fps = 1.0;
    // The upper limit is applied before rounding, so the result fits int16_t: 29.97 gives 30, 0.2
    // was raised to 1 above, and 40000 gives 32767.
    response->framesPerSecond = static_cast<int16_t>(std::lround(std::fmin(fps, 32767.0)));
    return response;
}

// When both elements say ok, start wins because it is tested first. With neither, there is no
// response.
response_t ParseBrowseResponse(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    if (id < 0)
        return nullptr;
    if (IsOk(document, "start"))
        return std::make_unique<CmBrowseStart>(static_cast<uint32_t>(id));
    if (IsOk(document, "stop"))
        return std::make_unique<CmBrowseEnd>(static_cast<uint32_t>(id));
    return nullptr;
}

response_t ParseGotoResponse(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    // Converted before the sign is known, so a missing id of -1 becomes 4294967295. Only the media
    // response at the end can carry that value, since the browse responses are made inside the
    // check.
    const uint32_t requestId = static_cast<uint32_t>(id);
    if (id >= 0)
    {
        // The first element that says ok decides, in the order forward, stop, goto, reverse.
        // Forward and reverse give the same response type, so the direction is not passed on.
        if (IsOk(document, "forward"))
            return std::make_unique<CmBrowsePlay>(requestId);
        if (IsOk(document, "stop"))
            return std::make_unique<CmBrowseStop>(requestId);
        if (IsOk(document, "goto"))
            return std::make_unique<CmBrowseGoto>(requestId);
        if (IsOk(document, "reverse"))
            return std::make_unique<CmBrowsePlay>(requestId);
    }
    // A move answered with its image instead.
    return std::make_unique<CmMediaResponse>(requestId);
}

response_t ParsePresetListResponse(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    if (id < 0)
        return nullptr;
    auto response = std::make_unique<CmPresetListResponse>(static_cast<uint32_t>(id));
    // A result element takes precedence over presets, and `answer` then holds the serialized
    // result instead of the list. One of the two must be there.
    if (const node_t result = Select(document, "result"))
    {
        result->GetValue(response->result);
        response->answer = Serialized(result);
    }
    else if (const node_t presets = Select(document, "presets"))
        response->answer = Serialized(presets);
    else
        return nullptr;
    return response;
}

response_t ParseSetPresetResponse(CmXmlDocumentWrapper& document)
{
    const int32_t id = GetRequestId(document);
    if (id < 0)
        return nullptr;
    auto response = std::make_unique<CmSetPresetResponse>(static_cast<uint32_t>(id));
    // The result is optional here, unlike in the preset list: without it the response is still
    // returned and its result field keeps its initial value.
    if (const node_t result = Select(document, "result"))
        result->GetValue(response->result);
    return response;
}
} // namespace

// A null entry is not the same as a missing one: null marks a known move that gets a media
// response, while a name not in the table gives no response. A new method that is not a move needs
// a function here.
CmCommandResponseParser::CmCommandResponseParser(uint64_t maximumImageSize)
    : m_methods{{"connect", ParseConnectResponse},
                {"connectupdate", ParseConnectUpdateResponse},
                {"stop", Plain<CmStopResponse>},
                {"alarms", ParseAlarmsResponse},
                {"aviinformation", ParseAviInformationResponse},
                {"ptz", Plain<CmPtzResponse>},
                {"ptzcenter", Plain<CmPtzCenterResponse>},
                {"ptzrectangle", Plain<CmPtzRectangleResponse>},
                {"ptzcommand", Plain<CmPtzCommandResponse>},
                {"preset", Plain<CmPresetResponse>},
                {"output", Plain<CmOutputResponse>},
                {"changelivecompressionrate", Plain<CmChangeLiveCompressionRateResponse>},
                {"setpreset", ParseSetPresetResponse},
                {"getpresetlist", ParsePresetListResponse},
                {"goto", ParseGotoResponse},
                {"browse", ParseBrowseResponse},
                {"begin", nullptr},
                {"end", nullptr},
                {"previous", nullptr},
                {"next", nullptr},
                {"previoussequence", nullptr},
                {"nextsequence", nullptr},
                {"live", nullptr}}
    , m_maximumImageSize(maximumImageSize)
{
}

std::unique_ptr<CmResponseBase> CmCommandResponseParser::ParseMethodResponse(const char* bytes, size_t length)
{
    // The closing empty line is two CR LF pairs. Its bytes are cut off by count and not compared,
    // so the caller must pass the block with the line included.
    constexpr size_t EmptyLine = 4;
    // Without this check the unsigned subtraction below would wrap around to a huge length.
    if (length < EmptyLine)
        return nullptr;
    try
    {
        // The shared pointer is held until the function returns, because the parse functions work
        // on a reference to the document.
        const std::shared_ptr<CmXmlDocumentWrapper> document = m_xml.LoadXml(std::string(bytes, length - EmptyLine));
        std::string method;
        if (!document || !Text(*document, "methodname", method))
            return nullptr;
        const auto entry = m_methods.find(method);
        if (entry == m_methods.end())
            return nullptr;
        // Must come before the call through the pointer, which is null for moves. A move without a
        // request id still gets its response, with -1 converted to 4294967295.
        if (entry->second == nullptr)
            return std::make_unique<CmMediaResponse>(static_cast<uint32_t>(GetRequestId(*document)));
        return entry->second(*document);
    }
    catch (const NmXerces::CmXmlError&)
    {
        // Reached for text that is not XML and also for an element such as width whose text is no
        // number, so one bad number drops the whole reply. Exceptions of other types pass on to
        // the caller.
        return nullptr;
    }
}

std::unique_ptr<CmLiveStatusInfoResponse> CmCommandResponseParser::ParseLivePackage(const char* bytes,
                                                                                    size_t length) const
{
    if (length == 0)
        return nullptr;
    // The request id is fixed at 0, because the block is not parsed and no id is looked for. The
    // explicit length means a zero byte does not cut the text short.
    return std::make_unique<CmLiveStatusInfoResponse>(0, std::string(bytes, length));
}
} // namespace NmImageServer
