#include "Database/Records/Record.h"
#include "Database/Protocol/BankRequests.h"
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/CursorRequests.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/ProtocolTestSupport.h"
#include "Database/Protocol/TableRequests.h"
#include "Database/Core/DatabaseTracing.h"
#include "Database/Core/EventQueue.h"
#include "Database/Core/Logger.h"
#include "Database/Protocol/StreamRequestProcessor.h"
#include "Database/Server/ServerError.h"
#include "Database/Server/ServerImpl.h"
#include "Database/Server/ServerTestSupport.h"
#include "Database/Server/SocketRoadTestSupport.h"
#include "Database/Server/SocketWorker.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Trace/TraceSession.h"
#include "Primitives/Common/MemoryOutputStream.h"
#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Command.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestCertificates.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <poll.h>
#include <unistd.h>

using namespace NmDatabase;
using NmDatabaseTest::SentRequest;
using NmDatabaseTest::Unhex;

namespace
{
alignas(16) unsigned char g_table[64];
alignas(16) unsigned char g_writeCursor[64];

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

std::string Info(uint16_t id, uint64_t value = 0, const std::string& text = "")
{
    CmRequestInfo request(id);
    request.SetNet64(CmRequestInfo::Value, value);
    request.SetPart(CmRequestInfo::Text, text);
    return SentRequest(request);
}

std::string Version()
{
    CmRequest request(0);
    return SentRequest(request);
}

// What the server answers a failed authentication, byte for byte.
std::string AuthenticationFailure()
{
    return NmDatabaseTest::Header(3) + NmDatabaseTest::Bytes({0, 85, 0, 21, 0, 0, 0, 0}) + "Authentication failed";
}

std::string VersionAnswer()
{
    return NmDatabaseTest::Header(1) + NmDatabaseTest::Net32(114) + NmDatabaseTest::Net32(135);
}

size_t Count(const std::filesystem::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// A raw client socket whose reads give up after 10 real seconds, so no case can hang.
class CmPeer
{
public:
    explicit CmPeer(uint16_t port, int receiveBuffer = 0)
    {
        m_handle = NmTestSupport::ConnectToLoopback(port);
        if (receiveBuffer > 0)
            NmTestSupport::SetBuffers(m_handle, receiveBuffer);
        timeval limit{10, 0};
        ::setsockopt(m_handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~CmPeer() { Close(); }
    CmPeer(const CmPeer&) = delete;
    CmPeer& operator=(const CmPeer&) = delete;

    void Send(const std::string& bytes)
    {
        ASSERT_EQ(ssize_t(bytes.size()), ::send(m_handle, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    // Exactly `size` bytes, or what came before the end or the time-out.
    std::string Receive(size_t size)
    {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < size)
        {
            const ssize_t got = ::recv(m_handle, buffer, std::min(sizeof buffer, size - bytes.size()), 0);
            if (got <= 0)
                break;
            bytes.append(buffer, size_t(got));
        }
        return bytes;
    }
    // True once the server has closed: every byte it sent has been read and the end seen within
    // `milliseconds` of real time.
    bool EndsWithin(int milliseconds)
    {
        pollfd handle{m_handle, POLLIN, 0};
        char buffer[65536];
        while (::poll(&handle, 1, milliseconds) > 0)
        {
            const ssize_t got = ::recv(m_handle, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno == ECONNRESET))
                return true;
            if (got < 0)
                return false;
        }
        return false;
    }
    // Everything up to the server's close; nullopt when the time-out came first.
    std::optional<std::string> ReceiveToEnd()
    {
        std::string bytes;
        char buffer[65536];
        while (true)
        {
            const ssize_t got = ::recv(m_handle, buffer, sizeof buffer, 0);
            if (got == 0)
                return bytes;
            if (got < 0)
                return errno == ECONNRESET ? std::optional<std::string>(bytes) : std::nullopt;
            bytes.append(buffer, size_t(got));
        }
    }
    // Until bytes wait unread and their count has stayed the same for 300 ms (10 s at most).
    bool WaitUntilPendingSettles()
    {
        int last = -1;
        int still = 0;
        for (int turn = 0; turn < 200; ++turn)
        {
            int pending = 0;
            ::ioctl(m_handle, FIONREAD, &pending);
            still = pending > 0 && pending == last ? still + 1 : 0;
            if (still == 6)
                return true;
            last = pending;
            ::usleep(50'000);
        }
        return false;
    }
    void Close()
    {
        if (m_handle >= 0)
            ::close(m_handle);
        m_handle = -1;
    }

private:
    int m_handle = -1;
};

// A server with its socket road on over a scripted database whose table keeps the records
// written to it and reads them back.
class SocketRoadTest : public testing::Test
{
protected:
    SocketRoadTest()
    {
        m_install.m_prepare = [this](NmTestSupport::CmScriptedDatabaseFacade& facade)
        {
            facade.m_table =
                IDatabaseAPI::table_ptr_t(std::shared_ptr<void>(), reinterpret_cast<NmInterface::ImTable*>(g_table));
            facade.m_writeCursor = reinterpret_cast<ImTableWriteCursor*>(g_writeCursor);
            facade.m_readCursor = m_cursor;
            for (const auto& record : m_preloaded)
                facade.m_stored.emplace_back(record, true);
            m_cursor->m_records = &facade.m_stored;
        };
    }

    // With m_settings, the road on.
    void Start(const std::string& certificate = "")
    {
        SmServerConfiguration configuration;
        configuration.m_socketServer = m_settings;
        configuration.m_socketServer.m_enabled = true;
        configuration.m_socketServer.m_certificate = certificate;
        m_server.SetAuthenticationVerifier(std::make_shared<NmDatabaseTest::CmRightVerifier>());
        m_server.Start(configuration, true);
        m_port = m_server.GetSocketServerPort();
        ASSERT_NE(0, m_port);
    }

    std::string Client(const std::string& arguments)
    {
        const std::string script = (NmTestSupport::SourceDirectory() / "testdata/Database/Server/dbclient.py").string();
        int status = -1;
        const std::string output = NmTestSupport::CommandOutput(
            NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " + arguments + " 2>&1",
            &status);
        EXPECT_EQ(0, status) << output;
        return output;
    }

    // A plain connection that has authenticated.
    std::unique_ptr<CmPeer> Authenticated(int receiveBuffer = 0)
    {
        auto peer = std::make_unique<CmPeer>(m_port, receiveBuffer);
        peer->Send(Info(117, 1, "right"));
        EXPECT_EQ(NmDatabaseTest::Header(2) + NmDatabaseTest::Net64(1), peer->Receive(16));
        return peer;
    }

    SmSocketServerSettings m_settings = []
    {
        SmSocketServerSettings settings;
        settings.m_receiveBufferSize = 65536;
        settings.m_sendBufferSize = 65536;
        return settings;
    }();
    std::vector<CmRecord> m_preloaded;
    NmDatabaseTest::CmScriptedDatabaseInstall m_install;
    std::shared_ptr<NmTestSupport::CmScriptedReadCursor> m_cursor =
        std::make_shared<NmTestSupport::CmScriptedReadCursor>(m_install.m_script);
    CmServerImpl m_server;
    uint16_t m_port = 0;
};

// The conversation of dbclient.py: every field of every answer.
const std::vector<std::string> Conversation = {
    "version 114 135",
    "integer 1 0",
    "success 1",
    "table 0",
    "cursor 0",
    "integer 0 0",
    "success 0",
    "cursor 1",
    "success 1",
    // Both columns read the record written, its two sub-records sent as records of their own; no
    // slices before and after (the invalid slice, 1 to 0).
    "list12 2 [record 1000 2000 1 0 1 0 9 69 2 [record 1000 1500 1 0 1 0 3 5 0 6669727374] [record 1500 2000 1 0 "
    "1 0 4 0 0 -]] [record 1000 2000 1 0 1 0 9 69 2 [record 1000 1500 1 0 1 0 3 5 0 6669727374] [record 1500 2000 "
    "1 0 1 0 4 0 0 -]]",
    "strings -",
    "failure",
    "success 0",
    "success 0",
};

void ExpectConversation(const std::string& output)
{
    auto lines = Lines(output);
    ASSERT_EQ(Conversation.size(), lines.size()) << output;
    // The failure's description carries the location of the server's code: its text is checked.
    const std::string failure = lines[11];
    ASSERT_EQ(0u, failure.rfind("failure 35 ", 0)) << failure;
    EXPECT_NE(std::string::npos, Unhex(failure.substr(11)).find("Request error: unknown cursor specified!"));
    lines[11] = "failure";
    EXPECT_EQ(Conversation, lines);
}
} // namespace

TEST_F(SocketRoadTest, PythonClientOverPlainTcp)
{
    Start();
    ExpectConversation(Client("conversation " + std::to_string(m_port)));
}

// The certificate of "localhost" in the user's "MY" store, signed by a test CA the clients trust.
class SocketRoadTlsTest : public SocketRoadTest
{
protected:
    void SetUp() override
    {
        m_made.MakeAuthority("ca", "Quelmark Test CA");
        m_made.MakeServer("server", "localhost", {"DNS:localhost"}, "ca");
        std::filesystem::create_directories(m_temp.Path() / "user" / "MY");
        std::filesystem::copy_file(m_made.PemPath("server"), m_temp.Path() / "user" / "MY" / "server.pem");
        std::filesystem::copy_file(m_made.KeyPath("server"), m_temp.Path() / "user" / "MY" / "server.key");
        m_store.Set((m_temp.Path() / "user").string());
        std::string thumbprint = m_made.Fingerprint("server");
        std::erase(thumbprint, ':');
        Start(thumbprint);
    }

    std::string Ca() const { return NmTestSupport::ShellQuoted(m_made.PemPath("ca")); }

    NmTestSupport::CmTempDirectory m_temp;
    NmTestSupport::CmTestCertificates m_made{m_temp.Path() / "made"};
    NmTestSupport::CmScopedEnvironmentVariable m_store{"QM_CERTIFICATE_STORE_USER", std::nullopt};
};

TEST_F(SocketRoadTlsTest, PythonClientOverTls12Only)
{
    const std::string port = std::to_string(m_port);
    ExpectConversation(Client("conversation " + port + " " + Ca()));
    EXPECT_EQ("handshake TLSv1.2\nversion 114 135\n", Client("tls " + port + " " + Ca() + " 1.2"));
    EXPECT_EQ("refused\n", Client("tls " + port + " " + Ca() + " 1.1"));
    EXPECT_EQ("refused\n", Client("tls " + port + " " + Ca() + " 1.3"));
    int status = -1;
    const std::string shown = NmTestSupport::CommandOutput("openssl s_client -tls1_2 -connect 127.0.0.1:" + port +
                                                               " -servername localhost -CAfile " + Ca() +
                                                               " -verify_return_error </dev/null 2>&1",
                                                           &status);
    EXPECT_EQ(0, status) << shown;
    EXPECT_NE(std::string::npos, shown.find("Protocol  : TLSv1.2")) << shown;
    EXPECT_NE(std::string::npos, shown.find("Verify return code: 0 (ok)")) << shown;
}

class SocketRoadTlsLimitTest : public SocketRoadTlsTest
{
protected:
    SocketRoadTlsLimitTest() { m_settings.m_limits.m_maximumConnections = 64; }
};

// With a limit of 64, 64 clients at once are served, each request answered; the 65th is closed
// as it arrives and leaves an event.
TEST_F(SocketRoadTlsLimitTest, SixtyFourClientsAtOnceAndTheNextRefused)
{
    EXPECT_EQ("refused\nanswered 6400\n", Client("crowd " + std::to_string(m_port) + " " + Ca() + " 64 100"));
    const auto refusals = m_install.m_recorder.Texts(1011);
    ASSERT_EQ(1u, refusals.size());
    EXPECT_EQ(0u, refusals[0].rfind("Connection refused, too many connections (CLIENT : ", 0)) << refusals[0];
}

// 200 sockets that sent one byte of a header and went silent, then 128 clients that authenticate
// and are served together: idle sockets keep no client out, and are still served themselves.
TEST_F(SocketRoadTest, IdleSocketsKeepNoClientOut)
{
    Start();
    std::vector<std::unique_ptr<CmPeer>> idle;
    for (int i = 0; i < 200; ++i)
    {
        idle.push_back(std::make_unique<CmPeer>(m_port));
        idle.back()->Send(Version().substr(0, 1));
    }
    std::vector<std::unique_ptr<CmPeer>> clients;
    for (int i = 0; i < 128; ++i)
        clients.push_back(Authenticated());
    for (const auto& client : clients)
        client->Send(Version());
    for (const auto& client : clients)
        ASSERT_EQ(VersionAnswer(), client->Receive(16));
    for (const auto& peer : idle)
        peer->Send(Version().substr(1));
    for (const auto& peer : idle)
        ASSERT_EQ(VersionAnswer(), peer->Receive(16));
}

// With room for 6 connections, 3 of them unauthenticated, connections arrive in turn: 'w' waits
// unauthenticated (a version answered shows it is served), 'a' authenticates. An arrival over 3
// waiting, or at a full server, closes the oldest waiting one; only when all 6 have
// authenticated is the next refused. Each closing leaves event 1011.
TEST_F(SocketRoadTest, ArrivalsCloseTheOldestUnauthenticated)
{
    m_settings.m_limits.m_maximumConnections = 6;
    m_settings.m_limits.m_maximumUnauthenticatedConnections = 3;
    Start();
    struct SmArrival
    {
        char kind;
        int closes;
    };
    const std::vector<SmArrival> arrivals = {{'w', -1}, {'w', -1}, {'w', -1}, {'a', 0}, {'w', -1}, {'w', 1},
                                             {'a', 2},  {'a', -1}, {'a', -1}, {'a', 4}, {'a', 5}};
    std::vector<std::unique_ptr<CmPeer>> peers;
    std::vector<bool> closed;
    for (const SmArrival& arrival : arrivals)
    {
        SCOPED_TRACE("arrival " + std::to_string(peers.size()));
        if (arrival.kind == 'a')
            peers.push_back(Authenticated());
        else
        {
            peers.push_back(std::make_unique<CmPeer>(m_port));
            peers.back()->Send(Version());
            EXPECT_EQ(VersionAnswer(), peers.back()->Receive(16));
        }
        closed.push_back(false);
        if (arrival.closes >= 0)
        {
            EXPECT_TRUE(peers[size_t(arrival.closes)]->EndsWithin(5'000));
            closed[size_t(arrival.closes)] = true;
        }
    }
    CmPeer refused(m_port);
    refused.Send(Version());
    EXPECT_EQ("", refused.ReceiveToEnd());
    for (size_t i = 0; i < peers.size(); ++i)
    {
        if (closed[i])
            continue;
        SCOPED_TRACE("still served " + std::to_string(i));
        peers[i]->Send(Version());
        EXPECT_EQ(VersionAnswer(), peers[i]->Receive(16));
    }
    m_server.Stop(nullptr);
    size_t evicted = 0;
    size_t refusals = 0;
    for (const std::string& text : m_install.m_recorder.Texts(1011))
    {
        evicted += text.rfind("Connection closed, too many unauthenticated connections (CLIENT : ", 0) == 0;
        refusals += text.rfind("Connection refused, too many connections (CLIENT : ", 0) == 0;
    }
    EXPECT_EQ(5u, evicted);
    EXPECT_EQ(1u, refusals);
}

// Before authentication only 0, 103 and 117 are read: a request announcing 4 GiB ends the
// connection at its header, without an answer and without its body being waited for.
TEST_F(SocketRoadTest, UnauthenticatedRequestEndsAtItsHeader)
{
    Start();
    CmPeer peer(m_port);
    peer.Send(Version() + Info(103));
    EXPECT_EQ(VersionAnswer() + NmDatabaseTest::Header(4) + NmDatabaseTest::Net64(1) + NmDatabaseTest::Net64(0),
              peer.Receive(16 + 24));
    peer.Send(NmDatabaseTest::Header(120) + NmDatabaseTest::Net32(0xFFFFFFFF) + NmDatabaseTest::Net32(0xFFFFFFFF));
    EXPECT_EQ("", peer.ReceiveToEnd());
    const auto texts = m_install.m_recorder.Texts(1010);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0u, texts[0].rfind("Unauthorized access attempt (CLIENT : ", 0)) << texts[0];
    EXPECT_NE(std::string::npos, texts[0].find("; 127.0.0.1:"));
}

// Four wrong credentials sent at once: three answers, then the connection ends.
TEST_F(SocketRoadTest, ThirdFailedAuthenticationEndsTheConnection)
{
    Start();
    CmPeer peer(m_port);
    const std::string wrong = Info(117, 1, "wrong");
    peer.Send(wrong + wrong + wrong + wrong);
    const std::string failure = AuthenticationFailure();
    EXPECT_EQ(failure + failure + failure, peer.ReceiveToEnd());
    EXPECT_EQ(3u, m_install.m_recorder.Texts(1007).size());
}

// Authentication within 10 s of the accept; a request that stops moving for 30 s ends; an
// authenticated connection may idle between requests.
TEST_F(SocketRoadTest, TimeBoundsEndSilentPeers)
{
    NmPlatform::CmSimulatedClock clock;
    Start();
    CmPeer unauthenticated(m_port);
    unauthenticated.Send(Version());
    EXPECT_EQ(VersionAnswer(), unauthenticated.Receive(16));
    auto idle = Authenticated();
    auto trickling = Authenticated();
    // One byte every 100 ms of a version request's header, then silence.
    for (int i = 0; i < 5; ++i)
    {
        trickling->Send(std::string(1, '\0'));
        ::usleep(100'000);
    }
    clock.AdvanceMilliseconds(9'000);
    unauthenticated.Send(Version());
    EXPECT_EQ(VersionAnswer(), unauthenticated.Receive(16));
    clock.AdvanceMilliseconds(1'500);
    EXPECT_EQ("", unauthenticated.ReceiveToEnd());
    // Still moving at 10.5 s: the rest of the header, answered; then one byte and silence.
    trickling->Send(std::string(3, '\0'));
    EXPECT_EQ(VersionAnswer(), trickling->Receive(16));
    trickling->Send(std::string(1, '\0'));
    // The worker takes the byte at 10.5 s before the clock moves on.
    ::usleep(200'000);
    clock.AdvanceMilliseconds(29'000);
    idle->Send(Version());
    EXPECT_EQ(VersionAnswer(), idle->Receive(16));
    clock.AdvanceMilliseconds(1'500);
    // On a loaded machine the worker may take the byte only after the clock moved, which rightly
    // starts its bound later: the clock moves past the bound again until the connection ends.
    bool ended = trickling->EndsWithin(2'000);
    for (int turn = 0; turn < 2 && !ended; ++turn)
    {
        clock.AdvanceMilliseconds(31'000);
        ended = trickling->EndsWithin(2'000);
    }
    EXPECT_TRUE(ended);
    idle->Send(Version());
    EXPECT_EQ(VersionAnswer(), idle->Receive(16));
}

// A server stopped with connections open (served, idle, half-way through a request) is followed
// on the same port at once.
TEST_F(SocketRoadTest, RestartBindsTheSamePortAtOnce)
{
    Start();
    const uint16_t port = m_port;
    auto served = Authenticated();
    served->Send(Version());
    EXPECT_EQ(VersionAnswer(), served->Receive(16));
    CmPeer idle(port);
    CmPeer halfway(port);
    halfway.Send(Version().substr(0, 3));
    m_server.Stop(nullptr);
    EXPECT_EQ("", served->ReceiveToEnd());
    EXPECT_EQ("", halfway.ReceiveToEnd());
    // Gone on this side too: the server's end of it waits out TIME_WAIT, the others FIN_WAIT2.
    served->Close();
    m_settings.m_port = port;
    Start();
    EXPECT_EQ(port, m_port);
    auto again = Authenticated();
    again->Send(Version());
    EXPECT_EQ(VersionAnswer(), again->Receive(16));
}

// A client that never reads a large answer holds its worker only until the stall bound.
TEST_F(SocketRoadTest, ClientThatNeverReadsIsEnded)
{
    CmRecord big(4 << 20, 4 << 20);
    big.SetTimeSlice(NmTimeStamp::CmTimeSlice(1, 2));
    m_preloaded.emplace_back(big, true);
    NmPlatform::CmSimulatedClock clock;
    Start();
    auto peer = Authenticated(65536);
    peer->Send(SentRequest(*std::make_unique<CmRequestOpenTable>()));
    EXPECT_EQ(NmDatabaseTest::Header(8) + NmDatabaseTest::Net64(0), peer->Receive(16));
    CmRequestOpenCursor open;
    open.SetNet16(CmRequestOpenCursor::AccessMode, 2);
    peer->Send(SentRequest(open));
    EXPECT_EQ(NmDatabaseTest::Header(10) + NmDatabaseTest::Net64(0), peer->Receive(16));
    CmRequestGetRecords read;
    read.SetPart(0, std::string(16, '\0'));
    peer->Send(SentRequest(read));
    // The clock moves on only once the worker is stuck: the answer has begun to arrive and stopped
    // growing, the peer's window full. On a loaded machine the worker can still move bytes after
    // a settle, which rightly starts its bound again, so the clock moves past it more than once.
    for (int turn = 0; turn < 3; ++turn)
    {
        ASSERT_TRUE(peer->WaitUntilPendingSettles());
        clock.AdvanceMilliseconds(31'000);
    }
    const auto received = peer->ReceiveToEnd();
    ASSERT_TRUE(received.has_value());
    EXPECT_LT(received->size(), size_t(16) << 20);
}

// Peers that go mid-header, mid-body and mid-response, and random bytes, leave the server
// serving; Stop with silent, half-sent and unread connections in flight ends within one wait
// turn, and the threads and descriptors are back where they were.
TEST_F(SocketRoadTest, FaultsAndStopInFlight)
{
    CmRecord big(1 << 20, 1 << 20);
    m_preloaded.emplace_back(big, true);
    Start();
    m_server.Stop(nullptr);
    const size_t threads = Count("/proc/self/task");
    const size_t descriptors = Count("/proc/self/fd");
    Start();
    {
        CmPeer midHeader(m_port);
        midHeader.Send(Version().substr(0, 3));
        CmPeer midBody(m_port);
        midBody.Send(Info(117, 1, "right").substr(0, 20));
        auto midResponse = Authenticated(4096);
        midResponse->Send(SentRequest(*std::make_unique<CmRequestOpenTable>()));
        EXPECT_EQ(16u, midResponse->Receive(16).size());
        CmRequestOpenCursor open;
        open.SetNet16(CmRequestOpenCursor::AccessMode, 2);
        midResponse->Send(SentRequest(open));
        EXPECT_EQ(16u, midResponse->Receive(16).size());
        CmRequestGetRecords read;
        read.SetPart(0, std::string(16, '\0'));
        midResponse->Send(SentRequest(read));
        EXPECT_EQ(4096u, midResponse->Receive(4096).size());
    }
    std::mt19937 random(116);
    for (int i = 0; i < 40; ++i)
    {
        CmPeer peer(m_port);
        std::string bytes = i % 2 == 0 ? Info(117, 1, "right") : std::string();
        const size_t size = random() % 200;
        for (size_t k = 0; k < size; ++k)
            bytes.push_back(static_cast<char>(random()));
        peer.Send(bytes);
    }
    CmPeer silent(m_port);
    CmPeer halfSent(m_port);
    halfSent.Send(Info(117, 1, "right").substr(0, 10));
    auto unread = Authenticated(4096);
    unread->Send(SentRequest(*std::make_unique<CmRequestOpenTable>()));
    CmRequestOpenCursor open;
    open.SetNet16(CmRequestOpenCursor::AccessMode, 2);
    unread->Send(SentRequest(open));
    CmRequestGetRecords read;
    read.SetPart(0, std::string(16, '\0'));
    unread->Send(SentRequest(read));

    CmPeer after(m_port);
    after.Send(Version());
    EXPECT_EQ(VersionAnswer(), after.Receive(16));

    NmTestSupport::CmBackgroundCall stopping([&] { m_server.Stop(nullptr); });
    EXPECT_TRUE(stopping.WaitForEnd(4'000));
    EXPECT_EQ("", silent.ReceiveToEnd());
    silent.Close();
    halfSent.Close();
    unread->Close();
    after.Close();
    EXPECT_EQ(threads, Count("/proc/self/task"));
    EXPECT_EQ(descriptors, Count("/proc/self/fd"));
}

// The worker's thread carries the peer's name, cut to what the system keeps.
TEST_F(SocketRoadTest, WorkerThreadIsNamedAfterItsPeer)
{
    Start();
    CmPeer peer(m_port);
    peer.Send(Version());
    EXPECT_EQ(VersionAnswer(), peer.Receive(16));
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    EXPECT_EQ(1, std::count_if(names.begin(), names.end(),
                               [](const std::string& name) { return name.rfind("SocketWorker:", 0) == 0; }));
}

namespace
{
class CmStoppingServer : public ImServer
{
public:
    virtual ~CmStoppingServer() = default;
    bool IsStopping() override { return m_stopping; }
    void RemoveEventListeners() override {}
    bool m_stopping = false;
};

class CmNoHandler : public ImRequestHandler
{
public:
    std::unique_ptr<CmResponse> HandleRequest(CmRequest&) override { return nullptr; }
    std::unique_ptr<ImRequestHandler> Clone() const override { return std::make_unique<CmNoHandler>(); }
};
} // namespace

// A connection accepted while the server stops gets no worker: the clone is refused before any
// thread could start.
TEST(SocketWorker, NoWorkerWhileTheServerStops)
{
    CmStoppingServer server;
    VoidLogger log;
    CmEventQueue events(&log, 0);
    CmSocketWorker prototype(server, events, std::make_unique<StreamRequestProcessor>(std::make_unique<CmNoHandler>()));
    const auto worker = prototype.Clone();
    EXPECT_EQ(1u, prototype.GetLiveConnections());
    server.m_stopping = true;
    try
    {
        prototype.Clone();
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmServerError& error)
    {
        EXPECT_STREQ("Connection refused, server stopping", error.what());
    }
    EXPECT_EQ(1u, prototype.GetLiveConnections());
}

// 120 as a worker's thread starts and 121 as it ends, with its peer.
TEST_F(SocketRoadTest, WorkersAreTraced)
{
    RegisterDatabaseTracing();
    {
        NmPlatform::CmTraceSession session(DatabaseProviderGuid);
        session.Enable(4, 0x8);
        Start();
        {
            CmPeer peer(m_port);
            peer.Send(Version());
            EXPECT_EQ(VersionAnswer(), peer.Receive(16));
        }
        m_server.Stop(nullptr);
        const auto events = session.Events();
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ(120, events[0].descriptor.id);
        EXPECT_EQ(1, events[0].descriptor.opcode);
        EXPECT_EQ(121, events[1].descriptor.id);
        EXPECT_EQ(2, events[1].descriptor.opcode);
        for (const auto& event : events)
        {
            EXPECT_EQ(7, event.descriptor.task);
            ASSERT_EQ(5u, event.fields.size());
            EXPECT_EQ(std::string("127.0.0.1") + '\0', event.fields[3]);
            EXPECT_EQ(std::string(4, '\0').replace(0, 1, 1, '\1'), event.fields[1]);
        }
    }
    UnregisterDatabaseTracing();
}

// Each connection has its own server client: both get the first handle for the same table,
// and one connection's close leaves the other's table open.
TEST_F(SocketRoadTest, ConnectionsHaveTheirOwnHandles)
{
    Start();
    auto first = Authenticated();
    auto second = Authenticated();
    CmRequestOpenTable open;
    open.SetPart(0, "Cam");
    const std::string table0 = NmDatabaseTest::Header(8) + NmDatabaseTest::Net64(0);
    first->Send(SentRequest(open));
    second->Send(SentRequest(open));
    EXPECT_EQ(table0, first->Receive(16));
    EXPECT_EQ(table0, second->Receive(16));
    first->Close();
    CmRequestTableInfo columns(21);
    second->Send(SentRequest(columns));
    EXPECT_EQ(NmDatabaseTest::Header(6) + NmDatabaseTest::Net64(0), second->Receive(16));
}
