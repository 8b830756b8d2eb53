#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/ThreadSocketError.h"
#include "Primitives/Socket/ThreadSocketServer.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestCertificates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace NmSocket;
using NmPlatform::CmSimulatedClock;
using NmTestSupport::CmBackgroundCall;

namespace
{
std::atomic<int> g_ended{0};
// Stop requests to echo connections that never had anything to read.
std::atomic<int> g_idleStops{0};

// Waits in real time, at most 10 seconds, until `counter` has reached `count`.
bool WaitForCount(const std::atomic<int>& counter, int count)
{
    for (int i = 0; i < 10'000 && counter < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter >= count;
}

// Sends back what it reads, through the buffered faces.
class CmEchoConnection : public CmThreadSocketConnection
{
public:
    using CmThreadSocketConnection::CmThreadSocketConnection;
    CmEchoConnection(const CmEchoConnection& other)
        : CmThreadSocketConnection(other)
    {
    }
    std::unique_ptr<CmThreadSocketConnection> Clone() const override
    {
        return std::make_unique<CmEchoConnection>(*this);
    }
    void Stop() override
    {
        CmThreadSocketConnection::Stop();
        if (!m_served)
            ++g_idleStops;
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
        m_served = true;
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

private:
    std::atomic<bool> m_served{false};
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

// On the simulated clock every connection's wait ends only when the test advances it: one turn
// of 2 seconds ends them all, as the stop asks every connection before it joins any.
TEST(ThreadSocketServer, ServesManyConcurrentClientsAndStopsWithinOneTurn)
{
    for (const uint64_t bufferSize : {0u, 16u})
    {
        SCOPED_TRACE(bufferSize);
        CmEchoConnection prototype(bufferSize, bufferSize);
        CmThreadSocketServer server;
        const uint16_t port = server.Start(0, &prototype, AF_INET, "", false);
        // The clock goes first, so that after a failed check the stop ends on the real clock.
        std::optional<CmBackgroundCall> stopping;
        CmSimulatedClock clock;
        constexpr int clients = 48;
        const int ended = g_ended;
        std::atomic<int> succeeded{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&] { succeeded += EchoRoundTrips(port, 20) ? 1 : 0; });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(clients, succeeded.load());
        // Each ended when its client closed, the clock standing still.
        ASSERT_TRUE(WaitForCount(g_ended, ended + clients));

        // Connections still open at the stop are asked to end together.
        std::vector<int> open;
        for (int i = 0; i < 8; ++i)
            open.push_back(NmTestSupport::ConnectToLoopback(port));
        ASSERT_TRUE(EchoRoundTrips(port, 1));
        ASSERT_TRUE(WaitForCount(g_ended, ended + clients + 1));
        // The eight in their turns' waits and the server in its wait for connections.
        ASSERT_TRUE(clock.WaitForWaiters(9));
        const int idleStops = g_idleStops;
        stopping.emplace([&] { server.Stop(); });
        ASSERT_TRUE(WaitForCount(g_idleStops, idleStops + 8));
        clock.AdvanceMilliseconds(2000);
        ASSERT_TRUE(stopping->WaitForEnd());
        EXPECT_EQ(idleStops + 8, g_idleStops.load());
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
    EXPECT_TRUE(WaitForCount(g_ended, ended + 1));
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
// the next one. The clock stands still, so the silent client's handshake never runs out while
// the other is served.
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
    CmSimulatedClock clock;
    const int silent = NmTestSupport::ConnectToLoopback(port);
    CmStreamSocketClient client;
    client.Open();
    client.EnableSSL("ROOT", false, "");
    CmStreamSocketConnection* connection = nullptr;
    {
        CmBackgroundCall connecting(
            [&] { connection = client.Connect(port, "localhost", NmTimeStamp::CmTimeSpan(0, 0, 0, 5), nullptr); });
        ASSERT_TRUE(connecting.WaitForEnd());
    }
    ASSERT_NE(nullptr, connection);
    EXPECT_TRUE(connection->IsSSLConnected());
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
