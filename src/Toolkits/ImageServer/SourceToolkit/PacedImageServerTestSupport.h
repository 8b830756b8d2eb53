#pragma once

// Header-only, for benchmarks (bench builds have no test support library): an image server on
// loopback for many clients at once, on one thread of its own, that answers "connect", "live"
// and "stop" and then pushes one image reply per client at a steady frame rate. A client whose
// last reply has not left yet when its next is due misses that one, as a server that keeps
// its pace does. A client that takes nothing of what waits for it for ten seconds is closed,
// as a server gives up on a peer that has stopped reading. Each image carries the monotonic
// time at which it was queued (nanoseconds, 8 bytes after the JPEG start marker), so that a
// client can tell how late it arrived.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NmImageServer
{
class CmPacedImageServer
{
public:
    using clock_t = std::chrono::steady_clock;

    // `body` is every image's data; `onStart` runs first on the server's thread (to pin it).
    CmPacedImageServer(std::string body, std::chrono::microseconds interval, std::function<void()> onStart)
        : m_body(std::make_shared<const std::string>(std::move(body) + "\r\n\r\n"))
        , m_rest(std::make_shared<const std::string>(m_body->substr(StampOffset + StampSize)))
        , m_interval(interval)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 1024);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread(
            [this, onStart]
            {
                onStart();
                Serve();
            });
    }
    ~CmPacedImageServer()
    {
        m_stop = true;
        m_thread.join();
        for (const SmClient& client : m_clients)
            if (client.handle >= 0)
                ::close(client.handle);
        ::close(m_listener);
    }
    CmPacedImageServer(const CmPacedImageServer&) = delete;
    CmPacedImageServer& operator=(const CmPacedImageServer&) = delete;

    uint16_t Port() const { return m_port; }
    // The size of one image reply as it leaves (header and trailer included).
    size_t ReplySize() const { return Header("1").size() + m_body->size(); }
    // The size of the header of a reply to live request 1.
    size_t HeaderSize() const { return Header("1").size(); }
    // Replies queued for clients, replies a client missed because it lagged, and clients closed
    // because they stopped reading.
    uint64_t Sent() const { return m_sent; }
    uint64_t Missed() const { return m_missed; }
    uint64_t GivenUp() const { return m_givenUp; }

    // Where an image's queueing time stands in its body, and reading it back.
    static constexpr size_t StampOffset = 2;
    static constexpr size_t StampSize = 8;
    static int64_t ReadStamp(const uint8_t* body)
    {
        int64_t stamp = 0;
        std::memcpy(&stamp, body + StampOffset, StampSize);
        return stamp;
    }
    static int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_t::now().time_since_epoch()).count();
    }

