// Many cameras on one core: each a live toolkit ("source"/"is") whose viewer thread takes
// every item with GetLiveData, against bare socket readers that only move the same bytes into a
// buffer, and against the floor of the toolkit's threads: bare readers whose every reply is
// received into a buffer of its own and handed to a second thread per camera through a bounded
// queue under a mutex and condition variable, the least a hand-over from the connection's read
// thread to the caller's can do. Images of 200 KB come at 25 per second per camera from paced
// loopback servers on the other cores the process may use (run it pinned, `taskset -c 4-7`: the
// servers then have three cores); the first core carries every client thread. Counters: the
// client core's CPU per camera (a fraction of the core), the share of the replies sent that
// reached the viewer, the replies a lagging client missed at the server, connections lost at the
// client and those the servers gave up on (a client that read nothing for ten seconds), and the
// 99th percentile of the time from an image's queueing at the server to its arrival at the
// viewer, in milliseconds. A viewer that is too slow for its camera shows the live queue shedding
// images while its connection stays.
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"
#include "Toolkits/ImageServer/SourceToolkit/PacedImageServerTestSupport.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace NmImageServer;

namespace
{
constexpr size_t ImageSize = 200 * 1024;
constexpr std::chrono::microseconds FrameInterval(40'000);
constexpr std::chrono::seconds Settle(3);
constexpr std::chrono::seconds Window(6);

std::string JpegBody()
{
    std::string body(ImageSize, 'j');
    body[0] = '\xff';
    body[1] = '\xd8';
    body[ImageSize - 2] = '\xff';
    body[ImageSize - 1] = '\xd9';
    return body;
}

cpu_set_t Only(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return set;
}

void PinThisThread(const cpu_set_t& set)
{
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

// Nanoseconds run by the threads of this process pinned to `cpu` alone.
uint64_t CpuOfThreadsOn(int cpu)
{
    uint64_t total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(tasks))
    {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0)
            continue;
        cpu_set_t set;
        if (::sched_getaffinity(tid, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1 || !CPU_ISSET(cpu, &set))
            continue;
        std::ifstream schedstat("/proc/self/task/" + std::string(entry->d_name) + "/schedstat");
        uint64_t ran = 0;
        if (schedstat >> ran)
            total += ran;
    }
    ::closedir(tasks);
    return total;
}

// The process's cores: the first for the clients, the others for the servers.
struct SmCores
{
    int client = -1;
    cpu_set_t servers;
    int serverCount = 0;
};

SmCores Cores()
{
    SmCores cores;
    CPU_ZERO(&cores.servers);
    cpu_set_t allowed;
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        if (cores.client < 0)
            cores.client = cpu;
        else
        {
            CPU_SET(cpu, &cores.servers);
            ++cores.serverCount;
        }
    }
    return cores;
}

// What the clients of one run count.
struct SmTally
{
    std::atomic<uint64_t> taken{0};
    std::atomic<uint32_t> lost{0};
    std::atomic<uint32_t> ready{0};
    std::atomic<bool> stop{false};
    // While set, each client notes how late its images arrive.
    std::atomic<bool> measuring{false};
    std::mutex lock;
    std::string firstLoss;
    std::vector<int64_t> latencies;

