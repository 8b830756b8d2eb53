/*
 * Exercises the TLS client and server classes against each other, against the openssl command-line
 * tool and against a hand-driven OpenSSL session. The fixture makes one set of certificates for
 * the whole suite, and each test picks from it by name. Tests that connect both classes run one
 * handshake on a second thread, because each side has to wait for the other's messages. Time-outs
 * are checked with a simulated clock and socket errors with injected faults. The remaining tests
 * cover host name matching, certificate store lookups and hex parsing.
 */
#include "Platform/CertificateStore/CertificateStore.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Socket/CertificateFunctions.h"
#include "Primitives/Socket/CertificateHostName.h"
#include "Primitives/Socket/WinSSLClient.h"
#include "Primitives/Socket/WinSSLServer.h"
#include "Primitives/Socket/posix/SocketFaults.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace NmSocket;
using NmTestSupport::CmChildProcess;
using NmTestSupport::EndsWhenClockReaches;

namespace
{
// Certificates shared by the TLS tests; the CA is trusted through the setting.
class WinSSL : public ::testing::Test
{
public:
    // The authority has to exist before the certificates that name "ca" as their issuer. The
    // others differ in one respect each: "cnonly" has no alternative names, "iponly" has some but
    // none of the DNS kind, and "untrusted" is made without the authority.
    static void SetUpTestSuite()
    {
        s_temp = new NmTestSupport::CmTempDirectory;
        s_made = new NmTestSupport::CmTestCertificates(s_temp->Path());
        s_made->MakeAuthority("ca", "Quelmark Test CA");
        s_made->MakeServer("san", "ignored.test", {"DNS:server.quelmark.test", "DNS:localhost"}, "ca");
        s_made->MakeServer("cnonly", "cn.quelmark.test", {}, "ca");
        s_made->MakeServer("wildcard", "wild", {"DNS:*.wild.quelmark.test"}, "ca");
        s_made->MakeServer("iponly", "ip.quelmark.test", {"IP:127.0.0.1", "email:ops@quelmark.test"}, "ca");
        s_made->MakeServer("untrusted", "localhost", {"DNS:localhost"}, "");
        ::setenv("QM_TRUSTED_CA_FILE", s_made->PemPath("ca").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        ::unsetenv("QM_TRUSTED_CA_FILE");
        // Released in reverse order of creation, since the certificates were made under the
        // temporary directory's path.
        delete s_made;
        delete s_temp;
    }

protected:
    // Reads the certificate and its private key from their two PEM files and joins them in one
    // context. The PEM readers return objects that the caller owns, so the local references are
    // released once the context has been made.
    static NmPlatform::CertificateContextPtr Load(const std::string& name)
    {
        BIO* bio = BIO_new_file(s_made->PemPath(name).c_str(), "r");
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        bio = BIO_new_file(s_made->KeyPath(name).c_str(), "r");
        EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        auto context = std::make_shared<const NmPlatform::CmCertificateContext>(certificate, key);
        X509_free(certificate);
        EVP_PKEY_free(key);
        return context;
    }

    // The handshake of a server and a client over one socket pair, the server on a thread.
    static bool Handshake(CmWinSSLServer& server, CmWinSSLClient& client)
    {
        // Written by the server thread and read only after the join, which makes the access
        // orderly without a lock.
        bool serverSecure = false;
        // Both checks are off on both sides, so the result depends on the handshake and not on
        // names or chains.
        std::thread handshake([&] { serverSecure = server.Initialize(5000, false, false, Load("san")); });
        const bool clientSecure = client.Initialize(5000, false, false, nullptr);
        handshake.join();
        return serverSecure && clientSecure;
    }

    static inline NmTestSupport::CmTempDirectory* s_temp = nullptr;
    static inline NmTestSupport::CmTestCertificates* s_made = nullptr;
};

// Reads until `text` has arrived or the peer stops sending.
std::string ReceiveUntil(CmWinSSLBase& tls, const std::string& text)
{
    // On a failure or an early end the text gathered so far is returned, so a caller's comparison
    // shows what did arrive.
    std::string received;
    char buffer[4096];
    // The search covers everything received, so the text is found even when it is split over
    // several reads. The limit of 20 turns keeps a silent peer from holding the test for good.
    for (int turns = 0; turns < 20 && received.find(text) == std::string::npos; ++turns)
    {
        const int count = tls.Receive(buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, static_cast<size_t>(count));
        else if (count == 0 || NmPlatform::GetLastError() != NmPlatform::WsaTryAgain)
            break;
    }
    return received;
}

uint16_t LocalPort(int handle)
{
    // The address starts zeroed, so a getsockname call that fails gives port 0.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    // The port is stored in network byte order and is converted before use as a number.
    return ntohs(address.sin_port);
}

// Makes test bytes in which a lost or swapped block shows up. The term i * 7 repeats every 256
// bytes, and i / 4096 adds one more for each 4096-byte block: byte 0 is 0, byte 1 is 7, and byte
// 4096 is 28672 + 1, which leaves 1 in the low eight bits. In a megabyte no two of the 256 blocks
// are alike.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    return bytes;
}

// Starts an openssl server for a single connection and reports where it listens. Port 0 lets the
// system choose a free port, so parallel runs do not collide. Returns null, with `port` untouched,
// if the server does not announce itself within 10 seconds.
std::unique_ptr<CmChildProcess> StartServer(const std::string& pem, const std::string& key, uint16_t& port)
{
    auto server = std::make_unique<CmChildProcess>(std::vector<std::string>{
        "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", pem, "-key", key, "-naccept", "1"});
    std::string line;
    if (!server->WaitForLine("ACCEPT", line, 10000))
        return nullptr;
    port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    return server;
}
} // namespace

