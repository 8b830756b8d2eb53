#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Socket/SocketCancelObject.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketServer.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

using namespace NmSocket;
using NmTimeStamp::CmTimeSpan;

namespace
{
const CmTimeSpan FiveSeconds(0, 0, 0, 5);

// A server certificate for "localhost" in the current user's "MY" store, its CA trusted.
class StreamSocketTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_made.MakeAuthority("ca", "Quelmark Test CA");
        m_made.MakeServer("server", "localhost", {"DNS:localhost"}, "ca", "Test server");
        std::filesystem::create_directories(m_temp.Path() / "user" / "MY");
        std::filesystem::copy_file(m_made.PemPath("server"), m_temp.Path() / "user" / "MY" / "server.pem");
        std::filesystem::copy_file(m_made.KeyPath("server"), m_temp.Path() / "user" / "MY" / "server.key");
        ::setenv("QM_CERTIFICATE_STORE_USER", (m_temp.Path() / "user").c_str(), 1);
        ::setenv("QM_TRUSTED_CA_FILE", m_made.PemPath("ca").c_str(), 1);
        m_thumbprint = m_made.Fingerprint("server");
        std::erase(m_thumbprint, ':');
    }
    void TearDown() override
    {
        ::unsetenv("QM_CERTIFICATE_STORE_USER");
        ::unsetenv("QM_TRUSTED_CA_FILE");
    }

    // A TLS connection from `client` to `server` for "localhost", both handshakes done.
    void ConnectPair(CmStreamSocketServer& server, CmStreamSocketClient& client, CmStreamSocketConnection*& outgoing,
                     CmStreamSocketConnection*& incoming)
    {
        const uint16_t port = server.Open(0, AF_INET, m_thumbprint, false);
        client.Open();
        client.EnableSSL("ROOT", false, "localhost");
        std::thread serving(
            [&]
            {
                uint32_t status = 99;
                incoming = server.Listen(FiveSeconds, status);
                if (incoming)
                    incoming->CompletePendingServerHandshake();
            });
        outgoing = client.Connect(port, "localhost", FiveSeconds, nullptr);
        serving.join();
        ASSERT_NE(nullptr, outgoing);
        ASSERT_NE(nullptr, incoming);
    }

    NmTestSupport::CmTempDirectory m_temp;
    NmTestSupport::CmTestCertificates m_made{m_temp.Path() / "made"};
    std::string m_thumbprint;
};
} // namespace

