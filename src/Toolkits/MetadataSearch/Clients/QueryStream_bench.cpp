// 100,000 search results streamed from a search server to a search toolkit over loopback (the
// engine's query, the result pipeline, one record per chunk, the toolkit's receive thread and
// result queue), against a bare loopback socket pair carrying the same chunk bytes from one
// thread to another.
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"
#include "Toolkits/MetadataSearch/Server/SearchBenchTestSupport.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"
#include "Toolkits/MetadataSearch/Clients/SearchSourceToolkit.h"
#include "Toolkits/MetadataSearch/Server/ServerServiceToolkit.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace NmToolkit;

namespace
{
constexpr int64_t Results = 100'000;

std::string Declaration()
{
    return "<search_engine id='e1'><plugin_configuration><read name='Start'/><read name='Stop'/>"
           "</plugin_configuration></search_engine>";
}

// A connected TCP pair over loopback, as the server and the toolkit have one.
void TcpPair(int (&pair)[2])
{
    uint16_t port = 0;
    const int listener = NmSearchBench::Listen(port);
    pair[1] = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = NmSearchBench::Loopback();
    address.sin_port = htons(port);
    ::connect(pair[1], reinterpret_cast<sockaddr*>(&address), sizeof address);
    pair[0] = ::accept(listener, nullptr, nullptr);
    ::close(listener);
}

// A server on a free loopback port whose engine holds the results, each a window of its own.
struct SmServer : NmSearchBench::SmBenchServer
{
    SmServer()
    {
        const auto index = registry.GetCollection("bench")->CreateIndex("cam", false, "p", Declaration());
        for (int64_t time = 1; time <= Results; ++time)
        {
            auto* set = new CmPropertySet;
            set->SetProperty("Start", new CmBooleanProperty(true));
            set->SetProperty("Stop", new CmBooleanProperty(true));
            index->Index(CmSearchData(NmTimeStamp::CmTimeStamp(time * 10), NmTimeStamp::CmTimeStamp(time * 10 + 1), "",
                                      new std::vector<uint8_t>(64, 1), set));
        }
    }
};

SmServer& Server()
{
    static SmServer server;
    return server;
}

void Search(benchmark::State& state, bool http)
{
    SmServer& server = Server();
    CmSearchSourceToolkit toolkit("<toolkit><config><search><server_uri max_queue_size='16'>" +
                                      (http ? "http://127.0.0.1:" + std::to_string(server.port) : "direct://bench") +
                                      "</server_uri><device_id>cam</device_id><search_declaration><property_name>p"
                                      "</property_name>" +
                                      Declaration() + "</search_declaration></search></config></toolkit>",
                                  &server.registry);
    property_names_t granted;
    toolkit.Connect({"TriggerTime"}, granted, 5000);
    int64_t received = 0;
    for (auto _ : state)
    {
        toolkit.StartSearch(0, Results * 10 + 10, static_cast<uint32_t>(Results));
        ImData* result = nullptr;
        while (toolkit.GetSearchResult(result, -1))
        {
            delete result;
            ++received;
        }
    }
    if (received != Results * static_cast<int64_t>(state.iterations()))
        state.SkipWithError(("results missing: " + std::to_string(received)).c_str());
    state.SetItemsProcessed(received);
    toolkit.Disconnect();
}

// The chunks the server sends for those results.
std::string Chunks()
{
    std::string bytes;
    const std::set<std::string> names{"TriggerTime"};
    for (int64_t time = 1; time <= Results; ++time)
    {
        auto* set = new CmPropertySet;
        set->SetProperty("TriggerTime", new CmUTCTimeProperty(time * 10));
        const CmSearchData item(NmTimeStamp::CmTimeStamp(time * 10), NmTimeStamp::CmTimeStamp(time * 10 + 1), "",
                                nullptr, set);
        const uint64_t size = GetSerializedSize(item, names);
        std::vector<uint8_t> chunk(GetChunkSize(size));
        uint8_t* cursor = chunk.data();
        WriteDataChunk(item, names, size, cursor);
        bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }
    return bytes + "0\r\n\r\n";
}

void BareSockets(benchmark::State& state)
{
    static const std::string chunks = Chunks();
    int pair[2];
    TcpPair(pair);
    for (auto _ : state)
    {
        std::thread writer(
            [&]
            {
                for (size_t sent = 0; sent < chunks.size();)
                    sent += static_cast<size_t>(::send(pair[0], chunks.data() + sent, chunks.size() - sent, 0));
            });
        std::vector<char> block(65536);
        for (size_t received = 0; received < chunks.size();)
            received += static_cast<size_t>(::recv(pair[1], block.data(), block.size(), 0));
        writer.join();
    }
    ::close(pair[0]);
    ::close(pair[1]);
    state.SetItemsProcessed(Results * static_cast<int64_t>(state.iterations()));
}

void Toolkit(benchmark::State& state)
{
    Search(state, true);
}

// The same searches in process: what the engine and the result pipeline cost without the wire.
void InProcess(benchmark::State& state)
{
    Search(state, false);
}
} // namespace

BENCHMARK(InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Toolkit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareSockets)->Unit(benchmark::kMillisecond)->UseRealTime();