    void AddLatencies(const std::vector<int64_t>& mine)
    {
        std::lock_guard<std::mutex> scope(lock);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
    }
    double P99Milliseconds()
    {
        if (latencies.empty())
            return 0.0;
        const size_t at = latencies.size() * 99 / 100;
        std::nth_element(latencies.begin(), latencies.begin() + static_cast<std::ptrdiff_t>(at), latencies.end());
        return static_cast<double>(latencies[at]) / 1e6;
    }
};

// Notes how late an image came, from the time its server queued it.
void NoteLatency(const SmTally& tally, std::vector<int64_t>& latencies, const uint8_t* body)
{
    if (tally.measuring)
        latencies.push_back(CmPacedImageServer::Now() - CmPacedImageServer::ReadStamp(body));
}

class CmServers
{
public:
    CmServers(const SmCores& cores)
    {
        const std::string body = JpegBody();
        const cpu_set_t servers = cores.servers;
        for (int i = 0; i < cores.serverCount; ++i)
            m_servers.push_back(
                std::make_unique<CmPacedImageServer>(body, FrameInterval, [servers] { PinThisThread(servers); }));
    }
    uint16_t PortFor(size_t camera) const { return m_servers[camera % m_servers.size()]->Port(); }
    size_t ReplySize() const { return m_servers.front()->ReplySize(); }
    size_t HeaderSize() const { return m_servers.front()->HeaderSize(); }
    uint64_t Sent() const
    {
        uint64_t sent = 0;
        for (const auto& server : m_servers)
            sent += server->Sent();
        return sent;
    }
    uint64_t Missed() const
    {
        uint64_t missed = 0;
        for (const auto& server : m_servers)
            missed += server->Missed();
        return missed;
    }
    uint64_t GivenUp() const
    {
        uint64_t givenUp = 0;
        for (const auto& server : m_servers)
            givenUp += server->GivenUp();
        return givenUp;
    }

private:
    std::vector<std::unique_ptr<CmPacedImageServer>> m_servers;
};

// Takes every item; with a pause after each it falls behind, and the live queue's capacity
// rule must shed the oldest images while the connection stays.
void Viewer(uint16_t port, SmTally& tally, std::chrono::milliseconds pause)
{
    NmToolkit::CmImageServerSourceToolkit toolkit(
        "<toolkit type=\"source\"><provider>is</provider><config><server_uri>http://127.0.0.1:" + std::to_string(port) +
        "</server_uri><device_id>cam</device_id><authorization method=\"basic\"><user_name>u</user_name><password>p"
        "</password><protocol>HTTP</protocol></authorization>" +
        // A second of images, so that a slow viewer reaches the bound within the run.
        (pause.count() != 0 ? "<maximum_queue_size>25</maximum_queue_size>" : std::string()) + "</config></toolkit>");
    std::vector<int64_t> latencies;
    try
    {
        toolkit.Connect(60'000);
        toolkit.StartLiveStream(nullptr);
        ++tally.ready;
        while (!tally.stop)
        {
            NmToolkit::ImData* data = nullptr;
            if (toolkit.GetLiveData(data, 200))
            {
                ++tally.taken;
                const auto* media = dynamic_cast<const NmToolkit::ImMediaData*>(data);
                if (media != nullptr && media->GetMediaBodySize() >= ImageSize)
                    NoteLatency(tally, latencies, media->GetMediaBodyPointer());
            }
            delete data;
            if (pause.count() != 0)
                std::this_thread::sleep_for(pause);
        }
        tally.AddLatencies(latencies);
        toolkit.Disconnect();
    }
    catch (const NmToolkit::ImToolkitError& error)
    {
        tally.AddLatencies(latencies);
        ++tally.lost;
        std::lock_guard<std::mutex> scope(tally.lock);
        if (tally.firstLoss.empty())
            tally.firstLoss = error.GetMessage() + " " + error.GetDetail();
        ++tally.ready;
    }
}

// A blocking socket that has asked for the live stream, or -1 (counted lost) when the connect
// failed; ready is counted either way.
int ConnectForLive(uint16_t port, SmTally& tally, std::atomic<int>& socketOut)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socketOut = client;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ++tally.lost;
        ++tally.ready;
        return -1;
    }
    const std::string live = "<methodcall><requestid>1</requestid><methodname>live</methodname></methodcall>\r\n\r\n";
    ::send(client, live.data(), live.size(), MSG_NOSIGNAL);
    ++tally.ready;
    return client;
}

