// Items a live source hands its caller through the index toolkit, each indexed by the server's
// engine: over loopback (the queue, the sender thread, one chunk per item, the server's
// connection thread decoding and indexing) and in process (the queue and the indexing thread).
// Items are metadata packets with a 1 KiB payload and one declared 32-bit property. The caller
// blocks on the full queue, so its rate is the indexing rate, short of the 16 items queued and
// what the sockets hold when an iteration ends.
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "TestSupport/TestSourceToolkit.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/MetadataSearch/Clients/IndexSourceToolkit.h"
#include "Toolkits/MetadataSearch/Server/SearchBenchTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace NmToolkit;

namespace
{
constexpr int Items = 10'000;

// A live source whose every read is the same 1 KiB metadata item.
class CmRepeatingSource : public CmTestSourceToolkit
{
public:
    CmRepeatingSource()
    {
        auto* packet = new NmGenericByteData::CmGenericMetaDataStreamPacket();
        packet->SetReleaseOnDestroy(true);
        const CmMediaData_NEW::byte_data_ptr_t bytes(packet);
        const std::vector<uint8_t> payload(1024, 7);
        packet->Allocate(payload.size());
        packet->SetTimeStamp(NmTimeStamp::CmTimeStamp(1000));
        packet->SetPayload(payload.data(), payload.size());
        packet->SetMetaDataKind(1);
        auto* set = new CmPropertySet;
        set->SetProperty("level", new CmInt32Property(3));
        m_item = std::make_unique<CmMediaData_NEW>(bytes, packet->GetPayload(), packet->GetPayloadSize(),
                                                   CmMediaData_NEW::property_set_ptr_t(set),
                                                   NmTimeStamp::CmTimeStamp(1000), NmTimeStamp::CmTimeStamp(1001));
    }

    bool GetLiveData(ImData*& data, int64_t) override
    {
        data = m_item->Clone();
        return true;
    }

private:
    std::unique_ptr<ImData> m_item;
};

class CmSourceFactory : public ImToolkitFactory
{
public:
    ImToolkit* CreateToolkit(const std::string&) override { return new CmRepeatingSource; }
    bool DeleteToolkit(ImToolkit* toolkit) override
    {
        delete toolkit;
        return true;
    }
};

NmSearchBench::SmBenchServer& Server()
{
    static NmSearchBench::SmBenchServer server;
    return server;
}

void Index(benchmark::State& state, bool http)
{
    NmSearchBench::SmBenchServer& server = Server();
    const std::string uri = http ? "http://127.0.0.1:" + std::to_string(server.port) : "direct://bench";
    CmIndexSourceToolkit toolkit(
        "<toolkit><config><index><server_uri max_queue_size='16'>" + uri +
            "</server_uri><device_id>cam</device_id><index_declaration><property_name>level</property_name>"
            "<search_engine id='e1'><plugin_configuration><quiet/><read name='level'/></plugin_configuration>"
            "</search_engine></index_declaration></index><toolkit type='source'/></config></toolkit>",
        &server.registry, std::make_unique<CmSourceFactory>());
    toolkit.Connect(5000);
    toolkit.StartLiveStream({});
    for (auto _ : state)
        for (int i = 0; i < Items; ++i)
        {
            ImData* data = nullptr;
            toolkit.GetLiveData(data, 5000);
            delete data;
        }
    toolkit.StopLiveStream();
    toolkit.Disconnect();
    state.SetItemsProcessed(Items * static_cast<int64_t>(state.iterations()));
}

void OverLoopback(benchmark::State& state)
{
    Index(state, true);
}

void InProcess(benchmark::State& state)
{
    Index(state, false);
}
} // namespace

BENCHMARK(InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
