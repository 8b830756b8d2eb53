// The read thread receiving image replies of 200 KB over loopback (single part, and multipart
// with two parts), against a bare socket pair moving the same bytes into one buffer. In both the
// benchmark's thread writes a batch of replies and waits until the reader has taken all of it.
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/LoopbackImageServerTestSupport.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace NmImageServer;

namespace
{
constexpr size_t ImageSize = 200 * 1024;
constexpr size_t Batch = 32;

std::string SinglePartReply()
{
    const std::string body(ImageSize, 'j');
    return "ImageResponse\r\nRequestId: 1\r\nCurrent: 1714817730000\r\nContent-type: image/jpeg\r\nContent-length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n\r\n";
}

std::string MultipartReply()
{
    // The two parts add up to one single-part body: 203776 + 1024 = 204800 bytes.
    const std::string image(ImageSize - 1024, 'j');
    const std::string extra(1024, 'e');
    return "ImageResponse\r\nRequestId: 1\r\nCurrent: 1714817730000\r\nContent-type: multipart/related; "
           "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           std::to_string(image.size()) + "\r\n\r\n" + image +
           "\r\n--b\r\nContent-Type: application/x-genericbytedata-octet-stream\r\nContent-Length: " +
           std::to_string(extra.size()) + "\r\n\r\n" + extra + "\r\n--b--\r\n";
}

// Runs a real connection against the loopback server. Each round sends one batch and blocks until
// the signalling has counted all its media responses, so the time covers the way from socket to
// consumer.
void ReadThread(benchmark::State& state, const std::string& reply)
{
    CmLoopbackImageServer server;
    CmCountingSignalling signalling;
    CmImageServerConnection connection;
    connection.SetMultipartData(true);
    connection.SetSignalling(&signalling);
    connection.Connect("127.0.0.1", server.Port(), "c", SmConnectParameters{}, "", false);
    server.AcceptConnect();
    // Connecting is finished before the timed loop, so its cost stays out of the figures.
    signalling.WaitFor(signalling.m_connected, 1);

    std::string batch;
    for (size_t i = 0; i < Batch; ++i)
        batch += reply;
    // The media count is not reset between rounds, so the target grows with it: 32 after the first
    // round, 64 after the second.
    size_t expected = 0;
    for (auto _ : state)
    {
        expected += Batch;
        server.Send(batch);
        signalling.WaitFor(signalling.m_media, expected);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
    // Locals are destroyed in reverse order, connection before signalling; detaching first keeps
    // the teardown from reporting there.
    connection.SetSignalling(nullptr);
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
    CmLoopbackImageServer server;
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.Port());
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The kernel completes the handshake for a listening socket, so one thread can connect first
    // and accept afterwards.
    server.Accept();
    std::string batch;
    for (size_t i = 0; i < Batch; ++i)
        batch += SinglePartReply();

    std::mutex lock;
    std::condition_variable changed;
    // Running total, written by the reader and read by the benchmark's thread, both under lock.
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
        server.Send(batch);
        std::unique_lock<std::mutex> scope(lock);
        // recv may cut the batch anywhere, so the byte total is compared, not a number of reads.
        // The predicate is tested before sleeping, so bytes that came earlier are not missed.
        changed.wait(scope, [&] { return received >= expected; });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
    // The reader leaves its loop only when recv gives 0 or less, so the stream is ended before the
    // join; the descriptor is closed once the reader is done with it.
    server.Shutdown();
    reader.join();
    ::close(client);
}
} // namespace

// Wall-clock time is used because the reading runs on another thread, outside the benchmark
// thread's CPU time.
BENCHMARK(ReadThreadSinglePart)->UseRealTime();
BENCHMARK(ReadThreadMultipart)->UseRealTime();
BENCHMARK(BareSocketPair)->UseRealTime();
