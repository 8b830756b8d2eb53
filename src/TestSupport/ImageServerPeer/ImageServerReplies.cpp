/*
 * Composes an image server's replies as plain text from the structs a test fills in.
 * ConnectResponseText builds its elements and leaves the envelope to MethodResponseText, while
 * ImageReplyText writes a header block followed by either one body or multipart parts. Callers'
 * texts go in verbatim, so XML content has to arrive already escaped, and a test can send lengths
 * or ids that do not match.
 */
#include "TestSupport/ImageServerPeer/ImageServerReplies.h"

namespace NmTestSupport
{
std::string MethodResponseText(const std::string& requestId, const std::string& method, const std::string& elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodresponse><requestid>" + requestId +
           "</requestid><methodname>" + method + "</methodname>" + elements + "</methodresponse>\r\n\r\n";
}

std::string ConnectResponseText(const std::string& requestId, const SmConnectAnswer& answer)
{
    // Starting from a std::string makes the + signs join text; two plain literals can't be added.
    std::string elements = std::string("<connected>") + (answer.connected ? "yes" : "no") + "</connected>";
    if (!answer.connected)
        elements += "<errorreason>" + answer.errorReason + "</errorreason>";
    else
        elements += answer.camera;
    // Sent with a refusal as well as with an acceptance.
    elements += std::string("<servercapabilities><connectupdate>") + (answer.connectUpdate ? "yes" : "no") +
                "</connectupdate><adaptivestreamingversion>" + std::to_string(answer.adaptiveStreamingVersion) +
                "</adaptivestreamingversion><adaptiveplaybackversion>" +
                std::to_string(answer.adaptivePlaybackVersion) + "</adaptiveplaybackversion></servercapabilities>";
    if (!answer.privacyMaskVersion.empty())
        elements += "<clientcapabilities><privacymaskversion>" + answer.privacyMaskVersion +
                    "</privacymaskversion></clientcapabilities>";
    return MethodResponseText(requestId, "connect", elements);
}

std::string ImageReplyText(const SmImageReply& reply)
{
    std::string text = reply.before + "ImageResponse\r\n";
    if (!reply.requestId.empty())
        text += "RequestId: " + reply.requestId + "\r\n";
    for (const auto& [name, value] : reply.headers)
        text += name + ": " + value + "\r\n";
    // The parts decide the shape: once there is one, body, contentType, contentLength and trailer
    // go unused.
    if (reply.parts.empty())
    {
        text += "Content-type: " + reply.contentType + "\r\n";
        // For a body of 10 bytes, empty text writes 10, "-" writes no header, and "5" is sent as
        // it stands.
        if (reply.contentLength != "-")
            text += "Content-length: " +
                    (reply.contentLength.empty() ? std::to_string(reply.body.size()) : reply.contentLength) + "\r\n";
        return text + "\r\n" + reply.body + reply.trailer;
    }
    text += "Content-type: multipart/" + reply.multipartSubtype + "; boundary=\"" + reply.boundary + "\"\r\n\r\n";
    // The line end after a part's data belongs to the next delimiter and is not counted: "abc"
    // declares 3.
    for (const SmImagePart& part : reply.parts)
        text += "--" + reply.boundary + "\r\nContent-Type: " + part.contentType +
                "\r\nContent-Length: " + (part.length.empty() ? std::to_string(part.data.size()) : part.length) +
                "\r\n\r\n" + part.data + "\r\n";
    return text + "--" + reply.boundary + "--" + reply.closeLineEnd;
}

std::string LivePackageText(const std::string& content)
{
    return "<livepackage>" + content + "</livepackage>\r\n\r\n";
}
} // namespace NmTestSupport
