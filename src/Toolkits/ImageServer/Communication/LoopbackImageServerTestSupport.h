#pragma once

// Header-only, for benchmarks too (bench builds have no test support library): one client of
// an image server on loopback, answered by hand, and a signalling object that counts.
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NmImageServer
{
// Requests are read up to their empty line, replies written whole.
class CmLoopbackImageServer
{
public:
    CmLoopbackImageServer()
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
    ~CmLoopbackImageServer()
    {
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listener);
    }
    CmLoopbackImageServer(const CmLoopbackImageServer&) = delete;
    CmLoopbackImageServer& operator=(const CmLoopbackImageServer&) = delete;

    uint16_t Port() const { return m_port; }

    void Accept()
    {
        m_client = ::accept(m_listener, nullptr, nullptr);
        const int noDelay = 1;
        ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    }

    // Ends the client's stream: a reader of it sees the end.
    void Shutdown() { ::shutdown(m_client, SHUT_RDWR); }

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

    // Takes the client and accepts its connect request.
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

// Counts connects and images and drops them.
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
} // namespace NmImageServer
