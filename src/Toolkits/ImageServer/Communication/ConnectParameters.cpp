/*
 * Converts connect parameters between their record and the text joined by "&". Parse cuts the text
 * into pieces and unescapes key and value only after the cut, while ToString escapes each value
 * before joining. The order written is fixed, so a text may change on its way through both, but
 * the record stays the same.
 */
#include "Toolkits/ImageServer/Communication/ConnectParameters.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/URL.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmImageServer
{
SmConnectParameters SmConnectParameters::Parse(const std::string& text)
{
    SmConnectParameters parameters;
    for (const std::string& piece : NmCommon::Split(text, "&"))
    {
        // The first "=" ends the key, so "id=a=b" gives the value "a=b". A piece such as "id=" is
        // skipped and leaves an earlier id in place.
        const size_t equals = piece.find('=');
        if (equals == std::string::npos || equals + 1 == piece.size())
            continue;
        // Unescaping comes after splitting, so an escaped "&" or "=" within a value does not act
        // as a separator.
        const std::string key = NmHTTP::UnescapeURLComponent(piece.substr(0, equals));
        std::string value = NmHTTP::UnescapeURLComponent(piece.substr(equals + 1));
        if (key == "id")
            parameters.id = std::move(value);
        else if (key == "streamid")
            parameters.streamId = std::move(value);
        else if (key == "trackid")
            parameters.trackId = std::move(value);
        else if (key == "connectiontoken")
            parameters.connectionToken = std::move(value);
        else
            throw NmToolkit::CmInvalidArgumentError<0>(
                "Unexpected connect param: \"" + key +
                "\". Allowed parameters are \"id\", \"streamid\", \"trackid\" and \"connectiontoken\".");
    }
    return parameters;
}

std::string SmConnectParameters::ToString(const SmConnectParameters& parameters)
{
    std::string text = "id=" + NmHTTP::EscapeURLComponent(parameters.id);
    if (!parameters.streamId.empty())
        text += "&streamid=" + NmHTTP::EscapeURLComponent(parameters.streamId);
    if (!parameters.trackId.empty())
        text += "&trackid=" + NmHTTP::EscapeURLComponent(parameters.trackId);
    return text + "&connectiontoken=" + NmHTTP::EscapeURLComponent(parameters.connectionToken);
}
} // namespace NmImageServer
