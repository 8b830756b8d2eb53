// Parsing a typical request, a typical answer and a chunked body from memory, against the same
// bytes through libhttp-parser. Both sides read the bytes from the same memory stream and end with
// the same result in hand: the request target or status, every header name and value as strings,
// and the body's bytes in one piece, in a block that doubles whenever the data outgrows it.
#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Primitives/HTTP/HTTPStatusLine.h"

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace NmHTTP;

namespace
{
const std::string g_request = "POST /search/query?camera=12&from=2024-05-01T00:00:00Z HTTP/1.1\r\n"
                              "Host: search.example.local:8080\r\n"
                              "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko)\r\n"
                              "Accept: text/xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                              "Accept-Language: en-US,en;q=0.5\r\n"
                              "Accept-Encoding: gzip, deflate\r\n"
                              "Authorization: Basic c2VhcmNoOnNlY3JldA==\r\n"
                              "Content-Type: text/xml; charset=utf-8\r\n"
                              "Connection: keep-alive\r\n"
                              "Content-Length: 64\r\n"
                              "\r\n" +
                              std::string(64, 'q');

const std::string g_response = "HTTP/1.1 200 OK\r\n"
                               "Server: search-server/2.1\r\n"
                               "Date: Sat, 04 May 2024 10:15:30 GMT\r\n"
                               "Content-Type: text/xml; charset=utf-8\r\n"
                               "Cache-Control: no-cache, no-store, must-revalidate\r\n"
                               "Pragma: no-cache\r\n"
                               "Expires: 0\r\n"
                               "Connection: keep-alive\r\n"
                               "Content-Length: 1024\r\n"
                               "\r\n" +
                               std::string(1024, 'r');

std::string ChunkedAnswer()
{
    std::string text =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 16; ++i)
        text += "1000\r\n" + std::string(4096, static_cast<char>(0x61 + i)) + "\r\n";
    return text + "0\r\n\r\n";
}
const std::string g_chunked = ChunkedAnswer();

// The peer's body in one piece, doubled whenever the data outgrows it: for these chunks the same
// blocks (4, 8, 16, 32 and 64 KiB) that CmHTTPMessageBody::ReceiveChunked grows through.
class CmGrowingBuffer
{
public:
    void Append(const void* data, size_t count)
    {
        if (m_capacity - m_size < count)
        {
            const size_t capacity = std::max(m_size + count, 2 * m_capacity);
            auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            std::memcpy(grown.get(), m_data.get(), m_size);
            m_data = std::move(grown);
            m_capacity = capacity;
        }
        std::memcpy(m_data.get() + m_size, data, count);
        m_size += count;
    }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// What a libhttp-parser user collects from its callbacks.
struct SmCollected
{
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    CmGrowingBuffer body;
    bool inValue = false;
    bool complete = false;
};

http_parser_settings CollectingSettings()
{
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    settings.on_url = [](http_parser* p, const char* at, size_t length)
    {
        static_cast<SmCollected*>(p->data)->target.append(at, length);
        return 0;
    };
    settings.on_status = settings.on_url;
    settings.on_header_field = [](http_parser* p, const char* at, size_t length)
    {
        auto* c = static_cast<SmCollected*>(p->data);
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
    settings.on_body = [](http_parser* p, const char* at, size_t length)
    {
        static_cast<SmCollected*>(p->data)->body.Append(at, length);
        return 0;
    };
    settings.on_message_complete = [](http_parser* p)
    {
        static_cast<SmCollected*>(p->data)->complete = true;
        return 0;
    };
    return settings;
}

// libhttp-parser is fed the way a connection feeds it: reads from the stream into a buffer of the
// same 64 KiB that our parser reads into, each read handed to the parser.
void PeerParser(benchmark::State& state, const std::string& text, http_parser_type type)
{
    const http_parser_settings settings = CollectingSettings();
    std::vector<char> buffer(65536);
    for (auto _ : state)
    {
        NmCommon::CmMemoryInputStream stream(text.data(), text.size());
        SmCollected collected;
        http_parser parser;
        http_parser_init(&parser, type);
        parser.data = &collected;
        while (!collected.complete)
        {
            const uint64_t count = stream.Read(buffer.data(), buffer.size(), NmCommon::ImStreamTypes::mode_default);
            if (count == 0 || http_parser_execute(&parser, &settings, buffer.data(), count) != count)
            {
                state.SkipWithError("libhttp-parser refused the message");
                break;
            }
        }
        benchmark::DoNotOptimize(collected);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The search server's way: a parser with a 64 KiB buffer attached to the connection's stream;
// `Line` is the request line or the status line.
template <class Line> void OurMessage(benchmark::State& state, const std::string& text)
{
    CmHTTPParser parser;
    for (auto _ : state)
    {
        NmCommon::CmMemoryInputStream stream(text.data(), text.size());
        parser.AttachStream(&stream, 65536);
        Line line;
        line.Receive(parser);
        CmHTTPMessageHeaders headers;
        headers.Receive(parser);
        CmHTTPMessageBody body;
        body.Receive(parser, headers.GetContentLength());
        benchmark::DoNotOptimize(body.GetData(false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void OurRequest(benchmark::State& state)
{
    OurMessage<CmHTTPRequestLine>(state, g_request);
}
void OurResponse(benchmark::State& state)
{
    OurMessage<CmHTTPStatusLine>(state, g_response);
}

void OurChunked(benchmark::State& state)
{
    CmHTTPParser parser;
    for (auto _ : state)
    {
        NmCommon::CmMemoryInputStream stream(g_chunked.data(), g_chunked.size());
        parser.AttachStream(&stream, 65536);
        CmHTTPStatusLine line;
        line.Receive(parser);
        CmHTTPMessageHeaders headers;
        headers.Receive(parser);
        CmHTTPMessageBody body;
        body.ReceiveChunked(parser);
        CmHTTPMessageHeaders trailer;
        trailer.Receive(parser);
        benchmark::DoNotOptimize(body.GetData(false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_chunked.size()));
}

void PeerRequest(benchmark::State& state)
{
    PeerParser(state, g_request, HTTP_REQUEST);
}
void PeerResponse(benchmark::State& state)
{
    PeerParser(state, g_response, HTTP_RESPONSE);
}
void PeerChunked(benchmark::State& state)
{
    PeerParser(state, g_chunked, HTTP_RESPONSE);
}
} // namespace

BENCHMARK(OurRequest);
BENCHMARK(PeerRequest);
BENCHMARK(OurResponse);
BENCHMARK(PeerResponse);
BENCHMARK(OurChunked);
BENCHMARK(PeerChunked);
