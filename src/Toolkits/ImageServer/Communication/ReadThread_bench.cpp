// The read thread receiving image replies of 200 KB over loopback (single part, and multipart
// with two parts), against a bare socket pair moving the same bytes into one buffer. In both the
// benchmark's thread writes a batch of replies and waits until the reader has taken all of it.
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace NmImageServer;

namespace
{
constexpr size_t ImageSize = 200 * 1024;
constexpr size_t Batch = 32;

int Listen(uint16_t& port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(handle, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(handle, 4);
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return handle;
}

bool SendAll(int handle, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t count = ::send(handle, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

std::string SinglePartReply()
{
    const std::string body(ImageSize, 'j');
    return "ImageResponse\r\nRequestId: 1\r\nCurrent: 1714817730000\r\nContent-type: image/jpeg\r\nContent-length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n\r\n";
}

std::string MultipartReply()
{
    const std::string image(ImageSize - 1024, 'j');
    const std::string extra(1024, 'e');
    return "ImageResponse\r\nRequestId: 1\r\nCurrent: 1714817730000\r\nContent-type: multipart/related; "
           "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           std::to_string(image.size()) + "\r\n\r\n" + image +
           "\r\n--b\r\nContent-Type: application/x-genericbytedata-octet-stream\r\nContent-Length: " +
           std::to_string(extra.size()) + "\r\n\r\n" + extra + "\r\n--b--\r\n";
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

void ReadThread(benchmark::State& state, const std::string& reply)
{
    uint16_t port = 0;
    const int listener = Listen(port);
    CmCountingSignalling signalling;
    CmImageServerConnection connection;
    connection.SetMultipartData(true);
    connection.SetSignalling(&signalling);
    connection.Connect("127.0.0.1", port, "c", SmConnectParameters{}, "", false);
    const int server = ::accept(listener, nullptr, nullptr);
    const int noDelay = 1;
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos)
    {
        const ssize_t count = ::recv(server, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        request.append(buffer, static_cast<size_t>(count));
    }
    SendAll(server, "<methodresponse><requestid>0</requestid><methodname>connect</methodname>"
                    "<connected>yes</connected></methodresponse>\r\n\r\n");
    signalling.WaitFor(signalling.m_connected, 1);

    std::string batch;
    for (size_t i = 0; i < Batch; ++i)
        batch += reply;
    size_t expected = 0;
    for (auto _ : state)
    {
        expected += Batch;
        SendAll(server, batch);
        signalling.WaitFor(signalling.m_media, expected);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
    connection.SetSignalling(nullptr);
    ::close(server);
    ::close(listener);
}

void ReadThreadSinglePart(benchmark::State& state)
{
    ReadThread(state, SinglePartReply());
}

void ReadThreadMultipart(benchmark::State& state)
{
    ReadThread(state, MultipartReply());
}

// The peer: the same bytes through a loopback pair into one buffer, by a thread that only reads.
void BareSocketPair(benchmark::State& state)
{
    uint16_t port = 0;
    const int listener = Listen(port);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int server = ::accept(listener, nullptr, nullptr);
    std::string batch;
    for (size_t i = 0; i < Batch; ++i)
        batch += SinglePartReply();

    std::mutex lock;
    std::condition_variable changed;
    uint64_t received = 0;
    std::thread reader(
        [&]
        {
            std::vector<char> buffer(ImageSize);
            for (;;)
            {
                const ssize_t count = ::recv(client, buffer.data(), buffer.size(), 0);
                if (count <= 0)
                    return;
                {
                    std::lock_guard<std::mutex> scope(lock);
                    received += static_cast<uint64_t>(count);
                }
                changed.notify_all();
            }
        });
    uint64_t expected = 0;
    for (auto _ : state)
    {
        expected += batch.size();
        SendAll(server, batch);
        std::unique_lock<std::mutex> scope(lock);
        changed.wait(scope, [&] { return received >= expected; });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
    ::shutdown(server, SHUT_RDWR);
    reader.join();
    ::close(server);
    ::close(client);
    ::close(listener);
}
} // namespace

BENCHMARK(ReadThreadSinglePart)->UseRealTime();
BENCHMARK(ReadThreadMultipart)->UseRealTime();
BENCHMARK(BareSocketPair)->UseRealTime();
