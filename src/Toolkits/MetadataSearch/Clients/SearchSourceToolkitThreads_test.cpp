#include "Toolkits/MetadataSearch/Clients/SearchSourceToolkit.h"

#include "TestSupport/BackgroundCall.h"
#include "Toolkits/MetadataSearch/Server/SearchServerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <memory>
#include <string>
#include <vector>

using namespace NmToolkit;
using namespace NmTestSupport;

namespace
{
// The begin times of a search's results, until it is over.
std::vector<int64_t> Begins(CmSearchSourceToolkit& toolkit, int64_t begin, int64_t end)
{
    toolkit.StartSearch(begin, end, 1000);
    std::vector<int64_t> begins;
    ImData* result = nullptr;
    while (toolkit.GetSearchResult(result, -1))
    {
        const std::unique_ptr<ImData> owned(result);
        begins.push_back(owned->GetBeginTimeStamp());
    }
    return begins;
}
const std::string Ok = "HTTP/1.1 200 OK\r\n\r\n";
// Results whose records are far more than the socket buffers hold, so a server's writes stop and
// resume midway, or wait for good on a client that does not read.
constexpr int Many = 20'000;

// A query client on a bare socket: sends requests and reads answers as they come.
class CmRawClient
{
public:
    explicit CmRawClient(uint16_t port)
        : m_handle(ConnectToLoopback(port))
    {
        const std::string engine = "<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'/>";
        Send("POST /query_config HTTP/1.1\r\nDeviceId: cam\r\nObjectsTracked: false\r\nRequestedProperties: .\r\n"
             "Transfer-Encoding: chunked\r\n\r\n" +
             ChunkOf("p") + ChunkOf(engine) + "0\r\n\r\n");
    }
    CmRawClient(const CmRawClient&) = delete;
    CmRawClient& operator=(const CmRawClient&) = delete;
    ~CmRawClient() { Close(); }

