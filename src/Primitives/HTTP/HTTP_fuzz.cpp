// Feeds peer bytes to every receiving road of the HTTP pieces over a memory stream. The first two
// octets choose the road and how the parser meets its stream; the rest is the peer's text. Every
// refusal must be a CmHTTPError: anything else escapes and is reported as a finding, and so are
// crashes, hangs and large allocations (run with -malloc_limit_mb).
#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/HTTPChunk.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPMultipartBody.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Primitives/HTTP/HTTPStatusLine.h"
#include "Primitives/HTTP/URL.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace NmHTTP;

namespace
{
void ReceiveBody(CmHTTPParser& parser, const CmHTTPMessageHeaders& headers)
{
    if (NmCommon::EqualsNoCase(headers.GetHeaderValue("Transfer-Encoding"), "chunked"))
    {
        CmHTTPChunk chunk;
        for (int i = 0; i < 64; ++i)
        {
            chunk.Receive(parser);
            if (chunk.GetLength() == 0)
            {
                CmHTTPMessageHeaders trailer;
                trailer.Receive(parser);
                return;
            }
        }
        return;
    }
    CmHTTPMessageBody body;
    body.Receive(parser, headers.GetContentLength());
}

void ReceiveMultipart(CmHTTPParser& parser, bool skip)
{
    CmHTTPMessageHeaders headers;
    headers.Receive(parser);
    std::string type, subtype, parameters, boundary, innerType;
    CmHTTPMultipartBody::SplitContentType(headers.GetHeaderValue("Content-Type"), type, subtype, parameters);
    CmHTTPMultipartBody::ExtractBoundaryAndType(parameters, boundary, innerType);
    if (!CmHTTPMultipartBody::IsValidBoundary(boundary))
        boundary = "frame";
    CmHTTPMultipartBody body(boundary, innerType);
    CmHTTPMultipartBodyDataPart part;
    std::vector<uint8_t> buffer(1000);
    for (int i = 0; i < 64; ++i)
    {
        try
        {
            if (!body.GetNextBodyPart(parser, part))
                return;
        }
        catch (const CmHTTPError& error)
        {
            if (error.GetErrorCode() != CmHTTPError::ReceiveHeaders) // an invalid length leaves the body readable
                throw;
            continue;
        }
        if (skip)
            part.Skip(parser);
        while (!skip && part.GetRemaining() > 0)
            part.Receive(parser, buffer.data(), std::min<uint64_t>(part.GetRemaining(), buffer.size()));
    }
}

// What reading header lines gives: each line's record, then the refusal that ended the reading.
std::string ReadHeaderLines(const uint8_t* data, size_t size, uint64_t bufferSize, uint64_t pieceSize)
{
    NmCommon::CmMemoryInputStream stream(data, size, pieceSize);
    CmHTTPParser parser;
    parser.AttachStream(&stream, bufferSize);
    std::string result;
    try
    {
        for (int i = 0; i < 256; ++i)
        {
            SmMessageHeader header;
            parser.ParseMessageHeadersCRLF(&header);
            result += header.name + '\0' + header.value + '\0' + header.text + '\0';
        }
    }
    catch (const CmHTTPError& error)
    {
        result += error.GetMessage();
    }
    return result;
}

// The buffered parser takes whole lines in one pass; octet by octet it follows the general rule.
// Both must read the same records and refuse alike.
void CompareHeaderLines(const uint8_t* data, size_t size, uint64_t bufferSize, uint64_t pieceSize)
{
    if (ReadHeaderLines(data, size, bufferSize, pieceSize) != ReadHeaderLines(data, size, 0, 1))
        std::abort();
}

void CheckURL(const std::string& text)
{
    SmURL url;
    ParseURL(text, url);
    EnsureURLScheme(text);
    if (UnescapeURLComponent(EscapeURLComponent(text)) != text)
        std::abort();
    UnescapeURLComponent(text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const uint64_t bufferSizes[] = {0, 1, 7, 64, 65536};
    static const uint64_t pieceSizes[] = {1, 3, 4096, UINT64_MAX};
    const uint8_t road = data[0];
    const uint8_t reading = data[1];
    NmCommon::CmMemoryInputStream stream(data + 2, size - 2, pieceSizes[(reading >> 3) % 4]);
    CmHTTPParser parser;
    parser.AttachStream(&stream, bufferSizes[reading % 5]);
    if ((reading & 0x80) != 0)
        parser.SetMaximumLineLength(64);
    try
    {
        switch (road % 6)
        {
        case 0:
        {
            CmHTTPRequestLine line;
            line.Receive(parser);
            CmHTTPMessageHeaders headers;
            headers.Receive(parser);
            ReceiveBody(parser, headers);
            break;
        }
        case 1:
        {
            CmHTTPStatusLine line;
            line.Receive(parser);
            CmHTTPMessageHeaders headers;
            headers.Receive(parser);
            ReceiveBody(parser, headers);
            break;
        }
        case 2: CompareHeaderLines(data + 2, size - 2, bufferSizes[reading % 5], pieceSizes[(reading >> 3) % 4]); break;
        case 3:
        {
            CmHTTPChunk chunk;
            chunk.SetMaximumLength(1 << 20);
            for (int i = 0; i < 64; ++i)
                chunk.Receive(parser);
            break;
        }
        case 4: ReceiveMultipart(parser, (road & 0x40) != 0); break;
        case 5: CheckURL(std::string(reinterpret_cast<const char*>(data + 2), size - 2)); break;
        }
    }
    catch (const CmHTTPError&)
    {
    }
    return 0;
}
