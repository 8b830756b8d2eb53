#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The replies an image server sends, written from the protocol's own rules and nothing of the
// client's: every block ends with an empty line; method responses are "methodresponse"
// documents; an image reply is a header block that starts "ImageResponse", then its body.
namespace NmTestSupport
{
// One part of a multipart image body.
struct SmImagePart
{
    std::string contentType; // "image/jpeg", "application/x-genericbytedata-octet-stream", ...
    std::string data;
    // The "Content-Length" text; empty writes the data's size.
    std::string length;
};

// An image reply. Headers are written in the order: "RequestId: ", the further headers, then
// "Content-type:" and (single part) "Content-length:".
struct SmImageReply
{
    // The request id's text; empty leaves the header out (a negative or wrong id is just text).
    std::string requestId;
    // Further header lines, each written as name, ": ", value ("Current", "1714817730000").
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType = "image/jpeg";
    std::string body;
    // The "Content-length:" text of a single part; empty writes the body's size, "-" leaves it out.
    std::string contentLength;
    // What follows a single-part body.
    std::string trailer = "\r\n\r\n";
    // Not empty: a multipart body of these parts ("multipart/" + subtype), no single body.
    std::vector<SmImagePart> parts;
    std::string multipartSubtype = "related";
    std::string boundary = "qm-image-part";
    // What follows the close delimiter: one line end, or a server's two.
    std::string closeLineEnd = "\r\n";
    // Bytes in front of "ImageResponse" in the same block.
    std::string before;
};

// The answer to a connect request.
struct SmConnectAnswer
{
    bool connected = true;
    std::string errorReason = "Access denied";
    // The "camera" element as XML; empty sends none.
    std::string camera = "<camera><name>Simulated camera</name></camera>";
    bool connectUpdate = false;
    // The "privacymaskversion" text; empty sends none.
    std::string privacyMaskVersion;
    int32_t adaptiveStreamingVersion = 0;
    int32_t adaptivePlaybackVersion = 0;
};

// `elements` are XML text put after "methodname".
std::string MethodResponseText(const std::string& requestId, const std::string& method,
                               const std::string& elements = "");
std::string ConnectResponseText(const std::string& requestId, const SmConnectAnswer& answer);
std::string ImageReplyText(const SmImageReply& reply);
std::string LivePackageText(const std::string& content);
} // namespace NmTestSupport