    void Send(const std::string& bytes)
    {
        EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::send(m_handle, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    void Start()
    {
        Send("GET /query_start HTTP/1.1\r\nBeginTime: 0\r\nEndTime: 1000000\r\nMaxResults: 100000\r\n\r\n");
    }
    // Exactly `count` bytes, or up to `end` when given, `piece` at a time with `pause` between
    // pieces; less if the server closed.
    std::string Receive(size_t count, size_t piece = 65536, std::chrono::microseconds pause = {},
                        const std::string& end = "")
    {
        std::string bytes;
        std::vector<char> block(piece);
        const auto ended = [&]
        { return end.empty() ? bytes.size() >= count : bytes.size() >= end.size() && bytes.ends_with(end); };
        while (!ended())
        {
            const ssize_t received = ::recv(m_handle, block.data(), std::min(piece, count - bytes.size()), 0);
            if (received <= 0)
                break;
            bytes.append(block.data(), static_cast<size_t>(received));
            std::this_thread::sleep_for(pause);
        }
        return bytes;
    }
    void Close()
    {
        if (m_handle >= 0)
            ::close(m_handle);
        m_handle = -1;
    }

private:
    int m_handle;
};

// The number of records in a result stream that is framed as chunks and ends with the last
// chunk; -1 when its framing is broken.
int Records(const std::string& stream)
{
    int records = 0;
    for (size_t at = 0;;)
    {
        const size_t line = stream.find("\r\n", at);
        if (line == std::string::npos)
            return -1;
        const size_t size = std::stoul(stream.substr(at, line - at), nullptr, 16);
        if (size == 0)
            return stream.compare(line, std::string::npos, "\r\n\r\n") == 0 ? records : -1;
        at = line + 2 + size;
        if (stream.compare(at, 2, "\r\n") != 0)
            return -1;
        at += 2;
        ++records;
    }
}
} // namespace

// Many clients searching at once on a pool smaller than their number each get their own
// results, complete and in order.
TEST(SearchSourceToolkitThreads, ServesManyClientsAtOnce)
{
    constexpr int Clients = 32;
    constexpr int Searches = 20;
    CmSearchServer server(4);
    const std::vector<int64_t> times = Times(200);
    server.Index("cam", "p", times);
    std::vector<std::string> failures(Clients);
    {
        std::vector<std::unique_ptr<CmBackgroundCall>> clients;
        for (int client = 0; client < Clients; ++client)
            clients.push_back(std::make_unique<CmBackgroundCall>(
                [&, client]
                {
                    CmSearchSourceToolkit toolkit(
                        SearchConfiguration(HttpUri(server), Declaration("p"), " max_queue_size='2'"),
                        &server.registry);
                    toolkit.Connect(20'000);
                    for (int search = 0; search < Searches; ++search)
                    {
                        const int64_t begin = (client * 7 + search * 13) % 1500;
                        std::vector<int64_t> expected;
                        for (const int64_t time : times)
                            if (time >= begin && time < begin + 500)
                                expected.push_back(time);
                        if (Begins(toolkit, begin, begin + 500) != expected)
                            failures[static_cast<size_t>(client)] += " search " + std::to_string(search);
                    }
                    toolkit.Disconnect();
                }));
        for (auto& client : clients)
            EXPECT_TRUE(client->WaitForEnd(120'000));
    }
    for (int client = 0; client < Clients; ++client)
        EXPECT_EQ("", failures[static_cast<size_t>(client)]) << "client " << client;
}

// Readers slower than the server's writes get every byte of their streams, in order.
TEST(SearchSourceToolkitThreads, SlowReadersGetWholeStreams)
{
    CmSearchServer server(4);
    server.Index("cam", "p", Times(Many));
    const std::string header =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n";
    std::vector<std::string> streams(3);
    {
        std::vector<std::unique_ptr<CmBackgroundCall>> readers;
        for (auto& stream : streams)
            readers.push_back(std::make_unique<CmBackgroundCall>(
                [&]
                {
                    CmRawClient client(server.port);
                    EXPECT_EQ(Ok, client.Receive(Ok.size()));
                    client.Start();
                    // A byte a millisecond at first, while the server fills the buffers.
                    stream = client.Receive(200, 1, std::chrono::milliseconds(1));
                    stream += client.Receive(100'000'000, 4096, {}, "\r\n0\r\n\r\n");
                }));
        for (auto& reader : readers)
            EXPECT_TRUE(reader->WaitForEnd(60'000));
    }
    for (const std::string& stream : streams)
    {
        ASSERT_EQ(0u, stream.rfind(header, 0));
        EXPECT_EQ(Many, Records(stream.substr(header.size())));
    }
}

// Clients that never read hold the whole pool with their searches' tasks; the server still
// answers other clients, runs their searches once a reader leaves, and stops.
TEST(SearchSourceToolkitThreads, ReadersThatNeverReadHoldOnlyThePool)
{
    CmSearchServer server(2);
    server.Index("cam", "p", Times(Many));
    const auto& journal = EngineJournal();
    std::vector<std::unique_ptr<CmRawClient>> stuck;
    for (int i = 0; i < 2; ++i)
    {
        stuck.push_back(std::make_unique<CmRawClient>(server.port));
        EXPECT_EQ(Ok, stuck.back()->Receive(Ok.size()));
        stuck.back()->Start();
    }
    CmBackgroundCall started(
        [&]
        {
            while (journal.Lines("start query").size() < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    ASSERT_TRUE(started.WaitForEnd(20'000));

    // Configurations, updates and stops without a search are answered meanwhile.
    CmRawClient other(server.port);
    EXPECT_EQ(Ok, other.Receive(Ok.size()));
    other.Send("POST /query_update HTTP/1.1\r\nKey: k\r\nContent-Length: 1\r\n\r\nv");
    EXPECT_EQ(Ok, other.Receive(Ok.size()));
    other.Send("POST /query_stop HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Ok, other.Receive(Ok.size()));

    CmSearchSourceToolkit toolkit(SearchConfiguration(HttpUri(server), Declaration("p")), &server.registry);
    toolkit.Connect(20'000);
    toolkit.UpdateConfiguration("k", "w");
    toolkit.StartSearch(0, 1'000'000, 100'000);
    ImData* result = nullptr;
    ASSERT_TRUE(toolkit.GetSearchResult(result, 300));
    ASSERT_EQ(nullptr, result);
    // A reader that leaves frees its pool thread.
    stuck.front()->Close();
    int results = 0;
    while (toolkit.GetSearchResult(result, -1))
    {
        delete result;
        ++results;
    }
    EXPECT_EQ(Many, results);
    toolkit.Disconnect();

    NmTestSupport::CmBackgroundCall stop([&] { server.Stop(); });
    EXPECT_TRUE(stop.WaitForEnd(20'000));
}
