#include "Database/Client/Client.h"

#include "Database/ClientErrors/ClientError.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/Server.h"
#include "Database/Server/ServerImpl.h"
#include "Database/Server/ServerTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace NmDatabase;

namespace
{
// The error that refused a forwarded operation: the connection's, around the server's refusal.
void ExpectRefusedAsStopping(const std::function<void()>& operation, uint32_t connectionCode)
{
    try
    {
        operation();
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmClientConnectionError& error)
    {
        EXPECT_EQ(connectionCode, error.GetErrorCode());
        const auto* refusal = dynamic_cast<const CmRequestError*>(error.GetInnerError());
        ASSERT_NE(nullptr, refusal);
        EXPECT_EQ(1u, refusal->GetKind());
        EXPECT_STREQ("Request refused, server stopping", refusal->what());
    }
}
} // namespace

// A connection left open across the server's stop: its server client is gone, every operation
// is refused, it says the server is not running, and closing it leaves the restarted server and
// its new connections alone.
TEST(ClientRoad, ConnectionOutlivingTheStopIsRefusedNotFreed)
{
    NmDatabaseTest::CmScriptedDatabaseInstall install;
    CmServer server;
    server.Start(true);
    CmClient client;
    client.Open();
    ImClientConnection* stale = ConnectInProcess(&client, &server);
    server.Stop();

    ExpectRefusedAsStopping([&] { stale->GetEvent(0); }, 9);
    ExpectRefusedAsStopping([&] { stale->StartListeningForEvents(4); }, 7);
    EXPECT_FALSE(stale->IsServerRunning());

    server.Start(true);
    ImClientConnection* fresh = ConnectInProcess(&client, &server);
    client.Disconnect(stale);
    EXPECT_EQ(1u, server.GetImplementation().GetNumberOfDirectConnections());
    EXPECT_TRUE(fresh->IsServerRunning());
    EXPECT_EQ(CmEventHandler::NoEventId, fresh->GetEvent(0).m_eventId);
}

TEST(ClientRoad, ServerDestroyedBeforeItsClient)
{
    NmDatabaseTest::CmScriptedDatabaseInstall install;
    CmClient client;
    client.Open();
    ImClientConnection* connection = nullptr;
    {
        CmServer server;
        server.Start(false);
        connection = ConnectInProcess(&client, &server);
    }
    ExpectRefusedAsStopping([&] { connection->GetEvent(0); }, 9);
    client.Close();
    EXPECT_EQ("~", install.m_script->Calls().back());
}

// An operation running on another thread keeps its server client until it returns: the stop's
// first event ends its wait and the connection is closed after it.
TEST(ClientRoad, StopWaitsForTheOperationRunningOnTheConnection)
{
    NmDatabaseTest::CmScriptedDatabaseInstall install;
    NmPlatform::CmSimulatedClock clock;
    CmServer server;
    server.Start(true);
    CmClient client;
    client.Open();
    ImClientConnection* connection = ConnectInProcess(&client, &server);
    connection->StartListeningForEvents(4);
    SmEvent received;
    std::thread waiter([&] { received = connection->GetEvent(60000); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    server.Stop();
    waiter.join();
    // The listener hears the stop begin, then its subscription ends.
    EXPECT_EQ("Stopping server: Remove event listeners", received.m_text);
    EXPECT_FALSE(connection->IsServerRunning());
}

// Clients connect, call and disconnect on eight threads while the owner stops the server: each
// call either runs or is refused, and nothing outlives its owner.
TEST(ClientRoad, ConnectionsOnManyThreadsWhileTheServerStops)
{
    NmDatabaseTest::CmScriptedDatabaseInstall install;
    CmServer server;
    server.Start(true);
    std::atomic<int> calls{0};
    std::atomic<bool> stopped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&]
            {
                CmClient client;
                client.Open();
                for (int round = 0; round < 200 && !stopped; ++round)
                {
                    try
                    {
                        ImClientConnection* connection = ConnectInProcess(&client, &server);
                        connection->StartListeningForEvents(4);
                        for (int i = 0; i < 5; ++i)
                        {
                            connection->GetEvent(0);
                            ++calls;
                        }
                        connection->IsServerRunning();
                        client.Disconnect(connection);
                    }
                    catch (const CmClientError&)
                    {
                        // Refused: the server stops.
                    }
                }
            });
    }
    while (calls < 200)
        std::this_thread::yield();
    server.Stop();
    stopped = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0u, server.GetImplementation().GetNumberOfDirectConnections());
    EXPECT_EQ("~", install.m_script->Calls().back());
}