TEST(CertificateHostName, WildcardsCaseAndDots)
{
    // A "*" stands for exactly one label: "x.y.z" matches "*.y.z", while "y.z" has a label too few
    // and "w.x.y.z" one too many. Case is ignored, as is a trailing dot on the host. A bare "*"
    // does not match a host without dots, and two empty strings do not match.
    const struct
    {
        const char* host;
        const char* name;
        bool matches;
    } cases[] = {
        {"x.y.z", "*.y.z", true},  {"X.Y.Z", "*.y.z", true},  {"y.z", "*.y.z", false},   {"w.x.y.z", "*.y.z", false},
        {"x.y.q", "*.y.z", false}, {"X.Y.Z", "x.y.z", true},  {"x.y.z.", "x.y.z", true}, {"xy", "*", false},
        {"", "", false},           {"a.y.z", "*a.y.z", true}, // only the text from the first dot counts after a "*"
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, HostNameMatchesName(c.host, c.name)) << c.host << " / " << c.name;
}

TEST_F(WinSSL, CertificateNamesDecideTheHostMatch)
{
    // The "iponly" rows pin down two rules. Alternative names of other kinds still keep the common
    // name from being consulted, and an IP entry does not match a host given as an address, even
    // when the two are equal.
    const struct
    {
        const char* certificate;
        const char* host;
        bool matches;
    } cases[] = {
        {"san", "server.quelmark.test", true},
        {"san", "LOCALHOST", true},
        {"san", "ignored.test", false}, // the common name is not consulted beside alternative names
        {"cnonly", "cn.quelmark.test", true},
        {"cnonly", "other.quelmark.test", false},
        {"wildcard", "a.wild.quelmark.test", true},
        {"wildcard", "wild.quelmark.test", false},
        {"iponly", "ip.quelmark.test", false},
        {"iponly", "127.0.0.1", false},
    };
    // The context returned by Load lives until the end of the whole expression, so the certificate
    // pointer taken from it stays valid during the match.
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, CertificateMatchesHostName(Load(c.certificate)->GetCertificate(), c.host))
            << c.certificate << " / " << c.host;
}

