#include "Database/Client/Client.h"

#include "Database/Core/EventHandler.h"
#include "Database/Core/EventQueue.h"
#include "Database/Server/Server.h"
#include "Database/Server/ServerTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

using namespace NmDatabase;

namespace
{
// One started server over the scripted database for all runs, and a client per thread.
struct SmRoad
{
    SmRoad() { server.Start(true); }
    NmDatabaseTest::CmScriptedDatabaseInstall install;
    CmServer server;
};

SmRoad& Road()
{
    static SmRoad road;
    return road;
}

// The floor: one virtual call of the scripted database, which records nothing here.
class CmBareFacade : public NmTestSupport::CmScriptedDatabaseFacade
{
public:
    CmBareFacade()
        : CmScriptedDatabaseFacade(std::make_shared<NmTestSupport::CmDatabaseScript>())
    {
    }
    std::string GetBankConfiguration(const std::string&) override { return {}; }
};

void BareFacadeCall(benchmark::State& state)
{
    static CmBareFacade facade;
    IDatabaseFacade* database = &facade;
    const std::string bank = "bank";
    for (auto _ : state)
    {
        // Read again each time, so the call stays virtual.
        benchmark::DoNotOptimize(database);
        benchmark::DoNotOptimize(database->GetBankConfiguration(bank));
    }
}

// A whole operation on the in-process road: connection, transport, direct connection, server
// client frame and the server's stop flag.
void InProcessOperation(benchmark::State& state)
{
    SmRoad& road = Road();
    CmClient client;
    client.Open();
    ImClientConnection* connection = ConnectInProcess(&client, &road.server);
    connection->StartListeningForEvents(4);
    for (auto _ : state)
        benchmark::DoNotOptimize(connection->GetEvent(0));
    client.Close();
}

// The same wait on the subscription itself, without the road.
void SubscriptionAlone(benchmark::State& state)
{
    static CmEventQueue queue(nullptr, 0);
    CmEventHandler handler(queue);
    handler.Start(4);
    for (auto _ : state)
        benchmark::DoNotOptimize(handler.WaitForEvent(0));
}
} // namespace

BENCHMARK(BareFacadeCall);
BENCHMARK(SubscriptionAlone)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(InProcessOperation)->Threads(1)->Threads(8)->UseRealTime();
