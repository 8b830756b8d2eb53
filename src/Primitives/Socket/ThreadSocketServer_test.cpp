#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/ThreadSocketError.h"
#include "Primitives/Socket/ThreadSocketServer.h"

#include "TestSupport/Loopback.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestCertificates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace NmSocket;
using Clock = std::chrono::steady_clock;

namespace
{
std::atomic<int> g_ended{0};

// Sends back what it reads, through the buffered faces.
class CmEchoConnection : public CmThreadSocketConnection
{
public:
    using CmThreadSocketConnection::CmThreadSocketConnection;
    std::unique_ptr<CmThreadSocketConnection> Clone() const override
    {
        return std::make_unique<CmEchoConnection>(*this);
    }

protected:
    void OnConnectionStart() override { SetWaitForRead(true); }
    bool OnConnectionEnd() override
    {
        ++g_ended;
        return true;
    }
    void ReadyForRead() override
    {
        char buffer[256];
        const uint64_t count = Read(buffer, sizeof buffer, mode_default);
        for (uint64_t done = 0; done < count;)
        {
            const uint64_t written = Write(buffer + done, count - done, mode_default);
            if (written == 0)
                Flush();
            done += written;
        }
        Flush();
    }
};

// Waits for reads but handles none: the first byte ends it.
class CmDeafConnection : public CmThreadSocketConnection
{
public:
    CmDeafConnection()
        : CmThreadSocketConnection(0, 0)
    {
    }
    std::unique_ptr<CmThreadSocketConnection> Clone() const override
    {
        return std::make_unique<CmDeafConnection>(*this);
    }

protected:
    void OnConnectionStart() override { SetWaitForRead(true); }
    bool OnConnectionEnd() override
    {
        ++g_ended;
        return true;
    }
};

bool EchoRoundTrips(uint16_t port, int rounds)
{
    const int handle = NmTestSupport::ConnectToLoopback(port);
    if (handle < 0)
        return false;
    timeval wait{5, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round)
    {
        const std::string message(100, static_cast<char>('a' + round % 26));
        ok = ::send(handle, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
        std::string echoed;
        char buffer[256];
        while (ok && echoed.size() < message.size())
        {
            const ssize_t count = ::recv(handle, buffer, sizeof buffer, 0);
            ok = count > 0;
            if (ok)
                echoed.append(buffer, static_cast<size_t>(count));
        }
        ok = ok && echoed == message;
    }
    ::close(handle);
    return ok;
}
} // namespace

TEST(ThreadSocketServer, ServesManyConcurrentClientsAndStopsWithinOneTurn)
{
    for (const uint64_t bufferSize : {0u, 16u})
    {
        SCOPED_TRACE(bufferSize);
        CmEchoConnection prototype(bufferSize, bufferSize);
        CmThreadSocketServer server;
        const uint16_t port = server.Start(0, &prototype, AF_INET, "", false);
        constexpr int clients = 48;
        std::atomic<int> succeeded{0};
        std::vector<std::thread> threads;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&] { succeeded += EchoRoundTrips(port, 20) ? 1 : 0; });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(clients, succeeded.load());
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));

        // Connections still open at the stop are asked to end together.
        std::vector<int> open;
        for (int i = 0; i < 8; ++i)
            open.push_back(NmTestSupport::ConnectToLoopback(port));
        ASSERT_TRUE(EchoRoundTrips(port, 1));
        const Clock::time_point stopping = Clock::now();
        server.Stop();
        EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(4));
        server.Stop();
        for (const int handle : open)
            ::close(handle);
    }
}

TEST(ThreadSocketServer, UnhandledReadEndsOnlyThatConnection)
{
    CmDeafConnection prototype;
    CmThreadSocketServer server;
    const uint16_t port = server.Start(0, &prototype, AF_INET, "", false);
    const int ended = g_ended;
    const int handle = NmTestSupport::ConnectToLoopback(port);
    ASSERT_EQ(1, ::send(handle, "x", 1, MSG_NOSIGNAL));
    for (int i = 0; i < 300 && g_ended == ended; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ended + 1, g_ended.load());
    // The server goes on accepting.
    const int next = NmTestSupport::ConnectToLoopback(port);
    EXPECT_GE(next, 0);
    ::close(next);
    ::close(handle);
    server.Stop();
}

TEST(ThreadSocketServer, StopWithoutStartAndFailedStart)
{
    CmThreadSocketServer idle;
    idle.Stop();
    idle.Stop();

    uint16_t port = 0;
    const int taken = NmTestSupport::ListenOnLoopback(port);
    CmEchoConnection prototype(0, 0);
    CmThreadSocketServer server;
    try
    {
        server.Start(port, &prototype, AF_INET, "", false);
        FAIL() << "no error";
    }
    catch (const CmThreadSocketError& error)
    {
        EXPECT_EQ(0u, error.GetErrorCode());
        EXPECT_STREQ("Error starting socket connection server!", error.what());
    }
    ::close(taken);
    server.Stop();
}

// TLS handshakes run on the connection threads: a client that never speaks does not hold up
// the next one.
TEST(ThreadSocketServer, TlsClientsAreServedBesideASilentOne)
{
    NmTestSupport::CmTempDirectory temp;
    NmTestSupport::CmTestCertificates made(temp.Path() / "made");
    made.MakeAuthority("ca", "Quelmark Test CA");
    made.MakeServer("server", "localhost", {"DNS:localhost"}, "ca");
    made.JoinKeyIntoCertificate("server");
    std::filesystem::create_directories(temp.Path() / "user" / "MY");
    std::filesystem::copy_file(made.PemPath("server"), temp.Path() / "user" / "MY" / "server.pem");
    ::setenv("QM_CERTIFICATE_STORE_USER", (temp.Path() / "user").c_str(), 1);
    ::setenv("QM_TRUSTED_CA_FILE", made.PemPath("ca").c_str(), 1);
    std::string thumbprint = made.Fingerprint("server");
    std::erase(thumbprint, ':');

    CmEchoConnection prototype(64, 64);
    CmThreadSocketServer server;
    const uint16_t port = server.Start(0, &prototype, AF_INET, thumbprint, false);
    const int silent = NmTestSupport::ConnectToLoopback(port);
    const Clock::time_point start = Clock::now();
    CmStreamSocketClient client;
    client.Open();
    client.EnableSSL("ROOT", false, "");
    CmStreamSocketConnection* connection =
        client.Connect(port, "localhost", NmTimeStamp::CmTimeSpan(0, 0, 0, 5), nullptr);
    ASSERT_NE(nullptr, connection);
    EXPECT_TRUE(connection->IsSSLConnected());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    const std::string message = "over TLS through the thread server";
    EXPECT_EQ(message.size(),
              connection->Write(message.data(), message.size(), CmStreamSocketConnection::mode_default));
    std::string echoed;
    char buffer[128];
    for (int i = 0; i < 10 && echoed.size() < message.size(); ++i)
    {
        const uint64_t count = connection->Read(buffer, sizeof buffer, CmStreamSocketConnection::mode_default);
        echoed.append(buffer, count);
    }
    EXPECT_EQ(message, echoed);
    client.Close();
    ::close(silent);
    server.Stop();
    ::unsetenv("QM_CERTIFICATE_STORE_USER");
    ::unsetenv("QM_TRUSTED_CA_FILE");
}
