// Live JPEG replies of 200 KB over loopback, taken one by one with GetLiveData (read thread,
// signalling queue, media data built by the factory), against the same replies taken by the
// connection alone, whose signalling only counts them. In both the benchmark's thread writes a
// batch of replies and waits until all of it has been taken.
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace NmImageServer;

namespace
{
constexpr size_t ImageSize = 200 * 1024;
constexpr size_t Batch = 32;

// One client on loopback: requests are read up to their empty line, replies written whole.
class CmLoopbackServer
{
public:
    CmLoopbackServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~CmLoopbackServer()
    {
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listener);
    }
    CmLoopbackServer(const CmLoopbackServer&) = delete;
    CmLoopbackServer& operator=(const CmLoopbackServer&) = delete;

    uint16_t Port() const { return m_port; }

    void Accept()
    {
        m_client = ::accept(m_listener, nullptr, nullptr);
        const int noDelay = 1;
        ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    }

    // The next request's "requestid" text; empty when the client went away.
    std::string NextRequestId()
    {
        char buffer[4096];
        while (m_pending.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t count = ::recv(m_client, buffer, sizeof buffer, 0);
            if (count <= 0)
                return {};
            m_pending.append(buffer, static_cast<size_t>(count));
        }
        const size_t end = m_pending.find("\r\n\r\n") + 4;
        const std::string request = m_pending.substr(0, end);
        m_pending.erase(0, end);
        const size_t open = request.find("<requestid>");
        const size_t close = request.find("</requestid>");
        if (open == std::string::npos || close == std::string::npos)
            return {};
        return request.substr(open + 11, close - open - 11);
    }

    bool Send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t count = ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            done += static_cast<size_t>(count);
        }
        return true;
    }

    void AcceptConnect()
    {
        Accept();
        const std::string id = NextRequestId();
        Send("<methodresponse><requestid>" + id +
             "</requestid><methodname>connect</methodname>"
             "<connected>yes</connected></methodresponse>\r\n\r\n");
    }

private:
    int m_listener = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    std::string m_pending;
};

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

// Counts the images and drops them.
class CmCountingSignalling : public CmImageServerSignalling
{
public:
    void OnConnected() override { Note(m_connected); }
    void OnConnectFailed() override {}
    void OnConnectionLost() override {}
    void OnMethodResponse(std::unique_ptr<CmResponseBase>) override {}
    void OnLiveStatus(std::unique_ptr<CmLiveStatusInfoResponse>) override {}
    void OnMediaResponse(std::unique_ptr<CmMediaResponse>) override { Note(m_media); }

    void WaitFor(const size_t& counter, size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return counter >= count; });
    }

    size_t m_connected = 0;
    size_t m_media = 0;

private:
    void Note(size_t& counter)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++counter;
        }
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
};

void ConnectionAlone(benchmark::State& state)
{
    CmLoopbackServer server;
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
        server.Send(batch);
        signalling.WaitFor(signalling.m_media, expected);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
    connection.SetSignalling(nullptr);
}

void ToolkitGetLiveData(benchmark::State& state)
{
    CmLoopbackServer server;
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
        server.Send(batch);
        for (size_t i = 0; i < Batch; ++i)
        {
            NmToolkit::ImData* data = nullptr;
            if (!toolkit.GetLiveData(data, 10'000))
            {
                state.SkipWithError("no live item");
                return;
            }
            delete data;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
    toolkit.Disconnect();
}
} // namespace

BENCHMARK(ConnectionAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToolkitGetLiveData)->Unit(benchmark::kMillisecond)->UseRealTime();