// Reads the live stream's bytes and drops them, but for each image's time stamp; ends when its
// socket is shut down.
void BareReader(uint16_t port, SmTally& tally, std::atomic<int>& socketOut, size_t replySize, size_t headerSize)
{
    const int client = ConnectForLive(port, tally, socketOut);
    if (client < 0)
        return;
    std::vector<uint8_t> buffer(256 * 1024);
    std::vector<int64_t> latencies;
    // The live answer comes first, up to its empty line; then replies of one size follow.
    std::string answer;
    bool answered = false;
    size_t at = 0; // in the current reply
    uint8_t stamp[CmPacedImageServer::StampOffset + CmPacedImageServer::StampSize] = {};
    const size_t stampFrom = headerSize;
    const size_t stampTo = headerSize + sizeof stamp;
    for (;;)
    {
        const ssize_t count = ::recv(client, buffer.data(), buffer.size(), 0);
        if (count <= 0)
        {
            if (!tally.stop)
                ++tally.lost;
            break;
        }
        size_t from = 0;
        if (!answered)
        {
            answer.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(count));
            const size_t end = answer.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            answered = true;
            from = static_cast<size_t>(count) - (answer.size() - end - 4);
        }
        while (from < static_cast<size_t>(count))
        {
            const size_t take = std::min(static_cast<size_t>(count) - from, replySize - at);
            // The stamp's bytes, wherever the reads cut them.
            for (size_t i = std::max(at, stampFrom); i < std::min(at + take, stampTo); ++i)
                stamp[i - stampFrom] = buffer[from + i - at];
            at += take;
            from += take;
            if (at == replySize)
            {
                ++tally.taken;
                NoteLatency(tally, latencies, stamp);
                at = 0;
            }
        }
    }
    tally.AddLatencies(latencies);
}

// The simplest bounded hand-over of whole replies from one thread to another: the oldest goes
// beyond the live queue's default capacity, and the taker waits with a time-out.
class CmReplyHandOver
{
public:
    using reply_t = std::unique_ptr<uint8_t[]>;

    void Put(reply_t reply)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> scope(m_lock);
            if (m_replies.size() == Capacity)
                m_replies.pop_front();
            m_replies.push_back(std::move(reply));
            wake = m_replies.size() == 1;
        }
        // Outside the lock, so that the woken taker does not wait for it.
        if (wake)
            m_arrived.notify_one();
    }
    // Null when `timeout` passed with nothing there.
    reply_t Take(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> scope(m_lock);
        if (!m_arrived.wait_for(scope, timeout, [this] { return !m_replies.empty(); }))
            return nullptr;
        reply_t reply = std::move(m_replies.front());
        m_replies.pop_front();
        return reply;
    }

private:
    static constexpr size_t Capacity = 200;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<reply_t> m_replies;
};

// The bare reader's receiving with the hand-over that the toolkit's threads cannot do without:
// each reply is received into a buffer of its own, allocated as it begins (the toolkit's
// packet), and handed to a second thread of the camera, which takes it as GetLiveData does
// (waiting up to 200 ms) and frees it. Ends when its socket is shut down.
void BareReaderHandOver(uint16_t port, SmTally& tally, std::atomic<int>& socketOut, size_t replySize, size_t headerSize)
{
    const int client = ConnectForLive(port, tally, socketOut);
    if (client < 0)
        return;
    CmReplyHandOver handOver;
    // Started from a thread pinned to the client core, so it runs there too.
    std::thread caller(
        [&]
        {
            std::vector<int64_t> latencies;
            while (!tally.stop)
                if (const CmReplyHandOver::reply_t reply = handOver.Take(std::chrono::milliseconds(200)))
                {
                    ++tally.taken;
                    NoteLatency(tally, latencies, reply.get() + headerSize);
                }
            tally.AddLatencies(latencies);
        });
    // The live answer comes first, up to its empty line; the bytes after it begin the first reply.
    std::vector<uint8_t> buffer(4096);
    std::string answer;
    size_t end = std::string::npos;
    while (end == std::string::npos)
    {
        const ssize_t count = ::recv(client, buffer.data(), buffer.size(), 0);
        if (count <= 0)
            break;
        answer.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(count));
        end = answer.find("\r\n\r\n");
    }
    if (end != std::string::npos)
    {
        // Fewer than the 4096 bytes of one receive, so less than a reply.
        size_t at = answer.size() - end - 4;
        CmReplyHandOver::reply_t reply(new uint8_t[replySize]);
        std::memcpy(reply.get(), answer.data() + end + 4, at);
        for (;;)
        {
            const ssize_t count = ::recv(client, reply.get() + at, replySize - at, 0);
            if (count <= 0)
                break;
            at += static_cast<size_t>(count);
            if (at == replySize)
            {
                handOver.Put(std::move(reply));
                reply.reset(new uint8_t[replySize]);
                at = 0;
            }
        }
    }
    if (!tally.stop)
        ++tally.lost;
    caller.join();
}

