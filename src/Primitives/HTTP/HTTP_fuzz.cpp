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
    CmHTTPMessageBody body;
    if (NmCommon::EqualsNoCase(headers.GetHeaderValue("Transfer-Encoding"), "chunked"))
    {
        body.SetMaximumLength(1 << 20);
        body.ReceiveChunked(parser);
        CmHTTPMessageHeaders trailer;
        trailer.Receive(parser);
        return;
    }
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
            {
                // What a reader puts back after the body: the held octets, the look-ahead first.
                const uint8_t* rest = parser.GetBufferedOctets();
                const uint64_t count = parser.GetBufferedOctetCount();
                if ((rest == nullptr) != (count == 0) || (count != 0 && !parser.CheckOCTET(rest[0])))
                    std::abort();
                const std::string copy(rest, rest + count);
                return;
            }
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

// What a reading gives: what `read` makes of the text, then the refusal that ended the reading.
template <class Read>
std::string ReadAll(const uint8_t* data, size_t size, uint8_t reading, uint64_t bufferSize, uint64_t pieceSize,
                    const Read& read)
{
    NmCommon::CmMemoryInputStream stream(data, size, pieceSize);
    CmHTTPParser parser;
    parser.AttachStream(&stream, bufferSize);
    if ((reading & 0x80) != 0)
        parser.SetMaximumLineLength(5);
    std::string result;
    try
    {
        read(parser, result);
    }
    catch (const CmHTTPError& error)
    {
        result += error.GetMessage();
    }
    return result;
}

// Each header line's record.
void ReadHeaderLines(CmHTTPParser& parser, std::string& result)
{
    for (int i = 0; i < 256; ++i)
    {
        SmMessageHeader header;
        parser.ParseMessageHeadersCRLF(&header);
        result += header.name + '\0' + header.value + '\0' + header.text + '\0';
    }
}

// Each chunk-size line's size and digits, and the chunk's data.
void ReadChunkedBody(CmHTTPParser& parser, std::string& result)
{
    for (int i = 0; i < 64; ++i)
    {
        SmChunkSize size;
        parser.ParseChunkSizeLine(&size);
        result += std::to_string(size.size) + ':' + size.text + '\0';
        if (size.size > 4096)
            return;
        std::string data(size.size, '\0');
        uint64_t missing = size.size;
        parser.MatchOCTETS(missing, data.data());
        result += data;
        parser.MatchLineEnd();
    }
}

// The buffered parser takes whole lines in one pass; octet by octet it follows the general rule.
// Both must read the same records and refuse alike.
template <class Read> void CompareReadings(const uint8_t* data, size_t size, uint8_t reading, const Read& read)
{
    static const uint64_t bufferSizes[] = {1, 7, 64, 65536};
    static const uint64_t pieceSizes[] = {1, 3, 4096, UINT64_MAX};
    if (ReadAll(data, size, reading, bufferSizes[reading % 4], pieceSizes[(reading >> 3) % 4], read) !=
        ReadAll(data, size, reading, 0, 1, read))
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
        switch (road % 7)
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
        case 2: CompareReadings(data + 2, size - 2, reading, ReadHeaderLines); break;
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
        case 6: CompareReadings(data + 2, size - 2, reading, ReadChunkedBody); break;
        }
    }
    catch (const CmHTTPError&)
    {
    }
    return 0;
}