TEST_F(WinSSL, ClientChecksChainAndHostAgainstOpensslServer)
{
    // Each check is turned off on its own to show that it is independent of the other. A wrong
    // host passes when only the chain is verified, an untrusted certificate passes when only the
    // name is, and "nobody" passes with both off.
    const struct
    {
        const char* certificate;
        const char* host;
        bool verifyChain;
        bool verifyHost;
        bool secure;
    } cases[] = {
        {"san", "server.quelmark.test", true, true, true},
        {"cnonly", "cn.quelmark.test", true, true, true},
        {"wildcard", "cam1.wild.quelmark.test", true, true, true},
        {"san", "wrong.quelmark.test", true, true, false},
        {"san", "wrong.quelmark.test", true, false, true},
        {"untrusted", "localhost", true, true, false},
        {"untrusted", "localhost", false, true, true},
        {"untrusted", "nobody", false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.certificate) + " as " + c.host);
        uint16_t port = 0;
        // A new server is needed for each row, because it is started to take one connection and
        // then end.
        const auto server = StartServer(s_made->PemPath(c.certificate), s_made->KeyPath(c.certificate), port);
        ASSERT_TRUE(server);
        const int handle = NmTestSupport::ConnectToLoopback(port);
        ASSERT_GE(handle, 0);
        {
            // The inner block destroys the client before the handle is closed, so the close
            // notification from its destructor still has an open socket to go to.
            CmWinSSLClient client(handle, c.host);
            EXPECT_EQ(c.secure, client.Initialize(1000, c.verifyChain, c.verifyHost, nullptr));
            EXPECT_EQ(c.secure, client.IsSecure());
            if (c.secure)
            {
                // Data is exchanged in both directions as well, since a finished handshake alone
                // does not show that records can be sent and read.
                ASSERT_EQ(5, client.Send("ping\n", 5));
                std::string line;
                EXPECT_TRUE(server->WaitForLine("ping", line, 5000));
                server->WriteInput("pong\n");
                EXPECT_EQ("pong\n", ReceiveUntil(client, "pong\n"));
            }
        }
        ::close(handle);
    }
}

