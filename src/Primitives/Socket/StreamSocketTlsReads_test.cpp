#include "Platform/Clock/SimulatedClock.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/StreamSocketClient.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestServerIdentity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace NmSocket;
using NmTimeStamp::CmTimeSpan;

namespace
{
// The TLS time-out of a connection made with this connect time-out.
constexpr int64_t TimeoutMs = 5000;
const CmTimeSpan ConnectTimeout(0, 0, 0, TimeoutMs / 1000);

// The server end of one TLS connection, driven by hand over memory buffers: the test decides
// in which pieces the encrypted bytes go out, so one record can reach the reader in several
// socket reads.
class CmHandDrivenTlsServer
{
public:
    CmHandDrivenTlsServer(const NmTestSupport::CmTestCertificates& made, int version)
        : m_context(SSL_CTX_new(TLS_server_method()))
    {
        SSL_CTX_use_certificate_file(m_context, made.PemPath("server").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_context, made.KeyPath("server").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_set_min_proto_version(m_context, version);
        SSL_CTX_set_max_proto_version(m_context, version);
        m_session = SSL_new(m_context);
        m_output = BIO_new(BIO_s_mem());
        BIO* input = BIO_new(BIO_s_mem());
        m_input = input;
        SSL_set_bio(m_session, input, m_output);
        SSL_set_accept_state(m_session);
        m_listener = NmTestSupport::ListenOnLoopback(m_port);
    }
    ~CmHandDrivenTlsServer()
    {
        SSL_free(m_session);
        SSL_CTX_free(m_context);
        if (m_socket >= 0)
            ::close(m_socket);
        ::close(m_listener);
    }
    CmHandDrivenTlsServer(const CmHandDrivenTlsServer&) = delete;
    CmHandDrivenTlsServer& operator=(const CmHandDrivenTlsServer&) = delete;

    uint16_t Port() const { return m_port; }

    // Accepts one connection and runs the handshake, beside the client's connect. What the
    // engine writes after the handshake has completed (TLS 1.3 session tickets) is held back.
    bool Accept()
    {
        m_socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Every piece leaves at once, not held back until the last one is acknowledged.
        const int noDelay = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        char buffer[16384];
        while (m_socket >= 0)
        {
            const int result = SSL_do_handshake(m_session);
            if (result == 1 && SSL_version(m_session) != TLS1_3_VERSION)
                Send(TakeOutput()); // the 1.2 server's last flight
            if (result == 1)
                return true;
            Send(TakeOutput());
            const ssize_t received = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (received <= 0)
                return false;
            BIO_write(m_input, buffer, static_cast<int>(received));
        }
        return false;
    }

    std::string TakeOutput()
    {
        std::string bytes(BIO_ctrl_pending(m_output), '\0');
        const int read = BIO_read(m_output, bytes.data(), static_cast<int>(bytes.size()));
        bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
        return bytes;
    }
    // The records that carry `text`.
    std::string Seal(const std::string& text)
    {
        SSL_write(m_session, text.data(), static_cast<int>(text.size()));
        return TakeOutput();
    }
    void Send(const std::string& bytes)
    {
        if (!bytes.empty())
            ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

private:
    SSL_CTX* m_context;
    SSL* m_session = nullptr;
    BIO* m_input = nullptr;
    BIO* m_output = nullptr;
    int m_listener = -1;
    int m_socket = -1;
    uint16_t m_port = 0;
};

// A library TLS client connected to a hand-driven server of one protocol version.
class StreamSocketTlsReads : public ::testing::Test
{
protected:
    CmStreamSocketConnection* Connect(CmHandDrivenTlsServer& server)
    {
        m_client.Open();
        m_client.EnableSSL("ROOT", false, "");
        bool accepted = false;
        std::thread accepting([&] { accepted = server.Accept(); });
        CmStreamSocketConnection* connection = nullptr;
        try
        {
            connection = m_client.Connect(server.Port(), "localhost", ConnectTimeout, nullptr);
        }
        catch (const NmError::CmError& error)
        {
            ADD_FAILURE() << error.GetDescription();
        }
        accepting.join();
        EXPECT_TRUE(accepted);
        return connection && connection->IsSSLConnected() ? connection : nullptr;
    }

    NmTestSupport::CmTempDirectory m_temp;
    NmTestSupport::CmTestServerIdentity m_identity{m_temp.Path()};
    CmStreamSocketClient m_client;
};

// The outcome of one read: the bytes, or the description of the error.
struct SmReadOutcome
{
    std::string bytes;
    std::string error;
};

SmReadOutcome ReadOnce(CmStreamSocketConnection& connection, size_t size)
{
    SmReadOutcome outcome;
    std::string buffer(size, '\0');
    try
    {
        const uint64_t count = connection.Read(buffer.data(), buffer.size(), CmStreamSocketConnection::mode_default);
        outcome.bytes = buffer.substr(0, count);
    }
    catch (const NmError::CmError& error)
    {
        outcome.error = error.GetDescription();
    }
    return outcome;
}

// Waits in real time until the reader has taken every byte that reached its socket.
bool AllTaken(const CmStreamSocketConnection& connection)
{
    for (int turn = 0; turn < 5000; ++turn)
    {
        int unread = -1;
        if (::ioctl(connection.GetSocketHandle(), FIONREAD, &unread) == 0 && unread == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace

// A blocking read delivers a record however it arrives: in pieces that come in separate socket
// reads, larger than one socket read, or after records that carry no data.
TEST_F(StreamSocketTlsReads, BlockingReadWaitsForAWholeRecord)
{
    const std::string large(16384, 'L'); // one record of the largest size
    const struct
    {
        const char* name;
        int version;
        std::string text;
        size_t split;      // where the record is cut in two; 0: sent whole
        bool ticketsFirst; // the session tickets go out alone before it
    } cases[] = {
        {"split in the header", TLS1_2_VERSION, "answer", 3, false},
        {"split in the body", TLS1_2_VERSION, "answer", 12, false},
        {"larger than a socket read", TLS1_2_VERSION, large, 0, false},
        {"after session tickets", TLS1_3_VERSION, "answer", 0, true},
        {"large after session tickets", TLS1_3_VERSION, large, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmHandDrivenTlsServer server(m_identity.Certificates(), c.version);
        CmStreamSocketConnection* connection = Connect(server);
        ASSERT_NE(nullptr, connection);
        std::vector<std::string> pieces;
        const std::string held = server.TakeOutput();
        if (c.ticketsFirst)
        {
            ASSERT_FALSE(held.empty()) << "no session tickets";
            pieces.push_back(held);
        }
        const std::string records = server.Seal(c.text);
        if (c.split > 0)
            pieces.insert(pieces.end(), {records.substr(0, c.split), records.substr(c.split)});
        else
            pieces.push_back(records);

        NmPlatform::CmSimulatedClock clock;
        server.Send(pieces.front());
        SmReadOutcome outcome;
        NmTestSupport::CmBackgroundCall reader([&] { outcome = ReadOnce(*connection, c.text.size() + 100); });
        for (size_t i = 1; i < pieces.size(); ++i)
        {
            // The reader has taken what came so far and waits for more.
            EXPECT_TRUE(AllTaken(*connection));
            EXPECT_TRUE(clock.WaitForWaiters(1, 5000));
            server.Send(pieces[i]);
        }
        const bool ended = reader.WaitForEnd();
        if (!ended)
            clock.AdvanceMilliseconds(TimeoutMs); // lets the reader go
        ASSERT_TRUE(ended);
        EXPECT_EQ("", outcome.error);
        EXPECT_TRUE(outcome.bytes == c.text) << outcome.bytes.size() << " bytes";
        m_client.CloseConnection(connection);
    }
}

// A blocking read that gets no whole record ends when the TLS time-out has passed without a
// byte arriving: as the read's error, never as a read of nothing. The non-blocking form still
// answers at once that it has nothing yet.
TEST_F(StreamSocketTlsReads, BlockingReadTimesOutWithoutBytes)
{
    for (const bool halfRecord : {false, true})
    {
        SCOPED_TRACE(halfRecord ? "half a record came" : "nothing came");
        CmHandDrivenTlsServer server(m_identity.Certificates(), TLS1_2_VERSION);
        CmStreamSocketConnection* connection = Connect(server);
        ASSERT_NE(nullptr, connection);
        NmPlatform::CmSimulatedClock clock;
        if (halfRecord)
        {
            const std::string records = server.Seal("never whole");
            server.Send(records.substr(0, records.size() / 2));
            char buffer[64];
            EXPECT_EQ(0u, connection->Read(buffer, sizeof buffer, CmStreamSocketConnection::mode_non_blocking));
            EXPECT_EQ(CmStreamSocketConnection::mode_blocking, connection->GetMode());
        }
        SmReadOutcome outcome;
        NmTestSupport::CmBackgroundCall reader([&] { outcome = ReadOnce(*connection, 64); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        ASSERT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, reader, TimeoutMs));
        EXPECT_EQ("", outcome.bytes);
        EXPECT_NE(std::string::npos, outcome.error.find("Error reading data from stream socket!")) << outcome.error;
        EXPECT_NE(std::string::npos,
                  outcome.error.find("(WSA socket error code: " + std::to_string(NmPlatform::WsaEtimedout) + ")"))
            << outcome.error;
        m_client.CloseConnection(connection);
    }
}
