#include "Primitives/Socket/ThreadSocketServer.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Loopback.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace NmSocket;

namespace
{
std::atomic<int> g_writing{0};

// Sends 33 MB as soon as it is connected, through the buffered faces.
class CmFloodConnection : public CmThreadSocketConnection
{
public:
    CmFloodConnection()
        : CmThreadSocketConnection(0, 1 << 16)
    {
    }
    std::unique_ptr<CmThreadSocketConnection> Clone() const override { return std::make_unique<CmFloodConnection>(); }

protected:
    void OnConnectionStart() override
    {
        SetSendBufferSize(16384);
        SetWaitForWrite(true);
    }
    void ReadyForWrite() override
    {
        ++g_writing;
        static const std::vector<char> block(1 << 16, 'x');
        for (uint64_t total = 0; total < (33u << 20);)
        {
            const uint64_t written = Write(block.data(), block.size(), mode_default);
            if (written == 0)
                Flush();
            total += written;
        }
        Flush();
    }
};
} // namespace

// Clients that never read: their connections' handlers sit in a send the socket cannot take.
TEST(ThreadSocketServer, StopsWhileHandlersWriteToClientsThatDoNotRead)
{
    g_writing = 0;
    CmFloodConnection prototype;
    CmThreadSocketServer server;
    const uint16_t port = server.Start(0, &prototype, AF_INET, "", false);
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i)
    {
        clients.push_back(NmTestSupport::ConnectToLoopback(port));
        ASSERT_GE(clients.back(), 0);
        NmTestSupport::SetBuffers(clients.back(), 4096);
    }
    while (g_writing < 4)
        std::this_thread::yield();
    // Time for every handler to fill its socket and wait in its send.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    NmTestSupport::CmBackgroundCall stopping([&] { server.Stop(); });
    const bool stopped = stopping.WaitForEnd(60'000);
    // Closing the clients ends the sends however the stop went, so the test never hangs.
    for (int client : clients)
        ::close(client);
    EXPECT_TRUE(stopped);
}