private:
    using bytes_t = std::shared_ptr<const std::string>;
    struct SmClient
    {
        int handle = -1;
        std::string received;
        std::deque<bytes_t> output;
        size_t offset = 0;
        // When the client last took bytes, or had nothing waiting.
        clock_t::time_point progress;
        bool live = false;
        bytes_t header;
        clock_t::time_point due;
    };

    std::string Header(const std::string& requestId) const
    {
        return "ImageResponse\r\nRequestId: " + requestId +
               "\r\nCurrent: 1714817730000\r\nContent-type: image/jpeg\r\nContent-length: " +
               std::to_string(m_body->size() - 4) + "\r\n\r\n";
    }

    static std::string Element(const std::string& request, const std::string& name)
    {
        const size_t open = request.find("<" + name + ">");
        const size_t close = request.find("</" + name + ">");
        if (open == std::string::npos || close == std::string::npos || close < open)
            return {};
        return request.substr(open + name.size() + 2, close - open - name.size() - 2);
    }

    void Serve()
    {
        std::vector<pollfd> handles;
        while (!m_stop)
        {
            handles.assign(1, pollfd{m_listener, POLLIN, 0});
            // A client given up keeps its entry with handle -1, which poll skips.
            for (const SmClient& client : m_clients)
                handles.push_back(
                    {client.handle, static_cast<short>(POLLIN | (client.output.empty() ? 0 : POLLOUT)), 0});
            ::poll(handles.data(), handles.size(), 1);
            if (handles[0].revents != 0)
                Accept();
            const clock_t::time_point now = clock_t::now();
            for (size_t i = 0; i < m_clients.size(); ++i)
            {
                SmClient& client = m_clients[i];
                if (i + 1 < handles.size() && (handles[i + 1].revents & POLLIN) != 0)
                    ReadRequests(client);
                if (client.handle < 0)
                    continue;
                if (client.live && now >= client.due)
                {
                    if (client.output.empty())
                    {
                        client.output.push_back(client.header);
                        std::string start = m_body->substr(0, StampOffset + StampSize);
                        const int64_t stamp = Now();
                        std::memcpy(start.data() + StampOffset, &stamp, StampSize);
                        client.output.push_back(std::make_shared<const std::string>(std::move(start)));
                        client.output.push_back(m_rest);
                        ++m_sent;
                    }
                    else
                        ++m_missed;
                    client.due += m_interval;
                    if (client.due < now)
                        client.due = now + m_interval;
                }
                Write(client, now);
                if (!client.output.empty() && now - client.progress > GiveUpAfter)
                {
                    ::close(client.handle);
                    client.handle = -1;
                    ++m_givenUp;
                }
            }
        }
    }

    void Accept()
    {
        for (;;)
        {
            const int handle = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (handle < 0)
                return;
            const int noDelay = 1;
            ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            m_clients.push_back(SmClient{handle, {}, {}, 0, clock_t::now(), false, nullptr, {}});
        }
    }

    void ReadRequests(SmClient& client)
    {
        char buffer[4096];
        for (;;)
        {
            const ssize_t count = ::recv(client.handle, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            client.received.append(buffer, static_cast<size_t>(count));
        }
        for (size_t end = client.received.find("\r\n\r\n"); end != std::string::npos;
             end = client.received.find("\r\n\r\n"))
        {
            const std::string request = client.received.substr(0, end);
            client.received.erase(0, end + 4);
            const std::string id = Element(request, "requestid");
            const std::string method = Element(request, "methodname");
            std::string answer = "<methodresponse><requestid>" + id + "</requestid><methodname>" + method +
                                 "</methodname>" + (method == "connect" ? "<connected>yes</connected>" : "") +
                                 "</methodresponse>\r\n\r\n";
            client.output.push_back(std::make_shared<const std::string>(std::move(answer)));
            if (method == "live")
            {
                client.live = true;
                client.header = std::make_shared<const std::string>(Header(id));
                // Clients are spread over the frame interval, as cameras are.
                client.due = clock_t::now() + m_interval * static_cast<int64_t>(m_starts++ % 64) / 64;
            }
            else if (method == "stop")
                client.live = false;
        }
    }

    static void Write(SmClient& client, clock_t::time_point now)
    {
        if (client.output.empty())
            client.progress = now;
        while (!client.output.empty())
        {
            const std::string& bytes = *client.output.front();
            const ssize_t count = ::send(client.handle, bytes.data() + client.offset, bytes.size() - client.offset,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count <= 0)
                return;
            client.progress = now;
            client.offset += static_cast<size_t>(count);
            if (client.offset < bytes.size())
                return;
            client.output.pop_front();
            client.offset = 0;
        }
    }

    static constexpr std::chrono::seconds GiveUpAfter{10};

    const bytes_t m_body;
    // The body after its start marker and time stamp.
    const bytes_t m_rest;
    const std::chrono::microseconds m_interval;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<SmClient> m_clients;
    uint64_t m_starts = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_sent{0};
    std::atomic<uint64_t> m_missed{0};
    std::atomic<uint64_t> m_givenUp{0};
    std::thread m_thread;
};
} // namespace NmImageServer