// The handshake runs on the thread that serves the connection: a client that connects and says
// nothing does not hold up the next accept. On a clock that never moves, a handshake wait at the
// accept could not end: both accepts and the other client's handshake end without it.
TEST_F(StreamSocketTls, SilentClientDoesNotStallAccepts)
{
    NmPlatform::CmDebugOutputCapture capture;
    CmStreamSocketServer server;
    std::string lower = m_thumbprint;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const uint16_t port = server.Open(0, AF_INET, lower, false);
    EXPECT_NE(std::string::npos, capture.GetText().find("Cert Found : " + lower));
    EXPECT_NE(std::string::npos, capture.GetText().find("CertFriendlly:Test server"));

    NmPlatform::CmSimulatedClock clock;
    const int silent = NmTestSupport::ConnectToLoopback(port);
    uint32_t status = 99;
    CmStreamSocketConnection* idle = nullptr;
    {
        NmTestSupport::CmBackgroundCall accepting([&] { idle = server.Listen(FiveSeconds, status); });
        ASSERT_TRUE(accepting.WaitForEnd());
    }
    ASSERT_NE(nullptr, idle);
    EXPECT_TRUE(idle->HasPendingServerHandshake());

    CmStreamSocketClient client;
    client.Open();
    client.EnableSSL("ROOT", false, "");
    client.EnableSSL("ROOT", false, "");
    CmStreamSocketConnection* outgoing = nullptr;
    NmTestSupport::CmBackgroundCall connecting([&]
                                               { outgoing = client.Connect(port, "localhost", FiveSeconds, nullptr); });
    CmStreamSocketConnection* incoming = nullptr;
    {
        NmTestSupport::CmBackgroundCall accepting([&] { incoming = server.Listen(FiveSeconds, status); });
        ASSERT_TRUE(accepting.WaitForEnd());
    }
    ASSERT_NE(nullptr, incoming);
    incoming->CompletePendingServerHandshake();
    ASSERT_TRUE(connecting.WaitForEnd());
    ASSERT_NE(nullptr, outgoing);
    EXPECT_TRUE(outgoing->IsSSLConnected());
    EXPECT_TRUE(incoming->IsSSLConnected());
    EXPECT_FALSE(incoming->HasPendingServerHandshake());

    EXPECT_EQ(6u, outgoing->Write("secret", 6, CmStreamSocketConnection::mode_default));
    bool readable = true, writable = false, error = false;
    incoming->Wait(readable, writable, error, FiveSeconds);
    EXPECT_TRUE(readable);
    char buffer[16];
    EXPECT_EQ(6u, incoming->Read(buffer, sizeof buffer, CmStreamSocketConnection::mode_default));
    EXPECT_EQ("secret", std::string(buffer, 6));
    // Nothing more: a non-blocking read gives 0 once the TLS layer's wait for a record is over.
    incoming->SetMode(CmStreamSocketConnection::mode_non_blocking);
    {
        uint64_t count = 99;
        NmTestSupport::CmBackgroundCall reading(
            [&] { count = incoming->Read(buffer, sizeof buffer, CmStreamSocketConnection::mode_default); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.AdvanceMilliseconds(2000);
        ASSERT_TRUE(reading.WaitForEnd());
        EXPECT_EQ(0u, count);
    }

    // The client goes away: its close notification ends the server's read as an error.
    client.CloseConnection(outgoing);
    incoming->SetMode(CmStreamSocketConnection::mode_blocking);
    EXPECT_THROW(incoming->Read(buffer, sizeof buffer, CmStreamSocketConnection::mode_default), CmSocketError);
    ::close(silent);
}

TEST_F(StreamSocketTls, ClientRefusesAServerOfAnotherName)
{
    CmStreamSocketServer server;
    const uint16_t port = server.Open(0, AF_INET, m_thumbprint, false);
    CmStreamSocketClient client;
    client.Open();
    client.EnableSSL("ROOT", false, "");
    std::thread serving(
        [&]
        {
            uint32_t status = 99;
            CmStreamSocketConnection* incoming = server.Listen(FiveSeconds, status);
            if (incoming)
            {
                try
                {
                    incoming->CompletePendingServerHandshake();
                }
                catch (const CmSocketError&)
                {
                }
            }
        });
    try
    {
        client.Connect(port, "127.0.0.1", FiveSeconds, nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const CmSocketError& error)
    {
        EXPECT_EQ(KindTls, error.GetErrorCode());
        EXPECT_STREQ("Error in initializing WinSSL!", error.what());
    }
    serving.join();
}

// A server that completes the TCP connect and then never answers the TLS hello: the handshake's
// wait ends on the connect's cancellation, while the clock stands still, however long a
// time-out the connect was given, and no further address of the host is tried. A time-out
// beyond 32 bits of milliseconds still waits: five seconds of the clock on, the handshake has
// not given up.
TEST_F(StreamSocketTls, CancelEndsAHandshakeTheServerNeverAnswers)
{
    uint16_t port = 0;
    const int listener = NmTestSupport::ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    CmStreamSocketClient client;
    client.Open();
    client.EnableSSL("ROOT", false, "");
    NmPlatform::CmSimulatedClock clock;
    for (const bool throwOnCancel : {false, true})
    {
        SCOPED_TRACE(throwOnCancel);
        CmSocketCancelObject cancel;
        uint32_t kind = 999;
        CmStreamSocketConnection unset;
        CmStreamSocketConnection* outgoing = &unset;
        NmTestSupport::CmBackgroundCall connecting(
            [&]
            {
                try
                {
                    outgoing = client.Connect(port, "localhost", CmTimeSpan(0, 0, 0, 0, int64_t{1} << 32), &cancel);
                }
                catch (const CmSocketError& error)
                {
                    kind = error.GetErrorCode();
                }
            });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.AdvanceMilliseconds(5001);
        EXPECT_FALSE(connecting.WaitForEnd(20));
        cancel.Cancel(throwOnCancel);
        ASSERT_TRUE(connecting.WaitForEnd());
        EXPECT_EQ(throwOnCancel ? uint32_t{KindCanceled} : 999u, kind);
        if (!throwOnCancel)
        {
            EXPECT_EQ(nullptr, outgoing);
        }
        EXPECT_FALSE(cancel.HandleCancelSignal()); // consumed by the connect
    }
    ::close(listener);
}

// TLS records leave one write each: both ends send them without waiting for the peer's
// acknowledgement of the record before, which a receiver may delay by tens of milliseconds.
TEST_F(StreamSocketTls, RecordsAreSentWithoutCoalescing)
{
    CmStreamSocketServer server;
    CmStreamSocketClient client;
    CmStreamSocketConnection* outgoing = nullptr;
    CmStreamSocketConnection* incoming = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectPair(server, client, outgoing, incoming));
    for (const CmStreamSocketConnection* end : {outgoing, incoming})
    {
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        ASSERT_EQ(0, ::getsockopt(end->GetSocketHandle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size));
        EXPECT_NE(0, noDelay);
    }
    client.Close();
    server.Close();
}

// A TLS connection may hold decrypted bytes that no receive would see: it keeps waiting on the
// socket's readiness.
TEST_F(StreamSocketTls, ReceivesOfATlsConnectionDoNotWait)
{
    CmStreamSocketServer server;
    CmStreamSocketClient client;
    CmStreamSocketConnection* outgoing = nullptr;
    CmStreamSocketConnection* incoming = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectPair(server, client, outgoing, incoming));
    EXPECT_FALSE(incoming->WaitInReceives(FiveSeconds));
    char byte = 0;
    EXPECT_THROW(incoming->ReadWithinTurn(&byte, 1), CmSocketError);
    client.Close();
    server.Close();
}
