/*
 * Runs a connection against a simulated server and lets a test wait for what the connection
 * reports. Each callback changes a count or a list under one mutex and then wakes the waiters,
 * which test their condition under the same mutex. SmConnectedPair registers the recorder before
 * the caller's preparation and detaches it before the members are destroyed. Its Connect turns the
 * connected notice into a plain result.
 */
#pragma once

#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/ImageServerSignalling.h"

#include "TestSupport/ImageServerPeer/SimulatedImageServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NmImageServerTest
{
// A signalling object that records every notice and response for the test to wait on.
class CmRecordingSignalling : public NmImageServer::CmImageServerSignalling
{
public:
    struct SmCounts
    {
        int connected = 0;
        int connectFailed = 0;
        int connectionLost = 0;
        int reset = 0;
    };

    void OnConnected() override
    {
        Note([&] { ++counts.connected; });
    }
    void OnConnectFailed() override
    {
        Note([&] { ++counts.connectFailed; });
    }
    void OnConnectionLost() override
    {
        Note([&] { ++counts.connectionLost; });
    }
    void OnReset() override
    {
        Note([&] { ++counts.reset; });
    }
    // The recorder takes ownership of the response. Capturing it by reference works because Note
    // runs the change before it returns.
    void OnMethodResponse(std::unique_ptr<NmImageServer::CmResponseBase> response) override
    {
        Note([&] { m_methods.push_back(std::move(response)); });
    }
    void OnLiveStatus(std::unique_ptr<NmImageServer::CmLiveStatusInfoResponse> response) override
    {
        Note([&] { m_live.push_back(std::move(response)); });
    }
    void OnMediaResponse(std::unique_ptr<NmImageServer::CmMediaResponse> response) override
    {
        Note([&] { m_media.push_back(std::move(response)); });
    }

    SmCounts Counts() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return counts;
    }
    // Waits in real time until `done` holds; false after 10 seconds.
    bool WaitFor(const std::function<bool(const CmRecordingSignalling&)>& done) const
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // `done` runs with m_lock held, so it must read the members directly; Counts, MediaCount
        // or MethodCount would lock the same mutex a second time. The condition is tested before
        // the first wait, so events that came earlier count too.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(*this); });
    }
    // Counts from construction, not from the call: after two images, waiting for one returns at
    // once.
    bool WaitForMedia(size_t count) const
    {
        return WaitFor([count](const CmRecordingSignalling& s) { return s.m_media.size() >= count; });
    }
    bool WaitForMethods(size_t count) const
    {
        return WaitFor([count](const CmRecordingSignalling& s) { return s.m_methods.size() >= count; });
    }
    // Holds from the first connect on. To wait for a later one, use WaitFor with a higher count,
    // such as `connected >= 2`.
    bool WaitForConnected() const
    {
        return WaitFor([](const CmRecordingSignalling& s) { return s.counts.connected >= 1; });
    }
    bool WaitForLost() const
    {
        return WaitFor([](const CmRecordingSignalling& s) { return s.counts.connectionLost >= 1; });
    }
    bool WaitForFailed() const
    {
        return WaitFor([](const CmRecordingSignalling& s) { return s.counts.connectFailed >= 1; });
    }

    // Read only once the connection has stopped delivering, or under WaitFor.
    std::vector<std::unique_ptr<NmImageServer::CmMediaResponse>> m_media;
    std::vector<std::unique_ptr<NmImageServer::CmResponseBase>> m_methods;
    std::vector<std::unique_ptr<NmImageServer::CmLiveStatusInfoResponse>> m_live;

    // For use while responses may still arrive, when reading m_media directly would race with the
    // callbacks.
    size_t MediaCount() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_media.size();
    }
    size_t MethodCount() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_methods.size();
    }

private:
    // The change is made under the lock, so a waiter cannot miss it between testing its condition
    // and going to sleep. The lock is released before the notice, so the woken thread can take it
    // straight away.
    void Note(const std::function<void()>& change)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            change();
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;

public:
    // Read under WaitFor, or through Counts.
    SmCounts counts;
};

// A connection to a simulated server, connected over TCP with the capabilities set by `prepare`.
struct SmConnectedPair
{
    explicit SmConnectedPair(NmTestSupport::CmSimulatedImageServer::SmOptions options = {},
                             const std::function<void(NmImageServer::CmImageServerConnection&)>& prepare = {})
        : server(std::move(options))
    {
        connection.SetSignalling(&signalling);
        if (prepare)
            prepare(connection);
    }
    ~SmConnectedPair() { connection.SetSignalling(nullptr); }

    // Connects and waits for the connect response; false when it does not come.
    bool Connect(const std::string& host = "127.0.0.1", bool secure = false)
    {
        connection.Connect(host, server.GetPort(), "camera-1", NmImageServer::SmConnectParameters{}, "", secure);
        // The count stays at one after a connection is lost again, so the present state is asked
        // as well.
        return signalling.WaitForConnected() && connection.IsConnected();
    }

    // The order matters: members are destroyed from the last to the first, so the connection goes
    // before the recorder it reports to, and the server goes last.
    NmTestSupport::CmSimulatedImageServer server;
    CmRecordingSignalling signalling;
    NmImageServer::CmImageServerConnection connection;
};

// The text of a request of `method` with this id, as the client's builder makes it.
inline std::string RequestText(uint32_t id, const std::string& method)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodcall><requestid>" + std::to_string(id) +
           "</requestid><methodname>" + method + "</methodname></methodcall>\r\n\r\n";
}
} // namespace NmImageServerTest
