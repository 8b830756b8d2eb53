// Reading the header block of a typical image reply (twelve headers) with the response parser,
// against libhttp-parser reading an HTTP response head with the same twelve header lines. The
// parser ends with a media response (its numbers converted, its packet allocated, the mask and
// signatures states updated); libhttp-parser's user ends with every header name and value as
// strings.
#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <string>
#include <utility>
#include <vector>

using namespace NmImageServer;

namespace
{
// Must stay above the two blocks below, which are built from it at start-up in order of
// definition. The final empty line ends the head; without it libhttp-parser would not report the
// headers as complete.
const std::string g_headers = "RequestId: 12\r\n"
                              "Prev: 1714817729123\r\n"
                              "Current: 1714817730123\r\n"
                              "Next: 1714817731123\r\n"
                              "MotionLevel: 0.25\r\n"
                              "SequenceId: 5\r\n"
                              "SequenceNumber: 1234\r\n"
                              "Signatures: none\r\n"
                              "HasMotion: yes\r\n"
                              "PrivacyMask: none\r\n"
                              "Content-type: image/jpeg\r\n"
                              "Content-length: 5120\r\n"
                              "\r\n";
// The two blocks differ only in their first line, 15 bytes here against 17 for HTTP, so the byte
// rates can be compared.
const std::string g_imageHeader = "ImageResponse\r\n" + g_headers;
const std::string g_httpHead = "HTTP/1.1 200 OK\r\n" + g_headers;

void ImageResponseHeader(benchmark::State& state)
{
    const CmCommandResponseParser parser;
    // Both states live outside the loop, as they would across the replies of one connection, and
    // outlive each response that is given the mask.
    CmPrivacyMaskState mask;
    CmSignaturesState signatures;
    for (auto _ : state)
    {
        // Set again in each pass, because reading image/jpeg turns it to false.
        bool multipart = true;
        SmContentType type;
        auto response = parser.ParseImageResponseHeader(g_imageHeader.data(), g_imageHeader.size(), 0, &mask,
                                                        &signatures, multipart, type);
        benchmark::DoNotOptimize(response);
        // The length of 5120 must give exactly one packet; anything else means the timing is not
        // that of a full read.
        if (!response || response->packets.size() != 1)
            state.SkipWithError("header not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_imageHeader.size()));
}
BENCHMARK(ImageResponseHeader);

// Collects one head. The flag records whether the last piece was a value, which is how the next
// name piece is known to open a new header.
struct SmCollected
{
    std::vector<std::pair<std::string, std::string>> headers;
    bool inValue = false;
    bool complete = false;
};

void HttpParserHead(benchmark::State& state)
{
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    // The callbacks capture nothing, so they convert to the plain function pointers the library
    // takes; the collector reaches them through the parser's data pointer.
    settings.on_header_field = [](http_parser* p, const char* at, size_t length)
    {
        auto* c = static_cast<SmCollected*>(p->data);
        // A name may arrive in several pieces. Only the first name, or one that follows a value,
        // starts a new entry; a further piece is appended to the last one.
        if (c->headers.empty() || c->inValue)
            c->headers.emplace_back();
        c->inValue = false;
        c->headers.back().first.append(at, length);
        return 0;
    };
    settings.on_header_value = [](http_parser* p, const char* at, size_t length)
    {
        auto* c = static_cast<SmCollected*>(p->data);
        c->inValue = true;
        c->headers.back().second.append(at, length);
        return 0;
    };
    settings.on_headers_complete = [](http_parser* p)
    {
        static_cast<SmCollected*>(p->data)->complete = true;
        return 0;
    };
    for (auto _ : state)
    {
        SmCollected collected;
        // Parser and collector are new in each pass, since the announced body of 5120 bytes never
        // comes and the message stays unfinished.
        http_parser parser;
        http_parser_init(&parser, HTTP_RESPONSE);
        parser.data = &collected;
        http_parser_execute(&parser, &settings, g_httpHead.data(), g_httpHead.size());
        benchmark::DoNotOptimize(collected);
        // Completion of the head is what counts here, along with all twelve headers.
        if (!collected.complete || collected.headers.size() != 12)
            state.SkipWithError("head not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_httpHead.size()));
}
BENCHMARK(HttpParserHead);
} // namespace