enum EmClient
{
    Toolkit,
    SlowToolkit,
    Bare,
    BareHandOver,
};

bool IsBare(EmClient kind)
{
    return kind == Bare || kind == BareHandOver;
}

void Cameras(benchmark::State& state, EmClient kind)
{
    const SmCores cores = Cores();
    if (cores.serverCount == 0)
    {
        state.SkipWithError("needs two cores or more (taskset -c A-B)");
        return;
    }
    const auto cameras = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        cpu_set_t allowed;
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        CmServers servers(cores);
        SmTally tally;
        std::vector<std::atomic<int>> sockets(cameras);
        std::vector<std::thread> clients;
        // Threads inherit the core of the thread that starts them: the toolkits' own threads
        // run where their viewer does.
        PinThisThread(Only(cores.client));
        for (size_t i = 0; i < cameras; ++i)
        {
            if (!IsBare(kind))
                clients.emplace_back(Viewer, servers.PortFor(i), std::ref(tally),
                                     std::chrono::milliseconds(kind == SlowToolkit ? 80 : 0));
            else
                clients.emplace_back(kind == Bare ? BareReader : BareReaderHandOver, servers.PortFor(i),
                                     std::ref(tally), std::ref(sockets[i]), servers.ReplySize(), servers.HeaderSize());
        }
        PinThisThread(allowed);
        while (tally.ready < cameras)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(Settle);

        const uint64_t sent = servers.Sent();
        const uint64_t missed = servers.Missed();
        const uint64_t taken = tally.taken;
        const uint64_t cpu = CpuOfThreadsOn(cores.client);
        const auto start = std::chrono::steady_clock::now();
        tally.measuring = true;
        std::this_thread::sleep_for(Window);
        tally.measuring = false;
        const uint64_t cpuUsed = CpuOfThreadsOn(cores.client) - cpu;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t sentIn = servers.Sent() - sent;
        const uint64_t missedIn = servers.Missed() - missed;
        const uint64_t takenIn = tally.taken - taken;

        tally.stop = true;
        if (IsBare(kind))
            for (std::atomic<int>& socket : sockets)
                ::shutdown(socket, SHUT_RDWR);
        for (std::thread& client : clients)
            client.join();
        for (std::atomic<int>& socket : sockets)
            if (IsBare(kind))
                ::close(socket);

        state.SetIterationTime(seconds);
        state.counters["cpu_per_camera"] = static_cast<double>(cpuUsed) / 1e9 / seconds / static_cast<double>(cameras);
        state.counters["delivered"] = sentIn == 0 ? 0.0 : static_cast<double>(takenIn) / static_cast<double>(sentIn);
        state.counters["missed"] =
            static_cast<double>(missedIn) / static_cast<double>(std::max<uint64_t>(1, sentIn + missedIn));
        state.counters["lost"] = static_cast<double>(tally.lost.load());
        state.counters["given_up"] = static_cast<double>(servers.GivenUp());
        state.counters["p99_ms"] = tally.P99Milliseconds();
        if (!tally.firstLoss.empty())
            std::cerr << "first lost connection: " << tally.firstLoss << "\n";
    }
}

void ToolkitCameras(benchmark::State& state)
{
    Cameras(state, Toolkit);
}

// Each viewer takes an image every 80 ms of the 40 ms they come at: about half reach it.
void SlowViewerCameras(benchmark::State& state)
{
    Cameras(state, SlowToolkit);
}

void BareReaderCameras(benchmark::State& state)
{
    Cameras(state, Bare);
}

void BareReaderHandOverCameras(benchmark::State& state)
{
    Cameras(state, BareHandOver);
}
} // namespace

BENCHMARK(ToolkitCameras)->Arg(128)->Arg(256)->Arg(512)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(SlowViewerCameras)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BareReaderCameras)->Arg(128)->Arg(256)->Arg(512)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BareReaderHandOverCameras)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