TEST_F(WinSSL, ServerAcceptsTls12AndRefusesOtherVersions)
{
    const struct
    {
        // Extra s_client arguments that fix the protocol version. The TLS 1.1 row also lowers the
        // client's security level, so that OpenSSL's own policy does not stop the client from
        // offering that version and the refusal is left to the server under test.
        std::vector<std::string> options;
        bool secure;
    } cases[] = {
        {{"-tls1_2"}, true},
        {{}, true}, // a client of default protocols settles on 1.2
        {{"-tls1_3"}, false},
        {{"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options.front());
        uint16_t port = 0;
        // The listener is open before the client process starts, so the connection waits in the
        // queue until accept4 takes it.
        const int listener = NmTestSupport::ListenOnLoopback(port);
        ASSERT_GE(listener, 0);
        std::vector<std::string> arguments = {"openssl",     "s_client",
                                              "-connect",    "127.0.0.1:" + std::to_string(port),
                                              "-CAfile",     s_made->PemPath("ca"),
                                              "-servername", "localhost"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        CmChildProcess peer(arguments);
        // The close-on-exec flag keeps this socket from being inherited by a child process started
        // later, which would hold the connection open after the close here.
        const int handle = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ASSERT_GE(handle, 0);
        {
            CmWinSSLServer server(handle);
            EXPECT_EQ(c.secure, server.Initialize(1000, false, false, Load("san")));
            if (c.secure)
            {
                std::string line;
                // s_client prints this once it has checked the server's chain against the
                // authority passed with -CAfile, so the line confirms the certificate as well as
                // the handshake.
                ASSERT_TRUE(peer.WaitForLine("Verify return code: 0 (ok)", line, 5000));
                peer.WriteInput("hello server\n");
                EXPECT_EQ("hello server\n", ReceiveUntil(server, "\n"));
                ASSERT_EQ(13, server.Send("hello client\n", 13));
                EXPECT_TRUE(peer.WaitForLine("hello client", line, 5000));
                const std::string output = peer.ReadToEnd(0);
                // The version is looked up in the peer's own output, which makes the check
                // independent of the class under test.
                EXPECT_NE(std::string::npos, output.find("TLSv1.2")) << output;
            }
        }
        ::close(handle);
        // s_client ends when its input does, so this has to come before the wait.
        peer.CloseInput();
        const int status = peer.Wait(5000);
        if (!c.secure)
        {
            // A refused handshake must show on the client's side too, as a failing exit status.
            EXPECT_NE(0, status);
        }
    }
}

TEST_F(WinSSL, ServerWithoutKeyOrSilentClientFails)
{
    NmTestSupport::SmLoopbackPair pair;
    NmPlatform::CmCertificateStore store;
    // No peer runs for this server: the missing key makes Initialize return before it starts a
    // handshake.
    CmWinSSLServer withoutKey(pair.server);
    EXPECT_FALSE(withoutKey.Initialize(
        0, false, false,
        std::make_shared<const NmPlatform::CmCertificateContext>(Load("san")->GetCertificate(), nullptr)));

    // A client that never speaks: the handshake ends at the time-out, raised to 5 seconds.
    NmTestSupport::SmLoopbackPair silent;
    CmWinSSLServer server(silent.server);
    const NmPlatform::CertificateContextPtr certificate = Load("san");
    NmPlatform::CmSimulatedClock clock;
    // Starts as true, so that the false expected below must have come from Initialize.
    bool secure = true;
    NmTestSupport::CmBackgroundCall handshake([&] { secure = server.Initialize(100, false, false, certificate); });
    // The clock may move only once the handshake is waiting on it; otherwise the time could pass
    // before the wait began.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // The call asked for 100 ms, but the wait is expected to end at 5000.
    ASSERT_TRUE(EndsWhenClockReaches(clock, handshake, 5000));
    EXPECT_FALSE(secure);
    EXPECT_FALSE(server.IsSecure());
}

// Partial sends: a large record stream over small socket buffers, read on another thread.
TEST_F(WinSSL, LargeSendsArriveWholeOverSmallBuffers)
{
    NmTestSupport::SmLoopbackPair pair;
    for (const int handle : {pair.client, pair.server})
    {
        // Buffers of 16 KB hold only a small part of the megabyte sent below, so Send has to go
        // through many rounds of waiting for room. With O_NONBLOCK set, a full buffer is reported
        // at once instead of blocking inside the system call.
        NmTestSupport::SetBuffers(handle, 16384);
        ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) | O_NONBLOCK);
    }
    CmWinSSLServer server(pair.server);
    CmWinSSLClient client(pair.client, "localhost");
    bool serverSecure = false;
    std::thread handshake([&] { serverSecure = server.Initialize(5000, false, false, Load("san")); });
    const bool clientSecure = client.Initialize(5000, true, true, nullptr);
    handshake.join();
    ASSERT_TRUE(clientSecure);
    ASSERT_TRUE(serverSecure);

    // 1 << 20 is 1,048,576 bytes, far more than one TLS record can carry, so the data crosses in
    // many records.
    std::string payload(1 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + i / 4096);
    std::string received;
    // The reader has to run beside the send: once the small buffers are full, Send can go on only
    // as the other end takes data out.
    std::thread reader(
        [&]
        {
            char buffer[8192];
            // Only time-outs in a row count towards the limit of 10, because data that arrives
            // sets the count back to 0. Another error, or the end of the stream, stops the loop at
            // once.
            for (int idle = 0; received.size() < payload.size() && idle < 10;)
            {
                const int count = server.Receive(buffer, sizeof buffer);
                if (count > 0)
                    received.append(buffer, static_cast<size_t>(count)), idle = 0;
                else if (count < 0 && NmPlatform::GetLastError() == NmPlatform::WsaTryAgain)
                    ++idle;
                else
                    break;
            }
        });
    // Meanwhile the server answers on the same connection: a send beside a receive.
    EXPECT_EQ(static_cast<int>(payload.size()), client.Send(payload.data(), static_cast<int>(payload.size())));
    reader.join();
    // Compared inside EXPECT_TRUE so that a failure prints the received size and not two megabyte
    // strings.
    EXPECT_TRUE(received == payload) << received.size();
    // The server sent no application data, so nothing may be left waiting on the client.
    EXPECT_FALSE(client.HasPendingData());
}

// Application bytes that come in the same read as the server's last handshake message.
TEST_F(WinSSL, BytesAfterTheLastHandshakeMessageAreKept)
{
    NmTestSupport::SmLoopbackPair pair;
    std::thread peer(
        [&]
        {
            // This peer is driven by hand through memory buffers, because the test must decide
            // which bytes leave in one send. It is held to TLS 1.2, where the server sends the
            // last message of a full handshake and can put data directly behind it.
            SSL_CTX* context = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(context, s_made->PemPath("san").c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(context, s_made->KeyPath("san").c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
            SSL* session = SSL_new(context);
            BIO* input = BIO_new(BIO_s_mem());
            BIO* output = BIO_new(BIO_s_mem());
            // The session takes ownership of both buffers, so SSL_free below releases them and
            // they must not be freed separately.
            SSL_set_bio(session, input, output);
            SSL_set_accept_state(session);
            char buffer[16384];
            // Each turn advances the handshake, sends what it produced and waits for the client's
            // answer. On the first turn there is no input yet, so nothing is produced and the loop
            // goes straight to recv.
            for (int turns = 0; turns < 50; ++turns)
            {
                const int result = SSL_do_handshake(session);
                // The record is written before the output is drained, so the handshake's last
                // message and the data leave in the same send.
                if (result == 1)
                    SSL_write(session, "first record", 12); // joins the Finished message
                const int pending = BIO_read(output, buffer, sizeof buffer);
                if (pending > 0)
                    ::send(pair.server, buffer, static_cast<size_t>(pending), MSG_NOSIGNAL);
                // Checked after the send, since leaving earlier would drop the last handshake
                // message and the record.
                if (result == 1)
                    break;
                const ssize_t received = ::recv(pair.server, buffer, sizeof buffer, 0);
                if (received <= 0)
                    break;
                BIO_write(input, buffer, static_cast<int>(received));
            }
            SSL_free(session);
            SSL_CTX_free(context);
        });
    CmWinSSLClient client(pair.client, "localhost");
    const bool secure = client.Initialize(5000, true, true, nullptr);
    peer.join();
    ASSERT_TRUE(secure);
    // The client must already hold the record when Initialize returns; the peer has finished, so
    // nothing more will arrive on the socket to bring it.
    EXPECT_TRUE(client.HasPendingData());
    char buffer[64];
    ASSERT_EQ(12, client.Receive(buffer, sizeof buffer));
    EXPECT_EQ("first record", std::string(buffer, 12));
}

TEST_F(WinSSL, ReceiveWithoutARecordAsksToTryAgain)
{
    NmTestSupport::SmLoopbackPair pair;
    CmWinSSLServer server(pair.server);
    CmWinSSLClient client(pair.client, "localhost");
    bool serverSecure = false;
    std::thread handshake([&] { serverSecure = server.Initialize(5000, false, false, Load("san")); });
    ASSERT_TRUE(client.Initialize(5000, false, false, nullptr));
    handshake.join();
    ASSERT_TRUE(serverSecure);
    char buffer[16];
    // An empty send succeeds with 0 and is not treated as a failure.
    EXPECT_EQ(0, client.Send(buffer, 0));
    {
        // The wait for a record lasts 2 seconds.
        NmPlatform::CmSimulatedClock clock;
        int received = 0;
        uint32_t error = 0;
        NmTestSupport::CmBackgroundCall receiving(
            [&]
            {
                received = server.Receive(buffer, sizeof buffer);
                // The code is fetched on the thread that ran Receive, directly after it, before
                // another call can replace it.
                error = NmPlatform::GetLastError();
            });
        // Receive must be waiting on the simulated clock before time moves, or the 2 seconds would
        // not be measured from its wait.
        ASSERT_TRUE(clock.WaitForWaiters(1));
        ASSERT_TRUE(EndsWhenClockReaches(clock, receiving, 2000));
        EXPECT_EQ(-1, received);
        EXPECT_EQ(NmPlatform::WsaTryAgain, error);
    }
    // A close notification ends the stream as a failure, not as data.
    client.Shutdown();
    // The code must differ from the try-again one, because a loop such as ReceiveUntil would
    // otherwise keep asking a stream that has ended.
    EXPECT_EQ(-1, server.Receive(buffer, sizeof buffer));
    EXPECT_NE(NmPlatform::WsaTryAgain, NmPlatform::GetLastError());
}

// Both ends send a megabyte at once over small socket buffers while each reads on a thread of its
// own: a side waiting for room to send never keeps its own reader from taking what arrives, which
// is what lets the other side's sending go on.
TEST_F(WinSSL, BothDirectionsAtOnceOverSmallBuffers)
{
    NmTestSupport::SmLoopbackPair pair;
    for (const int handle : {pair.client, pair.server})
        NmTestSupport::SetBuffers(handle, 16384);
    CmWinSSLServer server(pair.server);
    CmWinSSLClient client(pair.client, "localhost");
    ASSERT_TRUE(Handshake(server, client));

    // Both ends send the same bytes, and the threads only read them, so the string needs no lock.
    const std::string payload = Pattern(1 << 20);
    const int size = static_cast<int>(payload.size());
    // Reads one direction until the whole payload is there. A result of 0 or less ends it early,
    // and the size checks at the end then show how far it got.
    const auto readAll = [&](CmWinSSLBase& tls, std::string& received)
    {
        char buffer[8192];
        while (received.size() < payload.size())
        {
            const int count = tls.Receive(buffer, sizeof buffer, true);
            if (count <= 0)
                break;
            received.append(buffer, static_cast<size_t>(count));
        }
    };
    // Each string is filled by one reader thread and compared only after that thread has been
    // joined.
    std::string atServer;
    std::string atClient;
    std::thread serverReader([&] { readAll(server, atServer); });
    std::thread clientReader([&] { readAll(client, atClient); });
    int sentByServer = 0;
    // The server sends on its own thread while the client sends on this one, so both directions
    // fill up at the same time, with both readers already started.
    std::thread serverWriter([&] { sentByServer = server.Send(payload.data(), size); });
    EXPECT_EQ(size, client.Send(payload.data(), size));
    serverWriter.join();
    serverReader.join();
    clientReader.join();
    EXPECT_EQ(size, sentByServer);
    EXPECT_TRUE(atServer == payload) << atServer.size();
    EXPECT_TRUE(atClient == payload) << atClient.size();
}

// A peer that closes its side of the socket without a close notification: what it sent before
// is delivered, then every Receive reports the close, and the connection can still answer.
TEST_F(WinSSL, PeerClosingItsSideEndsReceivesButNotSends)
{
    NmTestSupport::SmLoopbackPair pair;
    CmWinSSLServer server(pair.server);
    CmWinSSLClient client(pair.client, "localhost");
    ASSERT_TRUE(Handshake(server, client));
    // Sent before the socket is shut down, so the bytes are ahead of the end of the stream and
    // must still be delivered.
    ASSERT_EQ(10, server.Send("last words", 10));
    ::shutdown(pair.server, SHUT_WR);
    char buffer[64];
    ASSERT_EQ(10, client.Receive(buffer, sizeof buffer, true));
    EXPECT_EQ("last words", std::string(buffer, 10));
    // Asked twice, and in both forms of the call, to show that the close is reported every time
    // and not just once. The result is 0 here, unlike the -1 that follows a close notification.
    EXPECT_EQ(0, client.Receive(buffer, sizeof buffer, true));
    EXPECT_EQ(0, client.Receive(buffer, sizeof buffer));
    // Only the server's sending direction was shut down, so the client can still send and the
    // server can still read.
    ASSERT_EQ(5, client.Send("reply", 5));
    ASSERT_EQ(5, server.Receive(buffer, sizeof buffer, true));
    EXPECT_EQ("reply", std::string(buffer, 5));
}

// Failures of the socket reach the caller with the socket's code, as on a plain connection.
TEST_F(WinSSL, SocketFailuresReachTheCallerWithTheirCodes)
{
    // Opened before the connection is made, so it covers every socket call in the test.
    CmSocketFaultScope faults;
    NmTestSupport::SmLoopbackPair pair;
    CmWinSSLServer server(pair.server);
    CmWinSSLClient client(pair.client, "localhost");
    ASSERT_TRUE(Handshake(server, client));
    // Faults are keyed by the peer's port of the socket.
    const uint16_t serverSide = LocalPort(pair.client);
    const uint16_t clientSide = LocalPort(pair.server);
    char buffer[64];

    // A failed read, and one that seems to find the stream ended, leave the record where it is.
    ASSERT_EQ(4, client.Send("ping", 4));
    // The record is already on its way, so the failure comes from the injected fault and not from
    // a lack of data.
    CmSocketFaults::Inject(EmSocketCall::Receive, serverSide, NmPlatform::WsaEconnreset);
    EXPECT_EQ(-1, server.Receive(buffer, sizeof buffer, true));
    EXPECT_EQ(NmPlatform::WsaEconnreset, NmPlatform::GetLastError());
    // An injected code of 0 plays the end of the stream, which Receive reports as 0.
    CmSocketFaults::Inject(EmSocketCall::Receive, serverSide, 0);
    EXPECT_EQ(0, server.Receive(buffer, sizeof buffer, true));
    // The same record arrives intact after two failed attempts, so neither of them may leave the
    // session unusable or use up bytes.
    ASSERT_EQ(4, server.Receive(buffer, sizeof buffer, true));
    EXPECT_EQ("ping", std::string(buffer, 4));

    // A failed send reports its code.
    CmSocketFaults::Inject(EmSocketCall::Send, clientSide, NmPlatform::WsaEconnreset);
    EXPECT_EQ(-1, client.Send("lost", 4));
    EXPECT_EQ(NmPlatform::WsaEconnreset, NmPlatform::GetLastError());
    // Nothing is left pending, which shows that the send met the injected fault and did not fail
    // for another reason.
    EXPECT_EQ(0u, CmSocketFaults::Pending(EmSocketCall::Send, clientSide));
}

TEST_F(WinSSL, ThumbprintsAndFriendlyNamesOfStoreCertificates)
{
    // The last argument is the friendly name that the lookup has to return below.
    s_made->MakeServer("named", "named.quelmark.test", {"DNS:named.quelmark.test"}, "ca", "Camera gateway");
    const std::filesystem::path root = s_temp->Path() / "stores";
    // The store is laid out as a directory of PEM files: the variable names the root, and "MY" is
    // the store searched under it.
    std::filesystem::create_directories(root / "MY");
    std::filesystem::copy_file(s_made->PemPath("named"), root / "MY" / "named.pem");
    ::setenv("QM_CERTIFICATE_STORE_USER", root.c_str(), 1);
    std::vector<uint8_t> found;
    std::string name;
    // The callback returns false after noting the thumbprint and the name, and the search as a
    // whole is still expected to return true.
    EXPECT_TRUE(FindCertificateInSystemStores("MY",
                                              [&](const NmPlatform::CertificateContextPtr& certificate)
                                              {
                                                  GetCertificateThumbprint(*certificate, found);
                                                  name = GetCertificateFriendlyName(*certificate);
                                                  return false;
                                              }));
    ::unsetenv("QM_CERTIFICATE_STORE_USER");
    // The fingerprint comes as hex pairs split by colons, which are removed so that HexToBytes can
    // turn it into the same bytes as the thumbprint.
    std::string fingerprint = s_made->Fingerprint("named");
    std::erase(fingerprint, ':');
    EXPECT_EQ(CmWinSSLBase::HexToBytes(fingerprint), found);
    EXPECT_EQ("Camera gateway", name);

    // Digits are taken in pairs from the left in either case, and an odd last digit becomes a byte
    // of its own: "0a", "FF" and "7" give 0x0A, 0xFF and 0x07.
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0xFF, 0x07}), CmWinSSLBase::HexToBytes("0aFF7"));
    EXPECT_TRUE(CmWinSSLBase::HexToBytes("").empty());
}
