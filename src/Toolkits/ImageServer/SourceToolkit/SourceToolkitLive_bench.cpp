// Live JPEG replies of 200 KB over loopback, taken one by one with GetLiveData (read thread,
// signalling queue, media data built by the factory), against the same replies taken by the
// connection alone, whose signalling only counts them. In both a thread of its own writes a
// batch of replies while it is taken, and each turn ends when all of it has been taken.
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/LoopbackImageServerTestSupport.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

using namespace NmImageServer;

namespace
{
constexpr size_t ImageSize = 200 * 1024;
constexpr size_t Batch = 32;

std::string Batched(const std::string& requestId)
{
    std::string body(ImageSize, 'j');
    body[0] = '\xff';
    body[1] = '\xd8';
    body[ImageSize - 2] = '\xff';
    body[ImageSize - 1] = '\xd9';
    const std::string reply =
        "ImageResponse\r\nRequestId: " + requestId +
        "\r\nCurrent: 1714817730000\r\nContent-type: image/jpeg\r\nContent-length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body + "\r\n\r\n";
    std::string batch;
    for (size_t i = 0; i < Batch; ++i)
        batch += reply;
    return batch;
}

void ConnectionAlone(benchmark::State& state)
{
    CmLoopbackImageServer server;
    CmCountingSignalling signalling;
    CmImageServerConnection connection;
    connection.SetSignalling(&signalling);
    connection.Connect("127.0.0.1", server.Port(), "c", SmConnectParameters{}, "", false);
    server.AcceptConnect();
    signalling.WaitFor(signalling.m_connected, 1);

    const std::string batch = Batched("1");
    size_t expected = 0;
    for (auto _ : state)
    {
        expected += Batch;
        std::thread sender([&] { server.Send(batch); });
        signalling.WaitFor(signalling.m_media, expected);
        sender.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
    connection.SetSignalling(nullptr);
}

void ToolkitGetLiveData(benchmark::State& state)
{
    CmLoopbackImageServer server;
    NmToolkit::CmImageServerSourceToolkit toolkit(
        "<toolkit type=\"source\"><provider>is</provider><config><server_uri>http://127.0.0.1:" +
        std::to_string(server.Port()) +
        "</server_uri><device_id>cam</device_id><authorization method=\"basic\"><user_name>u</user_name><password>p"
        "</password><protocol>HTTP</protocol></authorization></config></toolkit>");
    std::thread connect([&] { toolkit.Connect(10'000); });
    server.AcceptConnect();
    connect.join();
    toolkit.StartLiveStream(nullptr);
    const std::string liveId = server.NextRequestId();
    server.Send("<methodresponse><requestid>" + liveId +
                "</requestid><methodname>live</methodname>"
                "</methodresponse>\r\n\r\n");

    const std::string batch = Batched(liveId);
    for (auto _ : state)
    {
        // The caller takes items while the batch is still arriving, as the counting signalling
        // does above: GetLiveData's work overlaps the transfer, as it does for a live viewer.
        std::thread sender([&] { server.Send(batch); });
        bool taken = true;
        for (size_t i = 0; i < Batch && taken; ++i)
        {
            NmToolkit::ImData* data = nullptr;
            taken = toolkit.GetLiveData(data, 10'000);
            delete data;
        }
        sender.join();
        if (!taken)
        {
            state.SkipWithError("no live item");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
    toolkit.Disconnect();
}
} // namespace

BENCHMARK(ConnectionAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToolkitGetLiveData)->Unit(benchmark::kMillisecond)->UseRealTime();
