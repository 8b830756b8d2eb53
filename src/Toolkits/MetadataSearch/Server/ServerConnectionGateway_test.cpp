/*
 * Checks how connections are refused, served, stopped and reaped, at three levels. The refusal
 * messages are tested on the dispatch alone, over memory streams. A listening server toolkit on a
 * loopback port shows what real clients see: a close without a byte, also beside silent peers and
 * during a stop. A gateway subclass that answers by itself covers connections that ask for no
 * further events. The thread and descriptor counts come from /proc/self, so those tests need Linux
 * and are affected by whatever else runs in the process.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionDispatch.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionGateway.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Socket/ThreadSocketServer.h"
#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Command.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"
#include "Toolkits/MetadataSearch/Server/SearchServerTestSupport.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionTestSupport.h"
#include "Toolkits/MetadataSearch/Server/ServerServiceToolkit.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace NmToolkit;

namespace
{
// The message the first request is refused with, or "" when it is taken.
std::string FirstRequestRefusal(const std::string& bytes)
{
    NmTestSupport::CmMemoryChannel channel;
    // The collection gets no engine, as a refused request line never leads to a handler that would
    // use it.
    CmServerConnectionDispatch dispatch(channel, std::make_shared<CmSearchEngineCollection>(1));
    NmCommon::CmMemoryInputStream input(bytes.data(), bytes.size(), 3);
    dispatch.Connected(input);
    EXPECT_TRUE(channel.read);
    std::string refusal;
    try
    {
        // One call is enough: the dispatch reads the whole request line and decides on it within
        // its first read event.
        dispatch.ReadyForRead();
    }
    catch (const NmError::CmError& error)
    {
        refusal = error.GetMessage();
    }
    EXPECT_FALSE(dispatch.HasHandler()) << bytes;
    EXPECT_EQ("", channel.output.GetData()) << bytes;
    // Detaches the parser while the input still exists; the input is declared after the dispatch
    // and is destroyed before it.
    dispatch.Disconnected();
    return refusal;
}

// A started server toolkit listening on a free loopback port.
class CmListeningServer
{
public:
    CmListeningServer()
    {
        NmTestSupport::EngineJournal();
        // The probe socket only finds a free port. It is closed before the toolkit starts, because
        // the server has to bind that same port.
        const int probe = NmTestSupport::ListenOnLoopback(port);
        ::close(probe);
        toolkit = std::make_unique<CmServerServiceToolkit>(
            "<toolkit><config><server id='gateway' port='" + std::to_string(port) +
                "'><search_engine id='e1' plugin='engine'/></server></config></toolkit>",
            &registry);
        std::string response;
        toolkit->ProcessRequest("<start_server/>", response);
    }

    void Stop()
    {
        std::string response;
        toolkit->ProcessRequest("<stop_server/>", response);
    }

    uint16_t port = 0;
    // Declared before the toolkit, which keeps a pointer to it, so that the registry is destroyed
    // after the toolkit.
    CmSearchEngineServerCollections registry;
    std::unique_ptr<CmServerServiceToolkit> toolkit;
};

// Reads until the server closes; true when it did so without sending a byte.
bool ClosedUnanswered(int handle)
{
    char byte = 0;
    const ssize_t received = ::recv(handle, &byte, 1, 0);
    // A reset counts as a close too: TCP may send one instead of an orderly end when a socket is
    // closed with received bytes still unread.
    return received == 0 || (received < 0 && errno == ECONNRESET);
}

// A handler's part played by the gateway itself: answers the first bytes and, as after a failed
// configuration, asks for nothing more. Counts the connections that ended.
class CmAnsweringGateway : public CmServerConnectionGateway
{
public:
    // No collection is needed, since the overridden ReadyForRead never lets the dispatch create a
    // handler.
    explicit CmAnsweringGateway(std::atomic<int>& ended)
        : CmServerConnectionGateway(nullptr)
        , m_ended(ended)
    {
    }
    std::unique_ptr<NmSocket::CmThreadSocketConnection> Clone() const override
    {
        // Clones share the one counter, so it sums up the ends of all connections of a server.
        return std::make_unique<CmAnsweringGateway>(m_ended);
    }

protected:
    void ReadyForRead() override
    {
        char bytes[64];
        Read(bytes, sizeof bytes, mode_default);
        Write("501", 3, mode_default);
        // With both interests off, the gateway's WaitForActivity watches for an exception only,
        // which is the state under test.
        SetReadInterest(false);
        SetWriteInterest(false);
    }
    bool OnConnectionEnd() override
    {
        const bool result = CmServerConnectionGateway::OnConnectionEnd();
        // Counted after the base class has run, so a counted connection has already been detached
        // and shut down.
        ++m_ended;
        return result;
    }

private:
    std::atomic<int>& m_ended;
};

// For /proc/self/fd the iterator's own descriptor is among the entries. It is part of every count,
// so comparing two counts cancels it out.
size_t Entries(const char* folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}
} // namespace

TEST(ServerConnectionGateway, RefusesAFirstRequestThatIsNoKnownConfiguration)
{
    // The cases follow the order of the checks: method, version, URI. "post" and "/Query_config"
    // show that case matters, and "POST /index_config" without a version fails as a wrong version,
    // not as a parse error.
    const struct
    {
        std::string bytes;
        std::string refusal;
    } cases[] = {
        {"GET /index_config HTTP/1.1\r\n", "Received a non 'POST' request!"},
        {"post /index_config HTTP/1.1\r\n", "Received a non 'POST' request!"},
        {"POST /index_config HTTP/1.0\r\n", "Received a non 'HTTP/1.1' request!"},
        {"POST /index_config\r\n", "Received a non 'HTTP/1.1' request!"},
        {"POST /index_data HTTP/1.1\r\n", "Received a not supported request uri!"},
        {"POST /Query_config HTTP/1.1\r\n", "Received a not supported request uri!"},
        {"POST /assistant_config/ HTTP/1.1\r\n", "Received a not supported request uri!"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(each.refusal, FirstRequestRefusal(each.bytes)) << each.bytes;
    // Input that is no request line at all, or ends within it, is refused by the parser.
    for (const std::string bytes : {"", "POST /index_con", "\x01\x02\x03 x"})
        EXPECT_NE("", FirstRequestRefusal(bytes)) << bytes;
}

TEST(ServerConnectionGateway, DisconnectsUnservedClientsWithoutAnswer)
{
    CmListeningServer server;
    EXPECT_EQ(
        "get_index_config closed\nhttp10 closed\nindex_data_first closed\nunknown_uri closed\nmid_line closed\n",
        NmTestSupport::RunSearchClient(server.port, "get_index_config http10 index_data_first unknown_uri mid_line"));
    std::string cases;
    std::string expected;
    // The seeds are fixed, so a failing case can be repeated by its number, which also stands in
    // the client's output line.
    for (int seed = 1; seed <= 50; ++seed)
    {
        cases += " random:" + std::to_string(seed);
        expected += "random:" + std::to_string(seed) + " closed\n";
    }
    EXPECT_EQ(expected, NmTestSupport::RunSearchClient(server.port, cases));
}

TEST(ServerConnectionGateway, PrintsBothLinesForAConnectionClosedAtOnce)
{
    CmListeningServer server;
    // Capturing starts after the server is up and before the first connect, so both connections
    // fall within it.
    testing::internal::CaptureStdout();
    ::close(NmTestSupport::ConnectToLoopback(server.port));
    // Accepted in turn: once this one is served, the first was accepted too.
    const int later = NmTestSupport::ConnectToLoopback(server.port);
    EXPECT_EQ(16, ::send(later, "GET / HTTP/1.1\r\n", 16, 0));
    EXPECT_TRUE(ClosedUnanswered(later));
    ::close(later);
    // The later connection printed its closing line before its shutdown was seen here, but nothing
    // has shown yet that the first one ended. The server is therefore stopped before the output is
    // read.
    server.Stop();
    const std::string printed = testing::internal::GetCapturedStdout();
    const auto count = [&](const std::string& line)
    {
        size_t lines = 0;
        for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1))
            ++lines;
        return lines;
    };
    EXPECT_EQ(2u, count("Connection established\n")) << printed;
    EXPECT_EQ(2u, count("Connection disconnected\n")) << printed;
}

// Silent peers, and peers stuck within a request line, hold neither the server nor its stop.
TEST(ServerConnectionGateway, ServesAndStopsBesideSilentClients)
{
    CmListeningServer server;
    // Two kinds of waiting are covered: 200 connections have sent nothing and wait for activity,
    // while the ten below have sent "POST " and block inside the parser's read, where only the
    // stop check in AwaitSocket gets them out.
    std::vector<int> silent;
    for (int i = 0; i < 200; ++i)
        silent.push_back(NmTestSupport::ConnectToLoopback(server.port));
    for (int i = 0; i < 10; ++i)
    {
        silent.push_back(NmTestSupport::ConnectToLoopback(server.port));
        ASSERT_EQ(5, ::send(silent.back(), "POST ", 5, 0));
    }
    const int served = NmTestSupport::ConnectToLoopback(server.port);
    const std::string request = "GET /index_config HTTP/1.1\r\n\r\n";
    ASSERT_EQ(static_cast<ssize_t>(request.size()), ::send(served, request.data(), request.size(), 0));
    EXPECT_TRUE(ClosedUnanswered(served));
    ::close(served);

    // Stopping runs in the background so that a stop held up by one of the 210 open clients shows
    // as a failed expectation with a time limit.
    NmTestSupport::CmBackgroundCall stop([&] { server.Stop(); });
    EXPECT_TRUE(stop.WaitForEnd(20'000));
    for (const int handle : silent)
    {
        EXPECT_TRUE(ClosedUnanswered(handle));
        ::close(handle);
    }
}

TEST(ServerConnectionGateway, RefusedConnectionsLeaveNoThreadOrDescriptor)
{
    CmListeningServer server;
    // A connection is reaped once the server accepts the next one.
    const auto refuse = [&]
    {
        const int handle = NmTestSupport::ConnectToLoopback(server.port);
        EXPECT_EQ(16, ::send(handle, "GET / HTTP/1.1\r\n", 16, 0));
        EXPECT_TRUE(ClosedUnanswered(handle));
        ::close(handle);
    };
    // One connection is served before the baseline is taken, so whatever the first one sets up for
    // good is not mistaken for a leak.
    refuse();
    const size_t threads = Entries("/proc/self/task");
    const size_t descriptors = Entries("/proc/self/fd");
    for (int i = 0; i < 100; ++i)
        refuse();
    // The last connection's thread may still be ending, and its socket is reaped later; on a
    // loaded machine the ending takes a while, so the counts are given time to settle.
    std::atomic<bool> giveUp{false};
    NmTestSupport::CmBackgroundCall settled(
        [&]
        {
            // One extra entry is tolerated for the last connection. A leak of one thread or
            // descriptor per connection would add about 100 and never settle.
            while ((Entries("/proc/self/task") > threads + 1 || Entries("/proc/self/fd") > descriptors + 1) && !giveUp)
                std::this_thread::yield();
        });
    const bool settledInTime = settled.WaitForEnd(20'000);
    // Ends the polling loop if the time ran out; otherwise the background call would spin on.
    giveUp = true;
    EXPECT_TRUE(settledInTime) << Entries("/proc/self/task") << " threads, " << Entries("/proc/self/fd")
                               << " descriptors";
}

// A connection that asks for nothing more stays while its client does, and ends with it.
TEST(ServerConnectionGateway, EndsAnAnsweredConnectionWhenItsClientCloses)
{
    // The counter and the prototype are declared before the server, so they outlive it and the
    // clones that refer to the counter.
    std::atomic<int> ended{0};
    CmAnsweringGateway prototype(ended);
    NmSocket::CmThreadSocketServer server;
    // Port 0 lets the system choose a free port, and Start returns the one to connect to.
    const uint16_t port = server.Start(0, &prototype, AF_INET, "", false);
    const size_t threads = Entries("/proc/self/task");
    std::vector<int> clients;
    for (int i = 0; i < 100; ++i)
    {
        clients.push_back(NmTestSupport::ConnectToLoopback(port));
        ASSERT_EQ(1, ::send(clients.back(), "x", 1, 0));
        char reply[3] = {};
        // Waiting for all three bytes of "501" proves that this connection was accepted and
        // answered before the next one is opened.
        ASSERT_EQ(3, ::recv(clients.back(), reply, sizeof reply, MSG_WAITALL));
    }
    // All 100 connections have answered and their clients are still open, so none may have ended
    // by itself.
    EXPECT_EQ(0, ended.load());
    for (const int client : clients)
        ::close(client);
    // Each connection notices within one wait turn, and its thread ends.
    std::atomic<bool> giveUp{false};
    NmTestSupport::CmBackgroundCall allEnded(
        [&]
        {
            // Both conditions are needed: the counter rises inside OnConnectionEnd, while the
            // connection's thread is still running.
            while ((ended.load() < 100 || Entries("/proc/self/task") > threads + 1) && !giveUp)
                std::this_thread::yield();
        });
    const bool allDone = allEnded.WaitForEnd(20'000);
    giveUp = true;
    EXPECT_TRUE(allDone) << ended.load() << " ended, " << Entries("/proc/self/task") << " threads";
    server.Stop();
}
